// Opening a COM device with the line settings of the settings string, and
// closing it again.
#include "serial_context.h"

#include "serial_operations.h"
#include "serial_settings.h"

#include "../../port/unique_handle.h"
#include "../common/device_timeout.h"

#include <cstdlib>
#include <memory>

namespace {

// Frees the calloc'd context on every early return of serialOpen.
struct FreeContext {
    void operator()(SerialContext* context) const { std::free(context); }
};

} // namespace

int serialApplyLineSettings(HANDLE file, DWORD baudRate, WCHAR parity, BYTE dataBits, BYTE stopBits) {
    DCB dcb{};
    dcb.DCBlength = sizeof dcb;
    // Starts from the port's current state, so DCB fields not set below keep the driver's values.
    if (!GetCommState(file, &dcb))
        return 0;
    dcb.BaudRate = baudRate;
    switch (parity) {
    case 'e':
        dcb.Parity = EVENPARITY;
        dcb.fParity = 1;
        break;
    case 'o':
        dcb.Parity = ODDPARITY;
        dcb.fParity = 1;
        break;
    // Any letter but 'e' or 'o' gives no parity.
    default:
        dcb.Parity = NOPARITY;
        dcb.fParity = 0;
        break;
    }
    dcb.ByteSize = dataBits;
    // Any stop-bit count but 2 gives one stop bit.
    dcb.StopBits = stopBits == 2 ? TWOSTOPBITS : ONESTOPBIT;
    // No handshaking by the driver: DTR and RTS are held on, and the
    // flow-control letter is honoured by serialWrite itself.
    dcb.fBinary = 1;
    dcb.fOutxCtsFlow = 0;
    dcb.fOutxDsrFlow = 0;
    dcb.fDtrControl = DTR_CONTROL_ENABLE;
    dcb.fDsrSensitivity = 0;
    dcb.fTXContinueOnXoff = 1;
    dcb.fOutX = 0;
    dcb.fInX = 0;
    dcb.fRtsControl = RTS_CONTROL_ENABLE;
    dcb.fAbortOnError = 0;
    return SetCommState(file, &dcb) ? 1 : 0;
}

PortHandle* serialOpen(LPCWSTR portName, LPCWSTR settings, PortHandle* handle, DWORD timeoutMs) {
    SerialLineSettings line{};
    // The settings are checked before anything is allocated or opened.
    if (!readSerialSettings(settings, line)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    std::unique_ptr<SerialContext, FreeContext> context(
        static_cast<SerialContext*>(std::calloc(1, sizeof(SerialContext))));
    if (!context) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    WCHAR path[kSerialDevicePathCapacity];
    if (!buildSerialDevicePath(portName, path)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    // Share mode 0 asks for the port alone, and OPEN_EXISTING fails rather than creating a file.
    UniqueFile file(
        CreateFileW(path, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid())
        return nullptr;
    // With the interval and multipliers at 0, a read or write ends after
    // deviceTimeoutMs(timeoutMs) in total, whatever the byte count.
    COMMTIMEOUTS timeouts{};
    timeouts.ReadIntervalTimeout = 0;
    timeouts.ReadTotalTimeoutMultiplier = 0;
    timeouts.ReadTotalTimeoutConstant = deviceTimeoutMs(timeoutMs);
    timeouts.WriteTotalTimeoutMultiplier = 0;
    timeouts.WriteTotalTimeoutConstant = deviceTimeoutMs(timeoutMs);
    // The steps run in order: queues sized, leftover bytes purged, line settings applied, then
    // time-outs set. The first failure returns null while file still holds the handle.
    if (!SetupComm(file.get(), kSerialQueueSize, kSerialQueueSize) || !PurgeComm(file.get(), kSerialPurgeAll) ||
        !serialApplyLineSettings(file.get(), line.baudRate, line.parity, line.dataBits, line.stopBits) ||
        !SetCommTimeouts(file.get(), &timeouts))
        return nullptr;
    // The context is filled and handed over only after every step has succeeded. The raw timeoutMs
    // is kept for serialWrite's flow-control wait.
    context->timeoutMs = timeoutMs;
    context->file = file.release();
    context->flowControl = line.flowControl;
    handle->transportContext = context.release();
    return handle;
}

int serialClose(PortHandle* handle) {
    SerialContext* context = serialContextOf(handle);
    CloseHandle(context->file);
    std::free(context);
    // Cleared so that the handle no longer points at freed memory.
    handle->transportContext = nullptr;
    return 1;
}
