// Windows Sockets as the network transport uses them: start and stop, the
// error codes, blocking time-outs, connect polling with select, keep-alive
// values and event selection, over loopback.

// Windows Sockets 2 before anything that includes <windows.h>.
#include <winsock2.h>

#include <mstcpip.h>
#include <ws2tcpip.h>

#include "conformance.h"

#include <vector>

namespace {

// Starts Winsock 2.2 for each test. TearDown closes the sockets registered with own() and then
// requires WSACleanup to succeed.
class Sockets : public testing::Test {
  protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
        ASSERT_EQ(data.wVersion, MAKEWORD(2, 2));
    }
    void TearDown() override {
        for (SOCKET s : owned_)
            closesocket(s);
        EXPECT_EQ(WSACleanup(), 0);
    }
    // Returns s unchanged. INVALID_SOCKET is not recorded, so TearDown never closes it.
    SOCKET own(SOCKET s) {
        if (s != INVALID_SOCKET)
            owned_.push_back(s);
        return s;
    }
    static sockaddr_in loopback(USHORT port) {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    // A listening socket on a free loopback port.
    SOCKET listener(sockaddr_in& address) {
        SOCKET s = own(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        address = loopback(0);
        EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        int length = sizeof address;
        EXPECT_EQ(getsockname(s, reinterpret_cast<sockaddr*>(&address), &length), 0);
        EXPECT_EQ(listen(s, 4), 0);
        return s;
    }
    // A connected pair: client and accepted server side.
    void connectedPair(SOCKET& client, SOCKET& server) {
        sockaddr_in address;
        SOCKET l = listener(address);
        client = own(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
        ASSERT_EQ(connect(client, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
        server = own(accept(l, nullptr, nullptr));
        ASSERT_NE(server, INVALID_SOCKET);
    }
    // Winsock ignores select's first argument, hence 0. The function is true only when select
    // reports one ready socket and it is s in the write set. A caller's exception set is filled in
    // by the same call.
    static bool writable(SOCKET s, long seconds, long microseconds, fd_set* exceptions = nullptr) {
        fd_set set;
        FD_ZERO(&set);
        FD_SET(s, &set);
        timeval wait{};
        wait.tv_sec = seconds;
        wait.tv_usec = microseconds;
        return select(0, nullptr, &set, exceptions, &wait) == 1 && FD_ISSET(s, &set);
    }

  private:
    std::vector<SOCKET> owned_;
};

// Startups are counted: two WSAStartup calls need two cleanups. After the first cleanup sockets
// still work, and a third cleanup fails with WSANOTINITIALISED.
TEST(SocketsStart, CallsNeedAStartedWinsockAndStopsBalance) {
    EXPECT_EQ(CALL(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP)), INVALID_SOCKET);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    WSADATA data;
    ASSERT_EQ(CALL(WSAStartup(MAKEWORD(2, 2), &data)), 0);
    ASSERT_EQ(CALL(WSAStartup(MAKEWORD(2, 2), &data)), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(2, 2));
    EXPECT_EQ(CALL(WSACleanup()), 0);
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP); // still started once
    EXPECT_NE(s, INVALID_SOCKET);
    EXPECT_EQ(CALL(closesocket(s)), 0);
    EXPECT_EQ(CALL(closesocket(s)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
    EXPECT_EQ(CALL(WSACleanup()), 0);
    EXPECT_EQ(CALL(WSACleanup()), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSANOTINITIALISED);
    // An older version is granted as asked.
    ASSERT_EQ(CALL(WSAStartup(MAKEWORD(1, 1), &data)), 0);
    EXPECT_EQ(data.wVersion, MAKEWORD(1, 1));
    EXPECT_EQ(data.wHighVersion, MAKEWORD(2, 2));
    EXPECT_EQ(CALL(WSACleanup()), 0);
}

TEST_F(Sockets, NumericAddressesOnly) {
    in_addr address{};
    EXPECT_EQ(CALL(inet_pton(AF_INET, "127.0.6.21", &address)), 1);
    EXPECT_EQ(address.s_addr, htonl(0x7F000615));
    EXPECT_EQ(CALL(inet_pton(AF_INET, "localhost", &address)), 0);
    EXPECT_EQ(CALL(inet_pton(AF_INET, "127.1", &address)), 0);
    EXPECT_EQ(CALL(inet_pton(AF_INET, "127.0.0.256", &address)), 0);
    EXPECT_EQ(CALL(inet_pton(AF_INET, "127.0.0.1 ", &address)), 0);
}

TEST_F(Sockets, NonBlockingConnectIsPolledWithSelect) {
    sockaddr_in address;
    listener(address);
    SOCKET s = own(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    u_long nonBlocking = 1;
    ASSERT_EQ(CALL(ioctlsocket(s, FIONBIO, &nonBlocking)), 0);
    EXPECT_EQ(CALL(connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address)), SOCKET_ERROR);
    // A non-blocking connect reports WSAEWOULDBLOCK. Becoming writable within 2 s shows the
    // connection completed.
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    EXPECT_TRUE(writable(s, 2, 0));
    // Blocking again, with a receive time-out: nothing comes.
    nonBlocking = 0;
    ASSERT_EQ(CALL(ioctlsocket(s, FIONBIO, &nonBlocking)), 0);
    // SO_RCVTIMEO is a DWORD in milliseconds. The listener never sends, so recv fails after 200 ms
    // with WSAETIMEDOUT.
    const DWORD timeout = 200;
    ASSERT_EQ(CALL(setsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout)), 0);
    DWORD read = 0;
    int length = sizeof read;
    ASSERT_EQ(CALL(getsockopt(s, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<char*>(&read), &length)), 0);
    EXPECT_EQ(read, 200u);
    char buffer[8];
    EXPECT_EQ(CALL(recv(s, buffer, sizeof buffer, 0)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);
}

TEST_F(Sockets, RefusedConnectIsAnExceptionNotWritable) {
    sockaddr_in address;
    SOCKET l = listener(address);
    closesocket(l); // the port is free again: nobody listens
    SOCKET s = own(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    u_long nonBlocking = 1;
    ASSERT_EQ(ioctlsocket(s, FIONBIO, &nonBlocking), 0);
    EXPECT_EQ(CALL(connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    fd_set exceptions;
    FD_ZERO(&exceptions);
    FD_SET(s, &exceptions);
    // A refused connect appears in the exception set and never as writable within the 3 s wait.
    EXPECT_FALSE(writable(s, 3, 0, &exceptions));
    EXPECT_TRUE(FD_ISSET(s, &exceptions));
    // A zero wait is a poll.
    EXPECT_FALSE(writable(s, 0, 0));
}

TEST_F(Sockets, NonBlockingReceiveAndEndOfStream) {
    KNOWN_WINE_DIFFERENCE("Wine under user-mode emulation crashes in this exchange (qemu: signal 11); "
                          "the transport's own use of it is covered by the Wine printersim tests");
    SOCKET client, server;
    connectedPair(client, server);
    u_long nonBlocking = 1;
    ASSERT_EQ(ioctlsocket(client, FIONBIO, &nonBlocking), 0);
    char buffer[8];
    // Nothing has arrived yet, so a non-blocking recv reports WSAEWOULDBLOCK.
    EXPECT_EQ(CALL(recv(client, buffer, sizeof buffer, 0)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    ASSERT_EQ(send(server, "abc", 3, 0), 3);
    fd_set set;
    FD_ZERO(&set);
    FD_SET(client, &set);
    timeval wait{2, 0};
    ASSERT_EQ(select(0, &set, nullptr, nullptr, &wait), 1);
    EXPECT_EQ(CALL(recv(client, buffer, sizeof buffer, 0)), 3);
    // After SD_SEND the client becomes readable, and recv returns 0 for end of stream. A send on
    // the shut side fails with WSAESHUTDOWN.
    EXPECT_EQ(CALL(shutdown(server, SD_SEND)), 0);
    FD_ZERO(&set);
    FD_SET(client, &set);
    ASSERT_EQ(select(0, &set, nullptr, nullptr, &wait), 1);
    EXPECT_EQ(CALL(recv(client, buffer, sizeof buffer, 0)), 0);
    EXPECT_EQ(CALL(send(server, "x", 1, 0)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAESHUTDOWN);
}

TEST_F(Sockets, TransportOptions) {
    KNOWN_EMULATOR_CRASH("the options and the exchange that follows them (qemu: signal 11)");
    SOCKET client, server;
    connectedPair(client, server);
    const BOOL on = TRUE;
    EXPECT_EQ(CALL(setsockopt(client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<const char*>(&on), sizeof on)), 0);
    DWORD value = 0;
    int length = sizeof value;
    ASSERT_EQ(getsockopt(client, IPPROTO_TCP, TCP_NODELAY, reinterpret_cast<char*>(&value), &length), 0);
    EXPECT_NE(value, 0u);
    const int zero = 0;
    EXPECT_EQ(CALL(setsockopt(client, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&zero), sizeof zero)), 0);
    // The fields are on/off, idle time and interval. Turning keep-alive on here must show up as
    // SO_KEEPALIVE.
    tcp_keepalive values{1, 0, 1000};
    DWORD returned = 0;
    EXPECT_EQ(
        CALL(WSAIoctl(client, SIO_KEEPALIVE_VALS, &values, sizeof values, nullptr, 0, &returned, nullptr, nullptr)), 0);
    value = 0;
    length = sizeof value;
    ASSERT_EQ(getsockopt(client, SOL_SOCKET, SO_KEEPALIVE, reinterpret_cast<char*>(&value), &length), 0);
    EXPECT_NE(value, 0u);
    // Data still flows with a zero send buffer.
    char bytes[10000];
    // Each byte is its index truncated to char, so the pattern repeats every 256 and each received
    // byte can be checked against the running total.
    for (size_t i = 0; i < sizeof bytes; ++i)
        bytes[i] = static_cast<char>(i);
    const DWORD timeout = 2000;
    // The 2 s receive time-out makes a missing byte fail ASSERT_GT instead of blocking the loop.
    setsockopt(server, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    EXPECT_EQ(send(client, bytes, sizeof bytes, 0), static_cast<int>(sizeof bytes));
    int total = 0;
    char in[4096];
    while (total < static_cast<int>(sizeof bytes)) {
        const int got = recv(server, in, sizeof in, 0);
        ASSERT_GT(got, 0);
        for (int i = 0; i < got; ++i)
            ASSERT_EQ(in[i], static_cast<char>(total + i));
        total += got;
    }
}

TEST_F(Sockets, EventSelectReportsConnectReadAndClose) {
    sockaddr_in address;
    SOCKET l = listener(address);
    SOCKET s = own(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    WSAEVENT event = WSACreateEvent();
    ASSERT_NE(event, WSA_INVALID_EVENT);
    ASSERT_EQ(CALL(WSAEventSelect(s, event, FD_CONNECT | FD_CLOSE)), 0);
    // WSAEventSelect makes the socket non-blocking, so connect reports WSAEWOULDBLOCK and
    // completion arrives as FD_CONNECT.
    EXPECT_EQ(CALL(connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEWOULDBLOCK);
    ASSERT_EQ(WSAWaitForMultipleEvents(1, &event, FALSE, 2000, FALSE), WSA_WAIT_EVENT_0);
    WSANETWORKEVENTS events;
    ASSERT_EQ(CALL(WSAEnumNetworkEvents(s, event, &events)), 0);
    EXPECT_EQ(events.lNetworkEvents, FD_CONNECT);
    EXPECT_EQ(events.iErrorCode[FD_CONNECT_BIT], 0);
    // The enumeration reset the event.
    EXPECT_EQ(WSAWaitForMultipleEvents(1, &event, FALSE, 0, FALSE), static_cast<DWORD>(WSA_WAIT_TIMEOUT));
    u_long blocking = 0;
    // While an event selection is active, switching back to blocking is refused with WSAEINVAL.
    EXPECT_EQ(CALL(ioctlsocket(s, FIONBIO, &blocking)), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAEINVAL);

    SOCKET server = own(accept(l, nullptr, nullptr));
    ASSERT_NE(server, INVALID_SOCKET);
    // The socket is already connected, so selecting FD_WRITE signals the event at once.
    ASSERT_EQ(WSAEventSelect(s, event, FD_WRITE), 0); // connected: can send at once
    ASSERT_EQ(WSAWaitForMultipleEvents(1, &event, FALSE, 2000, FALSE), WSA_WAIT_EVENT_0);
    ASSERT_EQ(WSAEnumNetworkEvents(s, event, &events), 0);
    EXPECT_EQ(events.lNetworkEvents, FD_WRITE);
    EXPECT_EQ(send(s, "3", 1, 0), 1);

    // The event is reset before re-selecting. The 100 ms wait then shows nothing is signalled
    // until the server sends.
    ASSERT_EQ(WSAResetEvent(event), TRUE);
    ASSERT_EQ(WSAEventSelect(s, event, FD_READ | FD_CLOSE), 0);
    EXPECT_EQ(WSAWaitForMultipleEvents(1, &event, FALSE, 100, FALSE), static_cast<DWORD>(WSA_WAIT_TIMEOUT));
    ASSERT_EQ(send(server, "answer", 6, 0), 6);
    ASSERT_EQ(WSAWaitForMultipleEvents(1, &event, FALSE, 2000, FALSE), WSA_WAIT_EVENT_0);
    ASSERT_EQ(WSAEnumNetworkEvents(s, event, &events), 0);
    // Masking is needed because FD_CLOSE may be reported together with FD_READ.
    EXPECT_EQ(events.lNetworkEvents & FD_READ, FD_READ);
    char buffer[16];
    EXPECT_EQ(recv(s, buffer, sizeof buffer, 0), 6);
    closesocket(server);
    ASSERT_EQ(WSAWaitForMultipleEvents(1, &event, FALSE, 2000, FALSE), WSA_WAIT_EVENT_0);
    ASSERT_EQ(WSAEnumNetworkEvents(s, event, &events), 0);
    EXPECT_EQ(events.lNetworkEvents & FD_CLOSE, FD_CLOSE);
    EXPECT_EQ(CALL(WSACloseEvent(event)), TRUE);
}

TEST_F(Sockets, EventSelectReportsARefusedConnect) {
    sockaddr_in address;
    SOCKET l = listener(address);
    closesocket(l);
    SOCKET s = own(socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    WSAEVENT event = WSACreateEvent();
    ASSERT_EQ(WSAEventSelect(s, event, FD_CONNECT | FD_CLOSE), 0);
    // The return value is not checked because completion is reported through the event. FD_CONNECT
    // carries WSAECONNREFUSED in its error slot.
    connect(s, reinterpret_cast<sockaddr*>(&address), sizeof address);
    ASSERT_EQ(WSAWaitForMultipleEvents(1, &event, FALSE, 5000, FALSE), WSA_WAIT_EVENT_0);
    WSANETWORKEVENTS events;
    ASSERT_EQ(WSAEnumNetworkEvents(s, event, &events), 0);
    EXPECT_EQ(events.lNetworkEvents & FD_CONNECT, FD_CONNECT);
    EXPECT_EQ(events.iErrorCode[FD_CONNECT_BIT], WSAECONNREFUSED);
    WSACloseEvent(event);
}

TEST_F(Sockets, DatagramWithEventSelect) {
    SOCKET receiver = own(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    sockaddr_in address = loopback(0);
    ASSERT_EQ(bind(receiver, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    int length = sizeof address;
    ASSERT_EQ(getsockname(receiver, reinterpret_cast<sockaddr*>(&address), &length), 0);
    SOCKET sender = own(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    WSAEVENT event = WSACreateEvent();
    ASSERT_EQ(WSAEventSelect(sender, event, FD_WRITE), 0);
    // The sender is not bound, so sendto binds it implicitly. recvfrom then fills from with that
    // address for the reply.
    EXPECT_EQ(CALL(sendto(sender, "KLO_BCAST", 9, 0, reinterpret_cast<sockaddr*>(&address), sizeof address)), 9);
    char buffer[512];
    sockaddr_in from{};
    int fromLength = sizeof from;
    const DWORD timeout = 2000;
    setsockopt(receiver, SOL_SOCKET, SO_RCVTIMEO, reinterpret_cast<const char*>(&timeout), sizeof timeout);
    ASSERT_EQ(recvfrom(receiver, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLength), 9);
    ASSERT_EQ(WSAResetEvent(event), TRUE);
    ASSERT_EQ(WSAEventSelect(sender, event, FD_READ | FD_CLOSE), 0);
    // A 50 ms quiet wait shows FD_READ is not signalled before the reply is sent.
    EXPECT_EQ(WSAWaitForMultipleEvents(1, &event, FALSE, 50, FALSE), static_cast<DWORD>(WSA_WAIT_TIMEOUT));
    ASSERT_EQ(sendto(receiver, "reply", 5, 0, reinterpret_cast<sockaddr*>(&from), fromLength), 5);
    ASSERT_EQ(WSAWaitForMultipleEvents(1, &event, FALSE, 2000, FALSE), WSA_WAIT_EVENT_0);
    WSANETWORKEVENTS events;
    ASSERT_EQ(WSAEnumNetworkEvents(sender, event, &events), 0);
    EXPECT_EQ(events.lNetworkEvents, FD_READ);
    EXPECT_EQ(recvfrom(sender, buffer, sizeof buffer, 0, nullptr, nullptr), 5);
    WSACloseEvent(event);
}

} // namespace
