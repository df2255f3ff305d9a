// The per-handle record of the network transport and the steps its
// operations share.
#pragma once

// Windows Sockets 2 before anything that includes <windows.h>.
#include <winsock2.h>

#include "../../port/port_handle.h"
#include "../../status/parsed_status.h"

#include <cstdint>

constexpr uint16_t kInBandStatusPort = 9100; // also the data port
constexpr uint16_t kStatusServicePort = 9101;
constexpr uint16_t kProbePort = 22222;

struct TcpContext {
    int32_t zeroSendBuffer;     // 1: the data socket's send buffer is set to 0
    int32_t keepNagle;          // 1: TCP_NODELAY is not set
    int32_t keepAlive;          // 1: keep-alive on the data socket
    sockaddr_in printerAddress; // AF_INET, port 9100, the printer's address
    SOCKET dataSocket;          // INVALID_SOCKET while there is no data connection
    uint32_t timeoutMs;         // every wait of the transport
    uint16_t statusPort;        // 9100 in-band, 9101 status service, 0 not decided yet
    uint32_t readPos;           // next undelivered byte in pending
    uint8_t* pending;           // C heap; received data not yet delivered
    uint32_t pendingLength;     // undelivered bytes in pending
    ParsedStatus lastStatus;    // the last status parsed; all zero before the first
    uint32_t connectionsBroken; // data connections ended by the printer or an error
    uint32_t blockBreaks;       // connectionsBroken when the last block began
};

inline TcpContext* tcpContextOf(PortHandle* handle) { return static_cast<TcpContext*>(handle->transportContext); }

// Reads the option letters and the status mode from the settings string.
void readTcpSettings(LPCWSTR settings, TcpContext& context);

// (Re)establishes the data connection; 1 on success, 0 on failure.
int tcpConnect(TcpContext* context);
// Reconnects when there is no data connection.
int tcpEnsureConnected(TcpContext* context);
// Closes the data connection, keeping the last error of the call that failed.
// It counts as broken: bytes sent on it may not have reached the printer.
void tcpCloseDataConnection(TcpContext* context);
// Closes it after a receive that only timed out: everything sent on it still
// reaches the printer.
void tcpCloseIdleDataConnection(TcpContext* context);

// One send on the data connection; a send error closes it. Returns the
// count sent, or -1.
int tcpSendOnce(TcpContext* context, const uint8_t* bytes, uint32_t count);

// The status-mode probe; afterwards statusPort is 9101.
void tcpProbeStatusMode(TcpContext* context);
// The status service's reply to one request, up to 256 bytes; the count, or
// -1 when there was no connection, the request did not go out or no reply came.
int tcpRequestStatusService(const TcpContext* context, uint8_t* reply, int capacity);

// Replaces lastStatus with a status block seen on the data connection.
void tcpRememberStatusBlock(TcpContext* context, const uint8_t* block, uint32_t length);
