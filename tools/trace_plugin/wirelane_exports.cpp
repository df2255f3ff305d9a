/*
 * Loads the Wirelane library by name and resolves each export the plug-in forwards to. If any step
 * fails, the structure is left empty with no library reference held.
 */
#include "wirelane_exports.h"

namespace {

// The library's file name as the build made it (Wirelane.dll, libwirelane.so).
const char kLibraryName[] = WIRELANE_LIBRARY_NAME;

// The address is cast through a generic function-pointer type before becoming the typed pointer. A
// missing name yields null, and that null makes the result false.
template <typename Function> bool resolve(HMODULE module, const char* name, Function& function) {
    function = reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
    return function != nullptr;
}

} // namespace

bool loadWirelaneExports(WirelaneExports& exports) {
    WCHAR name[sizeof kLibraryName];
    // The loop runs over sizeof, so it also copies the terminating null. Each narrow character is
    // widened as an unsigned byte.
    for (size_t i = 0; i < sizeof kLibraryName; ++i)
        name[i] = static_cast<WCHAR>(static_cast<unsigned char>(kLibraryName[i]));
    // Wirelane loaded this plug-in, so the name finds the copy already there.
    exports.module = LoadLibraryW(name);
    if (exports.module == nullptr)
        return false;
    // The && chain stops at the first missing export, so the pointers after it stay null.
    if (resolve(exports.module, "OpenPortW", exports.openPortW) &&
        resolve(exports.module, "ClosePort", exports.closePort) &&
        resolve(exports.module, "ReadPort", exports.readPort) &&
        resolve(exports.module, "WritePort", exports.writePort) &&
        resolve(exports.module, "GetParsedStatusEx", exports.getParsedStatusEx) &&
        resolve(exports.module, "GetOnlineStatus", exports.getOnlineStatus) &&
        resolve(exports.module, "BeginCheckedBlockEx", exports.beginCheckedBlockEx) &&
        resolve(exports.module, "EndCheckedBlockEx", exports.endCheckedBlockEx) &&
        resolve(exports.module, "ResetDevice", exports.resetDevice))
        return true;
    // Frees the reference just taken, so a failed load holds nothing.
    releaseWirelaneExports(exports);
    return false;
}

void releaseWirelaneExports(WirelaneExports& exports) {
    if (exports.module != nullptr)
        FreeLibrary(exports.module);
    // Resetting to defaults clears module, so a second release does not free the library again.
    exports = WirelaneExports{};
}
