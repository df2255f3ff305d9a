// COM ports as every Win32 implementation must present them: the records'
// layout and the failures that need no device.
#include "conformance.h"

#include <cstddef>
#include <cstring>

// The records cross into the system as they are: both builds must agree on
// the layout Windows documents.
static_assert(sizeof(DCB) == 28, "DCB size");
// BaudRate follows the DWORD DCBlength. The flags word fills offsets 8 to 11, ahead of wReserved
// at 12.
static_assert(offsetof(DCB, BaudRate) == 4, "DCB.BaudRate");
static_assert(offsetof(DCB, wReserved) == 12, "DCB.wReserved");
static_assert(offsetof(DCB, XonLim) == 14, "DCB.XonLim");
static_assert(offsetof(DCB, XoffLim) == 16, "DCB.XoffLim");
static_assert(offsetof(DCB, ByteSize) == 18, "DCB.ByteSize");
static_assert(offsetof(DCB, Parity) == 19, "DCB.Parity");
static_assert(offsetof(DCB, StopBits) == 20, "DCB.StopBits");
static_assert(offsetof(DCB, XonChar) == 21, "DCB.XonChar");
static_assert(offsetof(DCB, XoffChar) == 22, "DCB.XoffChar");
// EvtChar sits at 25 because ErrorChar and EofChar take 23 and 24.
static_assert(offsetof(DCB, EvtChar) == 25, "DCB.EvtChar");
static_assert(offsetof(DCB, wReserved1) == 26, "DCB.wReserved1");
static_assert(sizeof(COMMTIMEOUTS) == 20, "COMMTIMEOUTS size");
// Five DWORDs, so the last one starts at 16 and the record is 20 bytes.
static_assert(offsetof(COMMTIMEOUTS, WriteTotalTimeoutConstant) == 16, "COMMTIMEOUTS.WriteTotalTimeoutConstant");

// Each case sets one field on a zeroed DCB and reads the DWORD at offset 8. DTR_CONTROL_HANDSHAKE
// (2) in the two-bit field at bit 4 gives 0x20. RTS_CONTROL_TOGGLE (3) at bits 12 to 13 gives
// 0x3000.
TEST(SerialPorts, FlagBitsSitWhereTheSystemReadsThem) {
    // The flags word follows BaudRate; each flag has its documented bit.
    struct Case {
        void (*set)(DCB&);
        DWORD bits;
    };
    const Case cases[] = {
        {[](DCB& d) { d.fBinary = 1; }, 0x00000001u},
        {[](DCB& d) { d.fParity = 1; }, 0x00000002u},
        {[](DCB& d) { d.fOutxCtsFlow = 1; }, 0x00000004u},
        {[](DCB& d) { d.fOutxDsrFlow = 1; }, 0x00000008u},
        {[](DCB& d) { d.fDtrControl = DTR_CONTROL_HANDSHAKE; }, 0x00000020u},
        {[](DCB& d) { d.fDsrSensitivity = 1; }, 0x00000040u},
        {[](DCB& d) { d.fTXContinueOnXoff = 1; }, 0x00000080u},
        {[](DCB& d) { d.fOutX = 1; }, 0x00000100u},
        {[](DCB& d) { d.fInX = 1; }, 0x00000200u},
        {[](DCB& d) { d.fRtsControl = RTS_CONTROL_TOGGLE; }, 0x00003000u},
        {[](DCB& d) { d.fAbortOnError = 1; }, 0x00004000u},
    };
    for (const Case& c : cases) {
        DCB dcb;
        std::memset(&dcb, 0, sizeof dcb);
        c.set(dcb);
        DWORD flags = 0;
        // memcpy reads the bytes without aliasing the bit-field struct through a DWORD pointer.
        std::memcpy(&flags, reinterpret_cast<const BYTE*>(&dcb) + 8, sizeof flags);
        EXPECT_EQ(flags, c.bits);
    }
}

// No device exists at either path, so both opens fail with ERROR_FILE_NOT_FOUND. A handle that
// opens anyway is closed so it does not outlive the test.
TEST(SerialPorts, AnAbsentDeviceDoesNotOpen) {
    const WCHAR* const absent[] = {TEXT("\\\\.\\COM219"), TEXT("\\\\.\\KELO_NONSPOOLED_COM219")};
    for (const WCHAR* path : absent) {
        HANDLE port = CALL(
            CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
        EXPECT_EQ(port, INVALID_HANDLE_VALUE);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
        if (port != INVALID_HANDLE_VALUE)
            CloseHandle(port);
    }
}
