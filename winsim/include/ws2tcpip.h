// TCP/IP additions to Windows Sockets 2 for the Linux build.
#pragma once

#include <winsock2.h>

extern "C" {
// Reads a numeric address text: 1 on success, 0 for text that is not an
// address of the family, SOCKET_ERROR (WSAEAFNOSUPPORT) for another family.
INT WSAAPI inet_pton(INT Family, LPCSTR pszAddrString, PVOID pAddrBuf) WINSIM_WS2_SYMBOL(inet_pton);
}
