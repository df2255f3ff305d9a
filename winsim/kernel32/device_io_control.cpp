// DeviceIoControl: a driver request on a device handle, synchronous only.
#include "device_namespace.h"

extern "C" BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                                       LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                                       LPOVERLAPPED lpOverlapped) {
    if (lpBytesReturned != nullptr)
        *lpBytesReturned = 0;
    auto channel = winsim::lookupChannel(hDevice);
    DWORD error = ERROR_SUCCESS;
    if (!channel)
        error = ERROR_INVALID_HANDLE;
    else if (lpOverlapped != nullptr)
        error = ERROR_CALL_NOT_IMPLEMENTED;
    else if (lpBytesReturned == nullptr)
        error = ERROR_INVALID_PARAMETER;
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    error = channel->control(dwIoControlCode, lpInBuffer, nInBufferSize, lpOutBuffer, nOutBufferSize, *lpBytesReturned);
    SetLastError(error);
    return error == ERROR_SUCCESS;
}

// Overlapped transfers are not simulated yet (every start with an OVERLAPPED
// fails), so there is never a result to collect.
extern "C" BOOL WINAPI GetOverlappedResult(HANDLE, LPOVERLAPPED, LPDWORD lpNumberOfBytesTransferred, BOOL) {
    if (lpNumberOfBytesTransferred != nullptr)
        *lpNumberOfBytesTransferred = 0;
    SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
    return FALSE;
}
