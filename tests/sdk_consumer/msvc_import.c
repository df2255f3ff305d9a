/* Compiled as Microsoft's compiler would (clang, MSVC target) and linked with
 * Wirelane.lib by lld-link in scripts/check-sdk.sh: the standard-call
 * references of wirelane.h resolve to the DLL's plain exports. Linked only,
 * never run. */
#include "wirelane.h"

int mainCRTStartup(void) {
    ParsedStatusV2 status;
    WirelanePort port = OpenPortW(L"COM1", L"", 1000);
    if (port == 0)
        return WIRELANE_VERSION;
    GetParsedStatusEx(port, &status, 2);
    return ClosePort(port);
}
