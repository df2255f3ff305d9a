// Wirelane's own exports, through which the plug-in opens and drives the
// inner port. They are looked up at run time: the plug-in exports functions
// of the same names itself. The functions used here have the same signature
// in both headers, so the port library's declarations stand for them.
#pragma once

#include <windows.h>

#include <wirelane_port_library.h>

struct WirelaneExports {
    HMODULE module = nullptr; // a reference of our own, given back at close
    decltype(&OpenPortW) openPortW = nullptr;
    decltype(&ClosePort) closePort = nullptr;
    decltype(&ReadPort) readPort = nullptr;
    decltype(&WritePort) writePort = nullptr;
    decltype(&GetParsedStatusEx) getParsedStatusEx = nullptr;
    decltype(&GetOnlineStatus) getOnlineStatus = nullptr;
    decltype(&BeginCheckedBlockEx) beginCheckedBlockEx = nullptr;
    decltype(&EndCheckedBlockEx) endCheckedBlockEx = nullptr;
    decltype(&ResetDevice) resetDevice = nullptr;
};

// Takes a reference to the Wirelane library of the process and resolves the
// exports; false (holding nothing) when the library or an export is missing.
bool loadWirelaneExports(WirelaneExports& exports);
void releaseWirelaneExports(WirelaneExports& exports);
