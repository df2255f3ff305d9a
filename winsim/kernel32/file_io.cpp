// CreateFileW, ReadFile and WriteFile. winsim has no file system: a path opens
// only when it names a device of the simulated machine (\\.\NAME).
#include "device_namespace.h"
#include "mapped_device.h"
#include "overlapped.h"

#include <string>

namespace winsim {
namespace {

const std::u16string kDevicePrefix = u"\\\\.\\";
// Device interface paths (SetupDi's detail) name the same devices.
const std::u16string kInterfacePrefix = u"\\\\?\\";

// The error Windows gives for a path that names no existing file: a missing
// directory on the way is "path not found", a missing last part "file not found".
DWORD missingFileError(const std::u16string& path) {
    std::size_t start = 0;
    if (path.size() >= 3 && path[1] == u':' && (path[2] == u'\\' || path[2] == u'/'))
        start = 3; // the root of a drive exists
    for (std::size_t i = start; i < path.size(); ++i) {
        if (path[i] == u'\\' || path[i] == u'/')
            return ERROR_PATH_NOT_FOUND;
    }
    return ERROR_FILE_NOT_FOUND;
}

} // namespace
} // namespace winsim

extern "C" HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD dwShareMode,
                                     LPSECURITY_ATTRIBUTES, DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes,
                                     HANDLE) {
    if (lpFileName == nullptr || lpFileName[0] == 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::u16string path(lpFileName);
    if (path.compare(0, winsim::kDevicePrefix.size(), winsim::kDevicePrefix) != 0 &&
        path.compare(0, winsim::kInterfacePrefix.size(), winsim::kInterfacePrefix) != 0) {
        SetLastError(winsim::missingFileError(path));
        return INVALID_HANDLE_VALUE;
    }
    const std::u16string name = path.substr(winsim::kDevicePrefix.size());
    // A device the simulated machine has comes first, then the machine's own
    // that the device map names.
    std::shared_ptr<winsim::Device> device = winsim::findDevice(name);
    if (!device && path.compare(0, winsim::kDevicePrefix.size(), winsim::kDevicePrefix) == 0)
        device = winsim::mappedHostDevice(name);
    if (!device) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (dwCreationDisposition != OPEN_EXISTING && !(dwCreationDisposition == OPEN_ALWAYS && device->opensAlways())) {
        // Devices are opened, never created.
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // A missing device is reported as such first; only some devices serve
    // overlapped handles.
    const bool overlapped = (dwFlagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0;
    if (overlapped && !device->servesOverlapped()) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return INVALID_HANDLE_VALUE;
    }
    DWORD error = ERROR_SUCCESS;
    std::shared_ptr<winsim::DeviceChannel> channel = device->openShared(dwDesiredAccess, dwShareMode, error);
    if (!channel) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = winsim::insertHandle(std::make_shared<winsim::DeviceFile>(std::move(channel), overlapped));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

namespace winsim {
namespace {

// What ReadFile and WriteFile check before the transfer: the channel behind
// the handle, or null with the last error set.
std::shared_ptr<DeviceChannel> synchronousTransferChannel(HANDLE handle, const void* buffer, DWORD size, LPDWORD done,
                                                          LPOVERLAPPED overlapped) {
    if (done != nullptr)
        *done = 0;
    auto channel = lookupChannel(handle);
    DWORD error = ERROR_SUCCESS;
    if (!channel)
        error = ERROR_INVALID_HANDLE;
    else if (overlapped != nullptr)
        error = ERROR_CALL_NOT_IMPLEMENTED;
    else if (done == nullptr)
        error = ERROR_INVALID_PARAMETER;
    else if (buffer == nullptr && size != 0)
        error = ERROR_NOACCESS;
    if (error == ERROR_SUCCESS)
        return channel;
    SetLastError(error);
    return nullptr;
}

} // namespace
} // namespace winsim

namespace winsim {
namespace {

// The handle's file when it was opened for overlapped transfers.
std::shared_ptr<DeviceFile> overlappedFile(HANDLE handle) {
    auto file = lookupHandleAs<DeviceFile>(handle);
    return file && file->overlapped() ? file : nullptr;
}

// What ReadFile and WriteFile check on an overlapped handle; false with the
// last error set.
bool overlappedTransferAllowed(const void* buffer, DWORD size, LPDWORD done, LPOVERLAPPED overlapped) {
    if (done != nullptr)
        *done = 0;
    DWORD error = ERROR_SUCCESS;
    if (overlapped == nullptr)
        error = ERROR_INVALID_PARAMETER;
    else if (buffer == nullptr && size != 0)
        error = ERROR_NOACCESS;
    if (error == ERROR_SUCCESS)
        return true;
    SetLastError(error);
    return false;
}

} // namespace
} // namespace winsim

extern "C" BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                                LPOVERLAPPED lpOverlapped) {
    if (auto file = winsim::overlappedFile(hFile)) {
        if (!winsim::overlappedTransferAllowed(lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped))
            return FALSE;
        return winsim::startOverlapped(lpOverlapped, lpNumberOfBytesRead, [&](const auto& request) {
            file->channel()->startRead(request, lpBuffer, nNumberOfBytesToRead);
        });
    }
    auto channel =
        winsim::synchronousTransferChannel(hFile, lpBuffer, nNumberOfBytesToRead, lpNumberOfBytesRead, lpOverlapped);
    if (!channel)
        return FALSE;
    const DWORD error = channel->read(lpBuffer, nNumberOfBytesToRead, *lpNumberOfBytesRead);
    SetLastError(error);
    return error == ERROR_SUCCESS;
}

extern "C" BOOL WINAPI WriteFile(HANDLE hFile, LPCVOID lpBuffer, DWORD nNumberOfBytesToWrite,
                                 LPDWORD lpNumberOfBytesWritten, LPOVERLAPPED lpOverlapped) {
    if (auto file = winsim::overlappedFile(hFile)) {
        if (!winsim::overlappedTransferAllowed(lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten, lpOverlapped))
            return FALSE;
        return winsim::startOverlapped(lpOverlapped, lpNumberOfBytesWritten, [&](const auto& request) {
            file->channel()->startWrite(request, lpBuffer, nNumberOfBytesToWrite);
        });
    }
    auto channel = winsim::synchronousTransferChannel(hFile, lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten,
                                                      lpOverlapped);
    if (!channel)
        return FALSE;
    const DWORD error = channel->write(lpBuffer, nNumberOfBytesToWrite, *lpNumberOfBytesWritten);
    SetLastError(error);
    return error == ERROR_SUCCESS;
}
