/*
 * Registers one window class for all power watchers while at least one is counted in, and
 * unregisters it when the last one leaves. The count and the class name text are module state
 * shared by every caller, which is why callers must hold watcherClassLock. The name is built from
 * the module handle when the first watcher enters, and the same text and handle are used to
 * unregister.
 */
#include "PowerWatcherClass.h"

#include "IWin32APIException.h"
#include "LibraryInstance.h"
#include "WindowCalls.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

namespace {

// Guarded by watcherClassLock.
INT32 watcherClassCount = 0;
// The prefix, up to 16 hexadecimal digits and the terminator.
WCHAR watcherClassNameText[80];

// "com.KeloVantrix.win32api.Win32PowerWatcher.procId." and the module's
// instance handle in lower-case hexadecimal without leading zeros.
void formatClassName(HINSTANCE instance) {
    const WCHAR prefix[] = TEXT("com.KeloVantrix.win32api.Win32PowerWatcher.procId.");
    UINT32 length = 0;
    for (; prefix[length] != 0; ++length)
        watcherClassNameText[length] = prefix[length];
    UINT_PTR value = reinterpret_cast<UINT_PTR>(instance);
    // Two hexadecimal digits per byte hold every digit of the handle; the do loop writes at least
    // one, so a zero value gives "0".
    WCHAR digits[2 * sizeof(UINT_PTR)];
    UINT32 count = 0;
    do {
        const UINT32 digit = static_cast<UINT32>(value & 0xF);
        digits[count++] = static_cast<WCHAR>(digit < 10 ? '0' + digit : 'a' + (digit - 10));
        value >>= 4;
    } while (value != 0);
    // The digits were collected least significant first. Example: 0x1a0 gives 0, a, 1, which are
    // copied back as 1a0.
    while (count > 0)
        watcherClassNameText[length++] = digits[--count];
    watcherClassNameText[length] = 0;
}

} // namespace

void enterWatcherClass(StackTraceManager& caller, WNDPROC procedure) {
    // A second watcher only raises the count to 2 and reuses the registered class.
    if (++watcherClassCount != 1)
        return;
    const HINSTANCE instance = libraryInstance();
    formatClassName(instance);
    WNDCLASSW windowClass = {};
    windowClass.style = CS_HREDRAW | CS_VREDRAW;
    windowClass.lpfnWndProc = procedure;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = nullptr;
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = static_cast<HBRUSH>(GetStockObject(WHITE_BRUSH));
    windowClass.lpszMenuName = nullptr;
    windowClass.lpszClassName = watcherClassNameText;
    try {
        Win32API_RegisterClass(caller, &windowClass);
    } catch (...) {
        // Restores the count, so a later watcher tries to register again.
        --watcherClassCount;
        throw;
    }
}

void leaveWatcherClass(StackTraceManager& caller) {
    if (--watcherClassCount != 0)
        return;
    try {
        Win32API_UnregisterClass(caller, watcherClassNameText, libraryInstance());
    } catch (const IWin32APIException&) {
    }
}

LPCWSTR watcherClassName() { return watcherClassNameText; }

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
