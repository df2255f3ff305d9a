// Opening an LPT device (and opening it again), and closing it.
#include "parallel_operations.h"

#include "../../port/unique_handle.h"
#include "../common/device_path.h"

#include <winioctl.h>

#include <cstdlib>
#include <memory>

namespace {

// The serial driver's time-out request, which the parallel port driver
// answers as well. Its declaration belongs to the driver kit, not to the
// system's headers, so the code is built here.
constexpr DWORD kSetTimeoutsRequest = CTL_CODE(FILE_DEVICE_SERIAL_PORT, 7, METHOD_BUFFERED, FILE_ANY_ACCESS);

struct FreeContext {
    void operator()(ParallelContext* context) const { std::free(context); }
};

} // namespace

bool parallelSetTimeouts(HANDLE device, const COMMTIMEOUTS& timeouts) {
    // The five time-outs as the serial driver takes them.
    COMMTIMEOUTS request = timeouts;
    DWORD returned = 0;
    return DeviceIoControl(device, kSetTimeoutsRequest, &request, sizeof request, nullptr, 0, &returned, nullptr) != 0;
}

int parallelReopen(ParallelContext* context) {
    if (context->device != INVALID_HANDLE_VALUE) {
        CloseHandle(context->device);
        context->device = INVALID_HANDLE_VALUE;
    }
    UniqueFile device(CreateFileW(context->devicePath, GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ, nullptr,
                                  OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!device.valid())
        return 0;
    // Reads and writes each end after the handle's time-out (never "no
    // time-out" for 0).
    if (!parallelSetTimeouts(device.get(), handleTimeouts(context->timeoutMs)))
        return 0;
    context->device = device.release();
    return 1;
}

PortHandle* parallelOpen(LPCWSTR portName, PortHandle* handle, DWORD timeoutMs) {
    std::unique_ptr<ParallelContext, FreeContext> context(
        static_cast<ParallelContext*>(std::calloc(1, sizeof(ParallelContext))));
    if (!context) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    context->device = INVALID_HANDLE_VALUE;
    context->timeoutMs = timeoutMs;
    if (!buildDevicePath(portName, TEXT("PARALLEL:"), context->devicePath, kParallelDevicePathCapacity)) {
        SetLastError(ERROR_FILENAME_EXCED_RANGE);
        return nullptr;
    }
    if (!parallelReopen(context.get()))
        return nullptr;
    handle->transportContext = context.release();
    return handle;
}

int parallelClose(PortHandle* handle) {
    ParallelContext* context = parallelContextOf(handle);
    if (context->device != INVALID_HANDLE_VALUE)
        CloseHandle(context->device);
    std::free(context);
    handle->transportContext = nullptr;
    return 1;
}
