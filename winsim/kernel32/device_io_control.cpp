// DeviceIoControl: a driver request on a device handle; on a handle opened
// for overlapped transfers, an overlapped request.
#include "device_namespace.h"
#include "overlapped.h"

extern "C" BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                                       LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                                       LPOVERLAPPED lpOverlapped) {
    // The byte count is cleared first, so it reads 0 after any failure.
    if (lpBytesReturned != nullptr)
        *lpBytesReturned = 0;
    // On a handle opened for overlapped transfers, an OVERLAPPED record is required. The request
    // is handed to startOverlapped together with lpBytesReturned, and the channel's startControl
    // begins it.
    auto file = winsim::lookupHandleAs<winsim::DeviceFile>(hDevice);
    if (file && file->overlapped()) {
        if (lpOverlapped == nullptr) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return FALSE;
        }
        return winsim::startOverlapped(lpOverlapped, lpBytesReturned, [&](const auto& request) {
            file->channel()->startControl(request, dwIoControlCode, lpInBuffer, nInBufferSize, lpOutBuffer,
                                          nOutBufferSize);
        });
    }
    auto channel = winsim::lookupChannel(hDevice);
    DWORD error = ERROR_SUCCESS;
    // Checked in this order: the handle, then an OVERLAPPED on a handle not opened for it, then a
    // missing byte count.
    if (!channel)
        error = ERROR_INVALID_HANDLE;
    else if (lpOverlapped != nullptr)
        error = ERROR_CALL_NOT_IMPLEMENTED;
    else if (lpBytesReturned == nullptr)
        error = ERROR_INVALID_PARAMETER;
    if (error != ERROR_SUCCESS) {
        SetLastError(error);
        return FALSE;
    }
    // The channel fills the output buffer and the byte count synchronously and returns the error,
    // which also becomes the last error.
    error = channel->control(dwIoControlCode, lpInBuffer, nInBufferSize, lpOutBuffer, nOutBufferSize, *lpBytesReturned);
    SetLastError(error);
    return error == ERROR_SUCCESS;
}
