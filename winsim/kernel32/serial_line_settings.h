// A COM port's line settings (DCB): what a new port reports and what
// SetCommState accepts.
#pragma once

#include <windows.h>

namespace winsim {

// 9600 baud, 8 data bits, no parity, one stop bit, DTR and RTS on while the
// port is open, no flow control, XON 0x11 / XOFF 0x13 with limits 2048 / 512.
DCB initialLineSettings();

// ERROR_SUCCESS, or ERROR_INVALID_PARAMETER for settings a serial port refuses.
// DCBlength is not looked at, as on Windows.
DWORD checkLineSettings(const DCB& dcb);

// The settings as the port keeps them: binary mode always, reserved parts clear.
DCB storedLineSettings(const DCB& requested);

} // namespace winsim
