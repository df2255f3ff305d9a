/*
 * Builds a new port's DCB, checks a requested one against the rules a serial port keeps, and
 * normalises it into the form the port stores.
 */
#include "serial_line_settings.h"

#include <cstring>

namespace winsim {

DCB initialLineSettings() {
    DCB dcb;
    // Zeroing first leaves flow control, parity checking and the error and event characters off.
    std::memset(&dcb, 0, sizeof dcb);
    dcb.DCBlength = sizeof dcb;
    dcb.BaudRate = CBR_9600;
    dcb.fBinary = 1;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.XonLim = 2048;
    dcb.XoffLim = 512;
    dcb.ByteSize = 8;
    dcb.Parity = NOPARITY;
    dcb.StopBits = ONESTOPBIT;
    dcb.XonChar = 0x11;
    dcb.XoffChar = 0x13;
    return dcb;
}

DWORD checkLineSettings(const DCB& dcb) {
    // For example, 5 data bits with two stop bits, or 8 with 1.5, are refused; an fDtrControl of 3
    // is none of the three DTR modes; equal XON and XOFF characters are refused.
    const bool valid = dcb.BaudRate != 0 && dcb.ByteSize >= 5 && dcb.ByteSize <= 8 && dcb.Parity <= SPACEPARITY &&
                       dcb.StopBits <= TWOSTOPBITS &&
                       // 1.5 stop bits go with 5 data bits only, 2 stop bits never do
                       (dcb.StopBits != TWOSTOPBITS || dcb.ByteSize != 5) &&
                       (dcb.StopBits != ONE5STOPBITS || dcb.ByteSize == 5) && dcb.fDtrControl != 3 &&
                       dcb.XonChar != dcb.XoffChar;
    return valid ? ERROR_SUCCESS : ERROR_INVALID_PARAMETER;
}

DCB storedLineSettings(const DCB& requested) {
    DCB dcb = requested;
    // Whatever length the caller gave, the stored copy carries the real size.
    dcb.DCBlength = sizeof dcb;
    dcb.fBinary = 1; // the only mode Windows supports
    dcb.fDummy2 = 0;
    dcb.wReserved = 0;
    dcb.wReserved1 = 0;
    return dcb;
}

} // namespace winsim
