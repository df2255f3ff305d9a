// The two side channels of a network printer: the one-time status-mode probe
// (UDP) and the status service (a TCP connection per request).
#include "tcp_context.h"

#include "../../port/unique_socket.h"

#include <cstring>

namespace {

constexpr int kProbeRequestLength = 28;
constexpr int kProbeReplyLimit = 512;

void buildProbeRequest(uint8_t (&request)[kProbeRequestLength]) {
    std::memset(request, 0, sizeof request);
    std::memcpy(request, "KLO_BCAST", 9);
    std::memcpy(request + 16, "RQ1.0.0", 7);
    request[24] = 0x00;
    request[25] = 0x1C; // the request's length, 28
    request[26] = 0x64;
    request[27] = 0x31;
}

sockaddr_in printerPort(const TcpContext& context, uint16_t port) {
    sockaddr_in address = context.printerAddress;
    address.sin_port = htons(port);
    return address;
}

// Waits for the selected events and takes the record of what occurred.
bool waitEvents(SOCKET socket, WSAEVENT event, uint32_t timeoutMs, WSANETWORKEVENTS& events) {
    if (WSAWaitForMultipleEvents(1, &event, FALSE, timeoutMs, FALSE) != WSA_WAIT_EVENT_0)
        return false;
    return WSAEnumNetworkEvents(socket, event, &events) == 0;
}

} // namespace

void tcpProbeStatusMode(TcpContext* context) {
    // The reply (model name and all) does not change the outcome: a printer
    // that is asked is served through its status service from then on.
    UniqueSocket socket(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    UniqueWsaEvent event(WSACreateEvent());
    if (socket.valid() && event.valid() && WSAEventSelect(socket.get(), event.get(), FD_WRITE) == 0) {
        uint8_t request[kProbeRequestLength];
        buildProbeRequest(request);
        const sockaddr_in to = printerPort(*context, kProbePort);
        const int sent = sendto(socket.get(), reinterpret_cast<const char*>(request), sizeof request, 0,
                                reinterpret_cast<const sockaddr*>(&to), sizeof to);
        WSANETWORKEVENTS events{};
        if (sent == kProbeRequestLength && WSAResetEvent(event.get()) &&
            WSAEventSelect(socket.get(), event.get(), FD_READ | FD_CLOSE) == 0 &&
            waitEvents(socket.get(), event.get(), context->timeoutMs, events) &&
            (events.lNetworkEvents & FD_READ) != 0) {
            char reply[kProbeReplyLimit];
            sockaddr_in from{};
            int fromLength = sizeof from;
            recvfrom(socket.get(), reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
        }
    }
    context->statusPort = kStatusServicePort;
}

int tcpRequestStatusService(const TcpContext* context, uint8_t* reply, int capacity) {
    UniqueSocket socket(::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP));
    UniqueWsaEvent event(WSACreateEvent());
    if (!socket.valid() || !event.valid() || WSAEventSelect(socket.get(), event.get(), FD_CONNECT | FD_CLOSE) != 0)
        return -1;
    const sockaddr_in to = printerPort(*context, kStatusServicePort);
    if (connect(socket.get(), reinterpret_cast<const sockaddr*>(&to), sizeof to) != 0 &&
        WSAGetLastError() != WSAEWOULDBLOCK)
        return -1;
    WSANETWORKEVENTS events{};
    if (!waitEvents(socket.get(), event.get(), context->timeoutMs, events) ||
        (events.lNetworkEvents & FD_CONNECT) == 0 || (events.lNetworkEvents & FD_CLOSE) != 0 ||
        events.iErrorCode[FD_CONNECT_BIT] != 0)
        return -1;

    const char request = '3';
    if (WSAEventSelect(socket.get(), event.get(), FD_WRITE) != 0 || send(socket.get(), &request, 1, 0) != 1)
        return -1;
    // The write event of the step before would end the next wait at once.
    if (!WSAResetEvent(event.get()) || WSAEventSelect(socket.get(), event.get(), FD_READ | FD_CLOSE) != 0)
        return -1;
    if (!waitEvents(socket.get(), event.get(), context->timeoutMs, events) || (events.lNetworkEvents & FD_READ) == 0)
        return -1;
    const int received = recv(socket.get(), reinterpret_cast<char*>(reply), capacity, 0);
    return received > 0 ? received : -1;
}
