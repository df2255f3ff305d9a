// CreateFileW, ReadFile and WriteFile. winsim has no file system: a path opens
// only when it names a device of the simulated machine (\\.\NAME).
#include "device_namespace.h"

#include <string>

namespace winsim {
namespace {

const std::u16string kDevicePrefix = u"\\\\.\\";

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

extern "C" HANDLE WINAPI CreateFileW(LPCWSTR lpFileName, DWORD dwDesiredAccess, DWORD, LPSECURITY_ATTRIBUTES,
                                     DWORD dwCreationDisposition, DWORD dwFlagsAndAttributes, HANDLE) {
    if (lpFileName == nullptr || lpFileName[0] == 0) {
        SetLastError(ERROR_PATH_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (dwCreationDisposition < CREATE_NEW || dwCreationDisposition > TRUNCATE_EXISTING) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    const std::u16string path(lpFileName);
    if (path.compare(0, winsim::kDevicePrefix.size(), winsim::kDevicePrefix) != 0) {
        SetLastError(winsim::missingFileError(path));
        return INVALID_HANDLE_VALUE;
    }
    const std::u16string name = path.substr(winsim::kDevicePrefix.size());
    std::shared_ptr<winsim::Device> device = winsim::findDevice(name);
    if (!device) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return INVALID_HANDLE_VALUE;
    }
    if (dwCreationDisposition != OPEN_EXISTING) {
        // Devices are opened, never created.
        SetLastError(ERROR_INVALID_PARAMETER);
        return INVALID_HANDLE_VALUE;
    }
    // A missing device is reported as such first; overlapped handles are not simulated.
    if ((dwFlagsAndAttributes & FILE_FLAG_OVERLAPPED) != 0) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return INVALID_HANDLE_VALUE;
    }
    DWORD error = ERROR_SUCCESS;
    std::shared_ptr<winsim::DeviceChannel> channel = device->open(dwDesiredAccess, error);
    if (!channel) {
        SetLastError(error);
        return INVALID_HANDLE_VALUE;
    }
    HANDLE handle = winsim::insertHandle(std::make_shared<winsim::DeviceFile>(std::move(channel)));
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

extern "C" BOOL WINAPI ReadFile(HANDLE hFile, LPVOID lpBuffer, DWORD nNumberOfBytesToRead, LPDWORD lpNumberOfBytesRead,
                                LPOVERLAPPED lpOverlapped) {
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
    auto channel = winsim::synchronousTransferChannel(hFile, lpBuffer, nNumberOfBytesToWrite, lpNumberOfBytesWritten,
                                                      lpOverlapped);
    if (!channel)
        return FALSE;
    const DWORD error = channel->write(lpBuffer, nNumberOfBytesToWrite, *lpNumberOfBytesWritten);
    SetLastError(error);
    return error == ERROR_SUCCESS;
}
