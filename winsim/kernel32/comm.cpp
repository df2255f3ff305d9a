// The communications calls on a COM port's handle: a simulated port or one
// the device map puts on the machine's own tty.
#include "comm_port.h"
#include "serial_device.h"
#include "usb_vendor_device.h"

namespace winsim {
namespace {

// A simulated port's open, as the calls see it.
class SimulatedCommPort final : public CommPort {
  public:
    // Binds each call to the simulated device and this handle's open number, so every operation
    // reaches that open's state on the device. One is built on the stack for a single call.
    explicit SimulatedCommPort(const SerialChannel& channel) : port_(channel.device()), open_(channel.openNumber()) {}
    DWORD setQueueSizes(DWORD input, DWORD output) override { return port_.setQueueSizes(open_, input, output); }
    DWORD purge(DWORD flags) override { return port_.purge(open_, flags); }
    DWORD getLineSettings(DCB& dcb) override { return port_.getLineSettings(open_, dcb); }
    DWORD setLineSettings(const DCB& dcb) override { return port_.setLineSettings(open_, dcb); }
    DWORD getTimeouts(COMMTIMEOUTS& timeouts) override { return port_.getTimeouts(open_, timeouts); }
    DWORD setTimeouts(const COMMTIMEOUTS& timeouts) override { return port_.setTimeouts(open_, timeouts); }
    DWORD modemStatus(DWORD& status) override { return port_.modemStatus(open_, status); }
    DWORD escape(DWORD function) override { return port_.escape(open_, function); }
    DWORD queuedBytes(DWORD& input, DWORD& output) override { return port_.queuedBytes(open_, input, output); }

  private:
    SerialDevice& port_;
    const std::uint64_t open_;
};

// Runs `call` on the port behind `handle` and sets the last error from it.
template <typename Call> BOOL onPort(HANDLE handle, Call call) {
    // A channel of a simulated serial port is wrapped in SimulatedCommPort, and a channel of a
    // host port is itself a CommPort. Anything else, including a handle that is not a device,
    // leaves ERROR_INVALID_HANDLE.
    const std::shared_ptr<DeviceChannel> channel = lookupChannel(handle);
    DWORD error = ERROR_INVALID_HANDLE;
    if (auto simulated = std::dynamic_pointer_cast<SerialChannel>(channel)) {
        SimulatedCommPort port(*simulated);
        error = call(port);
    } else if (auto host = std::dynamic_pointer_cast<CommPort>(channel)) {
        error = call(*host);
    }
    // The last error is set on success too, to ERROR_SUCCESS.
    SetLastError(error);
    return error == ERROR_SUCCESS;
}

// Checks the record argument before the handle, so a null pointer fails
// cleanly instead of being written through.
template <typename Record, typename Call> BOOL onPortWith(HANDLE handle, Record* record, Call call) {
    if (record == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    return onPort(handle, call);
}

// The time-out calls also reach the COM ports of the vendor's USB driver.
template <typename Call> BOOL onAnyPortWith(HANDLE handle, COMMTIMEOUTS* record, Call call) {
    if (record == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    // A vendor channel gets the call with its device and open number. For other ports the lambda's
    // open pack is empty, so one generic lambda serves both shapes.
    if (auto vendor = lookupChannelAs<UsbVendorChannel>(handle)) {
        const DWORD error = call(vendor->device(), vendor->openNumber());
        SetLastError(error);
        return error == ERROR_SUCCESS;
    }
    return onPort(handle, [&](CommPort& port) { return call(port); });
}

} // namespace
} // namespace winsim

using winsim::CommPort;

// Each call resolves the handle afresh through onPort, so a handle whose channel is neither a
// simulated serial channel nor a CommPort fails with ERROR_INVALID_HANDLE.
extern "C" BOOL WINAPI SetupComm(HANDLE hFile, DWORD dwInQueue, DWORD dwOutQueue) {
    return winsim::onPort(hFile, [&](CommPort& port) { return port.setQueueSizes(dwInQueue, dwOutQueue); });
}

extern "C" BOOL WINAPI PurgeComm(HANDLE hFile, DWORD dwFlags) {
    return winsim::onPort(hFile, [&](CommPort& port) { return port.purge(dwFlags); });
}

extern "C" BOOL WINAPI GetCommState(HANDLE hFile, LPDCB lpDCB) {
    return winsim::onPortWith(hFile, lpDCB, [&](CommPort& port) {
        // Reads into a local record, so the caller's DCB is left untouched when the port fails.
        DCB dcb;
        const DWORD error = port.getLineSettings(dcb);
        if (error == ERROR_SUCCESS)
            *lpDCB = dcb;
        return error;
    });
}

extern "C" BOOL WINAPI SetCommState(HANDLE hFile, LPDCB lpDCB) {
    return winsim::onPortWith(hFile, lpDCB, [&](CommPort& port) { return port.setLineSettings(*lpDCB); });
}

extern "C" BOOL WINAPI GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts) {
    // The pack open is empty for a COM port; for a vendor USB port it holds the open number, which
    // the device takes first.
    return winsim::onAnyPortWith(hFile, lpCommTimeouts,
                                 [&](auto& port, auto... open) { return port.getTimeouts(open..., *lpCommTimeouts); });
}

extern "C" BOOL WINAPI SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts) {
    // Same dispatch as GetCommTimeouts: the vendor device takes the open number before the record,
    // and a COM port takes only the record.
    return winsim::onAnyPortWith(hFile, lpCommTimeouts,
                                 [&](auto& port, auto... open) { return port.setTimeouts(open..., *lpCommTimeouts); });
}

extern "C" BOOL WINAPI GetCommModemStatus(HANDLE hFile, LPDWORD lpModemStat) {
    return winsim::onPortWith(hFile, lpModemStat, [&](CommPort& port) { return port.modemStatus(*lpModemStat); });
}

extern "C" BOOL WINAPI EscapeCommFunction(HANDLE hFile, DWORD dwFunc) {
    return winsim::onPort(hFile, [&](CommPort& port) { return port.escape(dwFunc); });
}

extern "C" BOOL WINAPI ClearCommError(HANDLE hFile, LPDWORD lpErrors, LPCOMSTAT lpStat) {
    // Both output pointers are optional. COMSTAT is cleared so that only the two queue counts
    // carry values, and nothing is written when the count fails.
    return winsim::onPort(hFile, [&](CommPort& port) {
        DWORD input = 0;
        DWORD output = 0;
        const DWORD error = port.queuedBytes(input, output);
        if (error != ERROR_SUCCESS)
            return error;
        if (lpErrors != nullptr)
            *lpErrors = 0; // no line errors are reported
        if (lpStat != nullptr) {
            *lpStat = COMSTAT{};
            lpStat->cbInQue = input;
            lpStat->cbOutQue = output;
        }
        return error;
    });
}
