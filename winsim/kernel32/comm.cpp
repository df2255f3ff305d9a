// The communications calls on a COM port's handle.
#include "serial_device.h"
#include "usb_vendor_device.h"

namespace winsim {
namespace {

// Runs `call` on the port behind `handle` and sets the last error from it.
template <typename Call> BOOL onPort(HANDLE handle, Call call) {
    auto channel = lookupChannelAs<SerialChannel>(handle);
    if (!channel) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    const DWORD error = call(channel->device(), channel->openNumber());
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
    if (auto vendor = lookupChannelAs<UsbVendorChannel>(handle)) {
        const DWORD error = call(vendor->device(), vendor->openNumber());
        SetLastError(error);
        return error == ERROR_SUCCESS;
    }
    return onPort(handle, call);
}

} // namespace
} // namespace winsim

using winsim::SerialDevice;

extern "C" BOOL WINAPI SetupComm(HANDLE hFile, DWORD dwInQueue, DWORD dwOutQueue) {
    return winsim::onPort(
        hFile, [&](SerialDevice& port, std::uint64_t open) { return port.setQueueSizes(open, dwInQueue, dwOutQueue); });
}

extern "C" BOOL WINAPI PurgeComm(HANDLE hFile, DWORD dwFlags) {
    return winsim::onPort(hFile, [&](SerialDevice& port, std::uint64_t open) { return port.purge(open, dwFlags); });
}

extern "C" BOOL WINAPI GetCommState(HANDLE hFile, LPDCB lpDCB) {
    return winsim::onPortWith(hFile, lpDCB, [&](SerialDevice& port, std::uint64_t open) {
        DCB dcb;
        const DWORD error = port.getLineSettings(open, dcb);
        if (error == ERROR_SUCCESS)
            *lpDCB = dcb;
        return error;
    });
}

extern "C" BOOL WINAPI SetCommState(HANDLE hFile, LPDCB lpDCB) {
    return winsim::onPortWith(
        hFile, lpDCB, [&](SerialDevice& port, std::uint64_t open) { return port.setLineSettings(open, *lpDCB); });
}

extern "C" BOOL WINAPI GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts) {
    return winsim::onAnyPortWith(
        hFile, lpCommTimeouts, [&](auto& port, std::uint64_t open) { return port.getTimeouts(open, *lpCommTimeouts); });
}

extern "C" BOOL WINAPI SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts) {
    return winsim::onAnyPortWith(
        hFile, lpCommTimeouts, [&](auto& port, std::uint64_t open) { return port.setTimeouts(open, *lpCommTimeouts); });
}

extern "C" BOOL WINAPI GetCommModemStatus(HANDLE hFile, LPDWORD lpModemStat) {
    return winsim::onPortWith(hFile, lpModemStat, [&](SerialDevice& port, std::uint64_t open) {
        return port.modemStatus(open, *lpModemStat);
    });
}

extern "C" BOOL WINAPI EscapeCommFunction(HANDLE hFile, DWORD dwFunc) {
    return winsim::onPort(hFile, [&](SerialDevice& port, std::uint64_t open) { return port.escape(open, dwFunc); });
}
