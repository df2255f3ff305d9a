// write, read and control: one device open per operation, overlapped
// requests bounded by the time-out, and the cancellation of a request that
// ran out of time.
#include "USBPrinterClassIO.h"

#include "../../foundation/ICommonException.h"
#include "../../foundation/win32api/AutoMutexLock.h"
#include "../../foundation/win32api/FileCalls.h"
#include "../../foundation/win32api/SynchronizationWaits.h"
#include "../../port/unique_handle.h"

#include <cstring>

namespace com {
namespace KeloVantrix {
namespace usbprinterclassio {

namespace {

const char kWriteFrame[] = "com::KeloVantrix::usbprinterclassio::USBPrinterClassIO::write";
const char kReadFrame[] = "com::KeloVantrix::usbprinterclassio::USBPrinterClassIO::read";
const char kControlFrame[] = "com::KeloVantrix::usbprinterclassio::USBPrinterClassIO::control";

// An OVERLAPPED's Internal while its request runs (STATUS_PENDING).
constexpr ULONG_PTR kRequestPending = 0x103;

// How a request that is still outstanding when a failure leaves ends.
enum class Salvage {
    TransferCounts, // success or aborted: the bytes moved stand
    SuccessOnly,    // only a request that succeeded stands
};

// Ends the calling thread's request before its OVERLAPPED and buffer go
// away. True when the operation may return normally with `count`; false when
// the failure that led here must go on. A device that refuses the cancel
// still ends the request when its handle is closed, in its own time: the
// handle is closed and the request waited for, and only a success stands.
bool endOutstanding(UniqueFile& device, OVERLAPPED& overlapped, DWORD& count, Salvage salvage) {
    if (CancelIo(device.get())) {
        DWORD done = 0;
        const BOOL result = GetOverlappedResult(device.get(), &overlapped, &done, TRUE);
        const bool stands = result || (salvage == Salvage::TransferCounts && GetLastError() == ERROR_OPERATION_ABORTED);
        if (stands)
            count = done;
        return stands;
    }
    const DWORD error = GetLastError();
    device.reset();
    while (overlapped.Internal == kRequestPending)
        WaitForSingleObject(overlapped.hEvent, INFINITE);
    SetLastError(error);
    if (overlapped.Internal != 0)
        return false;
    count = static_cast<DWORD>(overlapped.InternalHigh);
    return true;
}

OVERLAPPED overlappedWith(HANDLE event) {
    OVERLAPPED overlapped;
    std::memset(&overlapped, 0, sizeof overlapped);
    overlapped.hEvent = event;
    return overlapped;
}

// One overlapped request that `issue` starts on `overlapped`: its result
// into `count` once `event` says it ended within `timeoutMs`, else it is
// cancelled and what `salvage` keeps of it stands.
template <typename Issue>
void completeRequest(StackTraceManager& frame, UniqueFile& device, OVERLAPPED& overlapped,
                     const InterfacePtr<win32api::IWin32SynchronizationObject>& event, DWORD timeoutMs, DWORD* count,
                     Salvage salvage, Issue issue) {
    bool outstanding = false;
    try {
        issue();
        outstanding = true;
        win32api::Win32Synchronization_WaitForSingleObject(frame, event, timeoutMs);
        win32api::Win32API_GetOverlappedResult(frame, device.get(), &overlapped, count, FALSE);
    } catch (const ICommonException&) {
        if (!outstanding || !endOutstanding(device, overlapped, *count, salvage))
            throw;
    } catch (...) {
        DWORD ignored = 0;
        if (outstanding)
            endOutstanding(device, overlapped, ignored, salvage);
        throw;
    }
}

} // namespace

void USBPrinterClassIO::write(StackTraceManager& caller, const BYTE* bytes, DWORD count, DWORD* written,
                              DWORD timeoutMs) {
    StackTraceManager frame(caller, kWriteFrame, __LINE__);
    *written = 0;
    win32api::AutoMutexLock lock(frame, ioLock, INFINITE);
    powerWatcher->assertPowerReady(frame);
    UniqueFile device(openUSB(frame));
    OVERLAPPED overlapped = overlappedWith(ioEvent->getNativeObject(frame));
    DWORD remaining = count;
    DWORD budget = timeoutMs;
    bool outstanding = false;
    try {
        while (remaining != 0 && budget != 0) {
            powerWatcher->assertPowerReady(frame);
            const DWORD started = GetTickCount();
            DWORD done = 0;
            win32api::Win32API_WriteFile(frame, device.get(), bytes + *written, remaining, &done, &overlapped);
            outstanding = true;
            win32api::Win32Synchronization_WaitForSingleObjectStrict(frame, ioEvent, budget);
            win32api::Win32API_GetOverlappedResult(frame, device.get(), &overlapped, &done, TRUE);
            outstanding = false;
            const DWORD elapsed = GetTickCount() - started;
            *written += done;
            remaining -= done;
            budget = elapsed > budget ? 0 : budget - elapsed;
        }
    } catch (const ICommonException&) {
        DWORD done = 0;
        if (!outstanding || !endOutstanding(device, overlapped, done, Salvage::TransferCounts))
            throw;
        *written += done;
    } catch (...) {
        DWORD ignored = 0;
        if (outstanding)
            endOutstanding(device, overlapped, ignored, Salvage::TransferCounts);
        throw;
    }
}

void USBPrinterClassIO::read(StackTraceManager& caller, BYTE* buffer, DWORD size, DWORD* count, DWORD timeoutMs) {
    StackTraceManager frame(caller, kReadFrame, __LINE__);
    *count = 0;
    win32api::AutoMutexLock lock(frame, ioLock, INFINITE);
    powerWatcher->assertPowerReady(frame);
    UniqueFile device(openUSB(frame));
    OVERLAPPED overlapped = overlappedWith(ioEvent->getNativeObject(frame));
    completeRequest(frame, device, overlapped, ioEvent, timeoutMs, count, Salvage::TransferCounts,
                    [&] { win32api::Win32API_ReadFile(frame, device.get(), buffer, size, count, &overlapped); });
}

void USBPrinterClassIO::control(StackTraceManager& caller, DWORD code, LPVOID input, DWORD inputSize, LPVOID output,
                                DWORD outputSize, DWORD* returned, DWORD timeoutMs) {
    StackTraceManager frame(caller, kControlFrame, __LINE__);
    *returned = 0;
    win32api::AutoMutexLock lock(frame, ioLock, INFINITE);
    powerWatcher->assertPowerReady(frame);
    UniqueFile device(openUSB(frame));
    OVERLAPPED overlapped = overlappedWith(ioEvent->getNativeObject(frame));
    completeRequest(frame, device, overlapped, ioEvent, timeoutMs, returned, Salvage::SuccessOnly, [&] {
        win32api::Win32API_DeviceIOControl(frame, device.get(), code, input, inputSize, output, outputSize, returned,
                                           &overlapped);
    });
}

} // namespace usbprinterclassio
} // namespace KeloVantrix
} // namespace com
