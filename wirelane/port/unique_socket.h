// Owners of a socket and of a socket event object, for the length of one
// step; they keep the Windows Sockets last error across their close.
#pragma once

// Windows Sockets 2 before anything that includes <windows.h>.
#include <winsock2.h>

#include "unique_handle.h"

struct SocketsLastError {
    static int lastError() { return WSAGetLastError(); }
    static void setLastError(int error) { WSASetLastError(error); }
};

struct SocketTraits : SocketsLastError {
    using Handle = SOCKET;
    static Handle invalid() { return INVALID_SOCKET; }
    static void close(Handle socket) { closesocket(socket); }
};
using UniqueSocket = UniqueHandle<SocketTraits>;

struct WsaEventTraits : SocketsLastError {
    using Handle = WSAEVENT;
    static Handle invalid() { return WSA_INVALID_EVENT; }
    static void close(Handle event) { WSACloseEvent(event); }
};
using UniqueWsaEvent = UniqueHandle<WsaEventTraits>;
