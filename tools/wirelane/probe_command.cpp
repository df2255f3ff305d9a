// probe: asks a network printer over UDP 22222 who it is, as the library's
// network transport does once per handle. Shows whether anything answers at
// an address before a port is opened on it.
#include <winsock2.h>
#include <ws2tcpip.h>

#include "commands.h"
#include "exit_codes.h"

#include <cstring>
#include <string>

namespace {

constexpr uint16_t kProbePort = 22222;
constexpr int kRequestLength = 28;
constexpr int kReplyLimit = 512;
// Where the reply names the printer's model.
constexpr int kModelOffset = 36;
constexpr int kModelLength = 10;

class WinsockSession {
  public:
    WinsockSession() { started_ = WSAStartup(MAKEWORD(2, 2), &data_) == 0; }
    ~WinsockSession() {
        if (started_)
            WSACleanup();
    }
    WinsockSession(const WinsockSession&) = delete;
    WinsockSession& operator=(const WinsockSession&) = delete;
    bool started() const { return started_; }

  private:
    WSADATA data_{};
    bool started_ = false;
};

class UdpSocket {
  public:
    UdpSocket() : socket_(::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP)) {}
    ~UdpSocket() {
        if (socket_ != INVALID_SOCKET)
            closesocket(socket_);
    }
    UdpSocket(const UdpSocket&) = delete;
    UdpSocket& operator=(const UdpSocket&) = delete;
    SOCKET get() const { return socket_; }
    bool valid() const { return socket_ != INVALID_SOCKET; }

  private:
    SOCKET socket_;
};

void buildRequest(char (&request)[kRequestLength]) {
    std::memset(request, 0, sizeof request);
    std::memcpy(request, "KLO_BCAST", 9);
    std::memcpy(request + 16, "RQ1.0.0", 7);
    request[25] = 0x1C; // the request's length, 28
    request[26] = 0x64;
    request[27] = 0x31;
}

// The model name: printable characters up to the first zero.
std::string modelOf(const char* reply, int length) {
    std::string model;
    for (int i = kModelOffset; i < kModelOffset + kModelLength && i < length && reply[i] != 0; ++i)
        model += (reply[i] >= 0x20 && reply[i] < 0x7F) ? reply[i] : '?';
    return model;
}

} // namespace

int runProbe(Session& session) {
    const std::string& address = session.portName();
    sockaddr_in printer{};
    printer.sin_family = AF_INET;
    printer.sin_port = htons(kProbePort);
    if (inet_pton(AF_INET, address.c_str(), &printer.sin_addr) != 1)
        return session.failPlain("\"" + address + "\" is not a numeric IPv4 address", kExitUsage);

    WinsockSession winsock;
    if (!winsock.started())
        return session.fail("Windows Sockets 2.2 is not available", "WSAStartup", WSAGetLastError(), kExitFailure);
    UdpSocket socket;
    if (!socket.valid())
        return session.fail("cannot make a UDP socket", "socket", WSAGetLastError(), kExitFailure);
    char request[kRequestLength];
    buildRequest(request);
    if (sendto(socket.get(), request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&printer), sizeof printer) !=
        kRequestLength)
        return session.fail("cannot send the probe to " + address, "sendto", WSAGetLastError(), kExitFailure);

    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(socket.get(), &readable);
    const uint32_t timeoutMs = session.options().timeoutMs;
    timeval wait{};
    wait.tv_sec = static_cast<decltype(wait.tv_sec)>(timeoutMs / 1000);
    wait.tv_usec = static_cast<decltype(wait.tv_usec)>((timeoutMs % 1000) * 1000);
    const int ready = select(0, &readable, nullptr, nullptr, &wait);
    if (ready == SOCKET_ERROR)
        return session.fail("waiting for the probe's answer failed", "select", WSAGetLastError(), kExitFailure);
    char reply[kReplyLimit];
    int length = -1;
    if (ready == 1) {
        sockaddr_in from{};
        int fromLength = sizeof from;
        length = recvfrom(socket.get(), reply, sizeof reply, 0, reinterpret_cast<sockaddr*>(&from), &fromLength);
    }
    if (length < 0) {
        if (session.json()) {
            JsonObject object = session.result(true, kExitOffline);
            object.addBool("answered", false);
            session.emit(object);
        } else {
            session.say("No answer from " + address + " within " + std::to_string(timeoutMs) +
                        " ms: no network printer there, or it does not answer probes.");
        }
        return kExitOffline;
    }
    const std::string model = modelOf(reply, length);
    if (session.json()) {
        JsonObject object = session.result(true, kExitSuccess);
        object.addBool("answered", true).addNumber("length", length).addText("model", model);
        session.emit(object);
    } else {
        session.say(address + " answered the probe (" + std::to_string(length) + " bytes)" +
                    (model.empty() ? "." : ": model \"" + model + "\"."));
    }
    return kExitSuccess;
}
