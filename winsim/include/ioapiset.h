// DeviceIoControl: a driver request on an open device; GetOverlappedResult,
// CancelIo.
#pragma once

#include <fileapi.h>

extern "C" {
BOOL WINAPI DeviceIoControl(HANDLE hDevice, DWORD dwIoControlCode, LPVOID lpInBuffer, DWORD nInBufferSize,
                            LPVOID lpOutBuffer, DWORD nOutBufferSize, LPDWORD lpBytesReturned,
                            LPOVERLAPPED lpOverlapped);
BOOL WINAPI GetOverlappedResult(HANDLE hFile, LPOVERLAPPED lpOverlapped, LPDWORD lpNumberOfBytesTransferred,
                                BOOL bWait);
// Cancels the calling thread's overlapped requests on the handle.
BOOL WINAPI CancelIo(HANDLE hFile);
}
