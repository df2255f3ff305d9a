// Status: from the blocks the printer sends on the data connection (in-band)
// or from its status service.
#include "tcp_context.h"
#include "tcp_operations.h"

#include "data_stream.h"

#include "../../status/status_block.h"

#include <cstdlib>
#include <cstring>

namespace {

// Size of the buffer a status-service reply is read into.
constexpr int kStatusReplyLimit = 256;
// Most raw bytes kept from a service reply. It is also the size of each chunk dropped from the
// data connection in service mode.
constexpr uint32_t kRawLimit = 63;

// Polls with a zero time-out, so it never blocks. The result is true only when the one socket is
// readable, and `failed` is set only when select itself errors. Winsock ignores select's first
// argument.
bool readableNow(SOCKET socket, bool& failed) {
    fd_set set;
    FD_ZERO(&set);
    FD_SET(socket, &set);
    timeval noWait{};
    const int ready = select(0, &set, nullptr, nullptr, &noWait);
    failed = ready == SOCKET_ERROR;
    return ready == 1;
}

// A single recv must return exactly `count`. A short read, 0 from a closed peer, or SOCKET_ERROR
// all give false.
bool receiveExactly(SOCKET socket, uint8_t* buffer, uint32_t count) {
    return recv(socket, reinterpret_cast<char*>(buffer), static_cast<int>(count), 0) == static_cast<int>(count);
}

// A completion answer (1B 1D 03 x y z r 00) begins so.
bool beginsCompletionAnswer(const uint8_t* bytes) { return bytes[0] == 0x1B && bytes[1] == 0x1D && bytes[2] == 0x03; }

enum class InBandTake { Block, OtherAnswer, Failed };

// One status block from the data connection into the record. A completion
// answer that came after its block had ended (a poll answered twice) is
// taken whole and dropped. Failed when neither arrives whole (the caller
// closes the connection).
InBandTake takeInBandBlock(SOCKET socket, ParsedStatus* status) {
    // Seven bytes are enough to tell a completion answer from a status block, and to look up the
    // block's length from its first byte.
    if (!receiveExactly(socket, status->raw, 7))
        return InBandTake::Failed;
    status->rawLength = 7;
    // rawLength goes back to 0 so the record holds no block. The answer's eighth byte lands at
    // raw+7 and is ignored.
    if (beginsCompletionAnswer(status->raw)) {
        status->rawLength = 0;
        return receiveExactly(socket, status->raw + 7, 1) ? InBandTake::OtherAnswer : InBandTake::Failed;
    }
    // A length of 0 means no known block starts with this byte, and the whole take fails.
    const uint32_t length = statusBlockLength(status->raw[0]);
    if (length == 0)
        return InBandTake::Failed;
    // Only the bytes after the first seven are read here. For example, a length of 12 reads 5 more
    // and sets rawLength to 12.
    if (length > 7) {
        if (!receiveExactly(socket, status->raw + 7, length - 7))
            return InBandTake::Failed;
        status->rawLength = length;
    }
    // Bit 7 of the second byte announces an extension. A big-endian count follows (01 04 gives
    // 260), and that many bytes are read and freed unseen so the next block starts in the right
    // place.
    if ((status->raw[1] & 0x80) != 0) {
        uint8_t countBytes[2];
        if (!receiveExactly(socket, countBytes, 2))
            return InBandTake::Failed;
        const uint32_t extensionLength = (static_cast<uint32_t>(countBytes[0]) << 8) | countBytes[1];
        if (extensionLength > 0) {
            auto* extension = static_cast<uint8_t*>(std::malloc(extensionLength));
            const bool whole = extension != nullptr && receiveExactly(socket, extension, extensionLength);
            std::free(extension);
            if (!whole)
                return InBandTake::Failed;
        }
    }
    // Parsing waits until the whole block, extension included, has been taken off the socket.
    parseStatusBlock(*status);
    return InBandTake::Block;
}

// Sorts the service's reply by length. Seven or more bytes is a full block whose header must
// match; exactly 4 is a short status applied to the last full record. Anything else, or a header
// mismatch, returns 0 and leaves `status` untouched.
int askStatusService(TcpContext* context, ParsedStatus* status) {
    uint8_t reply[kStatusReplyLimit];
    const int count = tcpRequestStatusService(context, reply, sizeof reply);
    if (count >= 7) {
        if (!matchesStatusBlockHeader(reply))
            return 0;
        // For example, a 200-byte reply keeps its first 63 bytes.
        status->rawLength = static_cast<uint32_t>(count) < kRawLimit ? static_cast<uint32_t>(count) : kRawLimit;
        std::memcpy(status->raw, reply, status->rawLength);
        parseStatusBlock(*status);
        context->lastStatus = *status;
        return 1;
    }
    if (count == 4) {
        if (!matchesShortStatus(reply))
            return 0;
        ParsedStatus& last = context->lastStatus;
        // Bit 3 of byte 0 means offline and bit 5 means cover open. Either bit under mask 0x0C in
        // byte 2 means receipt paper empty. All other fields stay as the last full block left
        // them.
        last.offline = (reply[0] >> 3) & 1u;
        last.coverOpen = (reply[0] >> 5) & 1u;
        last.receiptPaperEmpty = (reply[2] & 0x0C) != 0 ? 1 : 0;
        *status = last;
        return 1;
    }
    return 0;
}

} // namespace

// First drains everything already waiting on the data connection, then answers. A failed read, a
// closed peer or a select error closes the connection and returns 0. In in-band mode the answer is
// the last block seen, which may come from an earlier call. With port 0, in-band blocks are taken
// and the service is still asked.
int tcpGetParsedStatus(PortHandle* handle, ParsedStatus* status) {
    TcpContext* context = tcpContextOf(handle);
    if (!tcpEnsureConnected(context))
        return 0;
    bool failed = false;
    while (readableNow(context->dataSocket, failed)) {
        if (context->statusPort == kStatusServicePort) {
            // Nothing on the data connection is status in this mode.
            uint8_t dropped[kRawLimit];
            if (recv(context->dataSocket, reinterpret_cast<char*>(dropped), sizeof dropped, 0) <= 0) {
                tcpCloseDataConnection(context);
                return 0;
            }
            continue;
        }
        switch (takeInBandBlock(context->dataSocket, status)) {
        case InBandTake::Block:
            context->lastStatus = *status;
            break;
        case InBandTake::OtherAnswer:
            break;
        case InBandTake::Failed:
            tcpCloseDataConnection(context);
            return 0;
        }
    }
    if (failed) {
        tcpCloseDataConnection(context);
        return 0;
    }
    if (context->statusPort == kInBandStatusPort) {
        *status = context->lastStatus;
        return 1;
    }
    return askStatusService(context, status);
}

int tcpGetOnlineStatus(PortHandle* handle, uint32_t* online) {
    // Zeroed because in-band takes write straight into it. Only `offline` decides the answer: 0
    // means online.
    ParsedStatus scratch;
    std::memset(&scratch, 0, sizeof scratch);
    if (!tcpGetParsedStatus(handle, &scratch))
        return 0;
    *online = scratch.offline == 0 ? 1 : 0;
    return 1;
}
