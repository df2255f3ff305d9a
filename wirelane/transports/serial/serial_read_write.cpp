// Reads, writes (with the flow-control line honoured here, not by the
// driver), the online flag and the DTR reset.
#include "serial_context.h"

#include "serial_operations.h"

namespace {

constexpr DWORD kFlowControlPollMs = 10;
constexpr DWORD kResetPulseMs = 10;

DWORD awaitedModemLine(WCHAR flowControl) { return flowControl == 'c' ? MS_CTS_ON : MS_DSR_ON; }

} // namespace

bool serialWriteRaw(const SerialContext* context, const uint8_t* bytes, uint32_t count, uint32_t* written) {
    DWORD sent = 0;
    const BOOL ok = WriteFile(context->file, bytes, count, &sent, nullptr);
    *written = sent;
    return ok != 0;
}

bool serialReadRaw(const SerialContext* context, uint8_t* buffer, uint32_t wanted, uint32_t* count) {
    DWORD received = 0;
    const BOOL ok = ReadFile(context->file, buffer, wanted, &received, nullptr);
    *count = received;
    return ok != 0;
}

int serialWrite(PortHandle* handle, const void* bytes, uint32_t count, uint32_t* bytesWritten) {
    const SerialContext* context = serialContextOf(handle);
    if (context->flowControl == 'c' || context->flowControl == 'h') {
        const DWORD start = GetTickCount();
        const DWORD line = awaitedModemLine(context->flowControl);
        DWORD modem = 0;
        if (!GetCommModemStatus(context->file, &modem))
            return 0;
        while ((modem & line) == 0) {
            if (GetTickCount() - start > context->timeoutMs) {
                *bytesWritten = 0;
                return 1;
            }
            Sleep(kFlowControlPollMs);
            if (!GetCommModemStatus(context->file, &modem))
                return 0;
        }
    }
    const uint32_t now = count < kSerialWriteLimit ? count : kSerialWriteLimit;
    return serialWriteRaw(context, static_cast<const uint8_t*>(bytes), now, bytesWritten) ? 1 : 0;
}

int serialRead(PortHandle* handle, void* buffer, uint32_t bytesWanted, uint32_t* bytesRead) {
    return serialReadRaw(serialContextOf(handle), static_cast<uint8_t*>(buffer), bytesWanted, bytesRead) ? 1 : 0;
}

int serialGetOnlineStatus(PortHandle* handle, uint32_t* online) {
    const SerialContext* context = serialContextOf(handle);
    DWORD modem = 0;
    if (!GetCommModemStatus(context->file, &modem))
        return 0;
    const bool lineOn = (modem & awaitedModemLine(context->flowControl)) != 0;
    *online = context->flowControl == 'n' || lineOn ? 1 : 0;
    return 1;
}

int serialResetDevice(PortHandle* handle) {
    const SerialContext* context = serialContextOf(handle);
    if (EscapeCommFunction(context->file, CLRDTR)) {
        Sleep(kResetPulseMs);
        if (EscapeCommFunction(context->file, SETDTR))
            return 1;
    }
    serialPurge(context);
    return 0;
}
