// Which system function a wrapper called: the index into the API name table.
#pragma once

#include <windows.h>

namespace com {
namespace KeloVantrix {
namespace win32api {

// The numbering is fixed: entries no wrapper uses keep their places.
enum Win32APIFunction : UINT32 {
    // Ids start at 0 and run without gaps, so each one can index a name table of
    // win32APIFunctionCount entries.
    API_WaitForSingleObject = 0,
    API_WaitForMultipleObjects = 1,
    API_CreateEvent = 2,
    API_OpenEvent = 3,
    API_SetEvent = 4,
    API_PulseEvent = 5,
    API_ResetEvent = 6,
    API_CreateMutex = 7,
    API_OpenMutex = 8,
    API_ReleaseMutex = 9,
    API_beginthread = 10,
    API_beginthreadex = 11,
    API_ResumeThread = 12,
    API_OpenPrinter = 13,
    API_StartDocPrinter = 14,
    API_StartPagePrinter = 15,
    API_EndPagePrinter = 16,
    API_EndDocPrinter = 17,
    API_WritePrinter = 18,
    API_GetPrinterDataEx = 19,
    // This is an id of its own, apart from API_GetPrinterDataEx, so an exception can name the size
    // query separately from the read that follows it.
    API_GetPrinterDataExSize = 20,
    API_ClosePrinter = 21,
    API_DeletePrinter = 22,
    API_GetPrinter = 23,
    API_GetPrinterInfoSize = 24,
    API_SetPrinter = 25,
    API_GetJob = 26,
    API_GetJobInfoSize = 27,
    // Win32Printer passes this id to recordToSet in each setJobInfo method that takes a record.
    API_SetJob = 28,
    API_SetPort = 29,
    API_EnumPrinters = 30,
    API_RegOpenKeyEx = 31,
    API_RegCreateKeyEx = 32,
    API_RegQueryInfoKey = 33,
    API_RegEnumKeyEx = 34,
    API_RegEnumValue = 35,
    API_RegQueryValueEx = 36,
    API_RegSetValueEx = 37,
    API_RegDeleteValue = 38,
    API_RegCloseKey = 39,
    API_RegDeleteKey = 40,
    API_SHGetFolderPath = 41,
    API_StartServiceCtrlDispatcher = 42,
    API_RegisterServiceCtrlHandler = 43,
    API_SetServiceStatus = 44,
    API_ReadDirectoryChanges = 45,
    API_FindFirstChangeNotification = 46,
    API_FindNextChangeNotification = 47,
    API_FindCloseChangeNotification = 48,
    API_CreateFile = 49,
    API_WriteFile = 50,
    API_ReadFile = 51,
    API_GetOverlappedResult = 52,
    API_CancelIO = 53,
    API_DirectIOControl = 54,
    API_CloseHandle = 55,
    API_CreateSemaphore = 56,
    API_OpenSemaphore = 57,
    API_ReleaseSemaphore = 58,
    API_InitializeSecurityDescriptor = 59,
    API_SetSecurityDescriptorDacl = 60,
    API_RegisterClass = 61,
    API_RegisterClassStrict = 62,
    API_UnregisterClass = 63,
    API_CreateWindowEx = 64,
    API_SetWindowLongPtr = 65,
    API_GetMessage = 66,
    API_OpenProcess = 67,
    API_OpenThread = 68,
    API_CreateFileMapping = 69,
    API_MapViewOfFile = 70,
    API_OpenFileMapping = 71,
    API_BuildCommDCB = 72,
    API_SetCommState = 73,
    API_GetCommState = 74,
    API_SetCommTimeouts = 75,
    API_GetCommTimeouts = 76,
    API_GetCommModemStatus = 77,
    API_EscapeCommFunction = 78,
    API_CM_Locate_DevNode = 79,
    API_CM_Get_Parent = 80,
    API_CM_Open_DevNode_Key = 81,
    API_ExpandEnvironmentStrings = 82,
};

// This must stay one past the last id (82 + 1 = 83). If an entry is added without raising it, the
// new id falls outside the name table.
const UINT32 win32APIFunctionCount = 83;

// The table entry of a function, or null for an id outside the table.
LPCWSTR win32APIFunctionName(UINT32 apiId);

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
