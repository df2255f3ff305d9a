// Reads, writes (with the flow-control line honoured here, not by the
// driver), the online flag and the DTR reset.
#include "serial_context.h"

#include "serial_operations.h"

namespace {

// The pause between checks of the awaited modem line while a write waits.
constexpr DWORD kFlowControlPollMs = 10;
// How long DTR is held low during a reset.
constexpr DWORD kResetPulseMs = 10;

// 'c' awaits CTS; every other letter, 'h' included, awaits DSR.
DWORD awaitedModemLine(WCHAR flowControl) { return flowControl == 'c' ? MS_CTS_ON : MS_DSR_ON; }

} // namespace

int serialWrite(PortHandle* handle, const void* bytes, uint32_t count, uint32_t* bytesWritten) {
    const SerialContext* context = serialContextOf(handle);
    if (context->flowControl == 'c' || context->flowControl == 'h') {
        const DWORD start = GetTickCount();
        const DWORD line = awaitedModemLine(context->flowControl);
        DWORD modem = 0;
        if (!GetCommModemStatus(context->file, &modem))
            return 0;
        while ((modem & line) == 0) {
            // Unsigned subtraction keeps the elapsed time right across a tick-count wrap. On
            // time-out the call reports success with 0 bytes written.
            if (GetTickCount() - start > context->timeoutMs) {
                *bytesWritten = 0;
                return 1;
            }
            Sleep(kFlowControlPollMs);
            if (!GetCommModemStatus(context->file, &modem))
                return 0;
        }
    }
    // At most 200 bytes go out per call; callers loop or treat the short count as a failure.
    const uint32_t now = count < kSerialWriteLimit ? count : kSerialWriteLimit;
    DWORD sent = 0;
    const BOOL ok = WriteFile(context->file, bytes, now, &sent, nullptr);
    *bytesWritten = sent;
    return ok ? 1 : 0;
}

int serialRead(PortHandle* handle, void* buffer, uint32_t bytesWanted, uint32_t* bytesRead) {
    DWORD received = 0;
    const BOOL ok = ReadFile(serialContextOf(handle)->file, buffer, bytesWanted, &received, nullptr);
    *bytesRead = received;
    return ok ? 1 : 0;
}

int serialGetOnlineStatus(PortHandle* handle, uint32_t* online) {
    const SerialContext* context = serialContextOf(handle);
    DWORD modem = 0;
    if (!GetCommModemStatus(context->file, &modem))
        return 0;
    // With flow control 'n', the port counts as online whatever the lines show.
    const bool lineOn = (modem & awaitedModemLine(context->flowControl)) != 0;
    *online = context->flowControl == 'n' || lineOn ? 1 : 0;
    return 1;
}

int serialResetDevice(PortHandle* handle) {
    const SerialContext* context = serialContextOf(handle);
    // DTR is dropped for 10 ms and then raised again; if either step fails, both queues are purged
    // and the call returns 0.
    if (EscapeCommFunction(context->file, CLRDTR)) {
        Sleep(kResetPulseMs);
        if (EscapeCommFunction(context->file, SETDTR))
            return 1;
    }
    serialPurge(context);
    return 0;
}
