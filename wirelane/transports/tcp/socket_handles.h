// Owners of the sockets and event objects the transport opens for the
// length of one step (the data connection lives in the context instead).
#pragma once

#include <winsock2.h>

class UniqueSocket {
  public:
    explicit UniqueSocket(SOCKET socket = INVALID_SOCKET) : socket_(socket) {}
    ~UniqueSocket() { reset(); }
    UniqueSocket(const UniqueSocket&) = delete;
    UniqueSocket& operator=(const UniqueSocket&) = delete;

    SOCKET get() const { return socket_; }
    bool valid() const { return socket_ != INVALID_SOCKET; }
    SOCKET release() {
        const SOCKET socket = socket_;
        socket_ = INVALID_SOCKET;
        return socket;
    }
    // Closing keeps the last error of the call that failed before it.
    void reset() {
        if (socket_ == INVALID_SOCKET)
            return;
        const int error = WSAGetLastError();
        closesocket(socket_);
        WSASetLastError(error);
        socket_ = INVALID_SOCKET;
    }

  private:
    SOCKET socket_;
};

class UniqueWsaEvent {
  public:
    explicit UniqueWsaEvent(WSAEVENT event) : event_(event) {}
    ~UniqueWsaEvent() {
        if (event_ == WSA_INVALID_EVENT)
            return;
        const int error = WSAGetLastError();
        WSACloseEvent(event_);
        WSASetLastError(error);
    }
    UniqueWsaEvent(const UniqueWsaEvent&) = delete;
    UniqueWsaEvent& operator=(const UniqueWsaEvent&) = delete;

    WSAEVENT get() const { return event_; }
    bool valid() const { return event_ != WSA_INVALID_EVENT; }

  private:
    WSAEVENT event_;
};
