// Writes in pieces, and reads that take the printer's status blocks out of
// the data stream.
#include "tcp_context.h"
#include "tcp_operations.h"

#include "data_stream.h"

#include "../../status/status_block.h"

#include <cstdlib>
#include <cstring>

namespace {

// A 10000-byte write goes out as pieces of 4096, 4096 and 1808 bytes.
constexpr uint32_t kWritePiece = 4096;

class SocketSource : public DataStreamSource {
  public:
    explicit SocketSource(SOCKET socket) : socket_(socket) {}
    int receive(uint8_t* buffer, uint32_t count) override {
        const int got = recv(socket_, reinterpret_cast<char*>(buffer), static_cast<int>(count), 0);
        // A time-out is kept apart from other errors so tcpRead can close the connection as idle
        // rather than broken.
        timedOut_ = got == SOCKET_ERROR && WSAGetLastError() == WSAETIMEDOUT;
        return got == SOCKET_ERROR ? -1 : got;
    }
    // Whether the last receive failed only because nothing came in time.
    bool timedOut() const { return timedOut_; }

  private:
    SOCKET socket_;
    bool timedOut_ = false;
};

// readPos is reset as well, so the next chunk is read from its start.
void dropPending(TcpContext* context) {
    std::free(context->pending);
    context->pending = nullptr;
    context->pendingLength = 0;
    context->readPos = 0;
}

} // namespace

void tcpRememberStatusBlock(TcpContext* context, const uint8_t* block, uint32_t length) {
    ParsedStatus status;
    // The record is zeroed first so no field left unset by the copy or the parse holds stale
    // bytes.
    std::memset(&status, 0, sizeof status);
    std::memcpy(status.raw, block, length);
    status.rawLength = length;
    parseStatusBlock(status);
    context->lastStatus = status;
}

int tcpWrite(PortHandle* handle, const void* bytes, uint32_t count, uint32_t* bytesWritten) {
    TcpContext* context = tcpContextOf(handle);
    *bytesWritten = 0;
    if (!tcpEnsureConnected(context))
        return 0;
    const auto* data = static_cast<const uint8_t*>(bytes);
    uint32_t sent = 0;
    while (sent < count) {
        const uint32_t piece = count - sent < kWritePiece ? count - sent : kWritePiece;
        const int result = tcpSendOnce(context, data + sent, piece);
        // The failed send has already closed the connection; bytes sent in earlier pieces are
        // reported as 0.
        if (result < 0) {
            *bytesWritten = 0;
            return 0;
        }
        if (result == 0)
            break; // nothing more went out: the caller writes the rest later
        sent += static_cast<uint32_t>(result);
        *bytesWritten = sent;
    }
    return 1;
}

int tcpRead(PortHandle* handle, void* buffer, uint32_t bytesWanted, uint32_t* bytesRead) {
    TcpContext* context = tcpContextOf(handle);
    *bytesRead = 0;
    if (!tcpEnsureConnected(context))
        return 0;
    // A connect may still happen before a zero-byte request returns 0.
    if (bytesWanted == 0)
        return 0;
    // Status blocks and empty payloads deliver nothing, so the loop takes another step;
    // dropPending frees the last chunk's buffer.
    while (context->pendingLength == 0) {
        dropPending(context);
        SocketSource source(context->dataSocket);
        DataStreamChunk chunk;
        const DataStreamStep step = readDataStream(source, chunk);
        // A block that arrived whole is remembered even when its extension then fails.
        if (chunk.blockLength != 0)
            tcpRememberStatusBlock(context, chunk.block, chunk.blockLength);
        switch (step) {
        case DataStreamStep::Failed:
            // A time-out is an idle close and does not count as a break within a checked block.
            if (source.timedOut())
                tcpCloseIdleDataConnection(context);
            else
                tcpCloseDataConnection(context);
            return 0;
        case DataStreamStep::OutOfStep:
            // The rest of that block is still on its way and cannot be told
            // from data: a new connection starts the stream afresh.
            tcpCloseDataConnection(context);
            // This returns success with nothing read; the next call reconnects.
            return 1;
        case DataStreamStep::BlockConsumed:
            break;
        case DataStreamStep::Data:
            context->pending = chunk.bytes;
            context->pendingLength = chunk.length;
            // The data in hand is still delivered, and the next read reconnects.
            if (chunk.closeConnection)
                tcpCloseDataConnection(context);
            break;
        }
    }
    // With 57 bytes pending and 20 wanted, 20 are copied, readPos becomes 20 and 37 stay pending.
    const uint32_t count = context->pendingLength < bytesWanted ? context->pendingLength : bytesWanted;
    std::memcpy(buffer, context->pending + context->readPos, count);
    context->readPos += count;
    context->pendingLength -= count;
    *bytesRead = count;
    if (context->pendingLength == 0)
        dropPending(context);
    return 1;
}
