// Open and close of a network port. Each open starts Windows Sockets once
// and each close (or failed open) stops it once.
#include "tcp_context.h"
#include "tcp_operations.h"

#include "../../port/port_names.h"

#include <ws2tcpip.h>

#include <cstdlib>

namespace {

// Longest address text worth reading; anything longer is no IPv4 address.
constexpr int kAddressTextLimit = 64;

// The name as narrow text: every character must be U+0000..U+00FF.
bool toNarrow(LPCWSTR text, char (&narrow)[kAddressTextLimit]) {
    int i = 0;
    for (; text[i] != 0; ++i) {
        if (i + 1 >= kAddressTextLimit || text[i] > 0xFF)
            return false;
        narrow[i] = static_cast<char>(text[i]);
    }
    narrow[i] = 0;
    return true;
}

void stopSockets() {
    const int error = WSAGetLastError();
    WSACleanup();
    WSASetLastError(error);
}

} // namespace

PortHandle* tcpOpen(LPCWSTR portName, LPCWSTR settings, PortHandle* handle, DWORD timeoutMs) {
    const PortNameMatch match = matchPortName(portName);
    if (match.rule->portType == PortTypeTcp)
        portName = match.afterPrefix;
    WSADATA data;
    if (WSAStartup(MAKEWORD(2, 2), &data) != 0)
        return nullptr;
    if (data.wVersion != MAKEWORD(2, 2)) {
        stopSockets();
        return nullptr;
    }
    char address[kAddressTextLimit];
    in_addr printer{};
    // Numeric addresses only: no name is ever looked up.
    if (!toNarrow(portName, address) || inet_pton(AF_INET, address, &printer) != 1) {
        stopSockets();
        return nullptr;
    }
    auto* context = static_cast<TcpContext*>(std::calloc(1, sizeof(TcpContext)));
    if (context == nullptr) {
        stopSockets();
        return nullptr;
    }
    context->printerAddress.sin_family = AF_INET;
    context->printerAddress.sin_port = htons(kInBandStatusPort);
    context->printerAddress.sin_addr = printer;
    context->dataSocket = INVALID_SOCKET;
    context->timeoutMs = timeoutMs;
    readTcpSettings(settings, *context);
    if (!tcpConnect(context)) {
        std::free(context);
        stopSockets();
        return nullptr;
    }
    handle->transportContext = context;
    return handle;
}

int tcpClose(PortHandle* handle) {
    TcpContext* context = tcpContextOf(handle);
    if (context->dataSocket != INVALID_SOCKET) {
        // An orderly end: the printer sees the end of the data, and what it
        // still sends is read away before the socket goes.
        shutdown(context->dataSocket, SD_SEND);
        char drain[100];
        while (recv(context->dataSocket, drain, sizeof drain, 0) > 0) {
        }
        shutdown(context->dataSocket, SD_RECEIVE);
        closesocket(context->dataSocket);
    }
    std::free(context->pending);
    std::free(context);
    handle->transportContext = nullptr;
    WSACleanup();
    return 1;
}
