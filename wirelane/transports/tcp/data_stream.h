// What arrives on the data connection: printer data, interleaved with the
// printer's status blocks and their extensions. The reading is kept apart
// from the socket so that it can be exercised on any byte sequence.
#pragma once

#include <cstdint>

// Seven bytes that begin a printer status block.
bool matchesStatusBlockHeader(const uint8_t* seven);
// Four bytes that are a short status.
bool matchesShortStatus(const uint8_t* four);
// Where the payload length stands in an extension that begins with these two
// identifier bytes; 0 for an identifier that carries no payload.
uint32_t extensionPayloadOffset(uint8_t first, uint8_t second);

// One receive of up to `count` bytes from the data connection.
class DataStreamSource {
  public:
    virtual ~DataStreamSource() = default;
    // The count received (fewer than asked when that is all that came), 0
    // when the printer closed the connection, -1 on an error or time-out.
    virtual int receive(uint8_t* buffer, uint32_t count) = 0;
};

enum class DataStreamStep {
    Data,          // `bytes` holds printer data or an extension payload (length may be 0)
    BlockConsumed, // a status block (and its extension) was taken; nothing to deliver
    OutOfStep,     // a block could not be taken whole: the stream lost its framing
    Failed,        // a receive failed or the printer closed the connection
};

struct DataStreamChunk {
    uint8_t* bytes = nullptr; // C heap, owned by the caller afterwards
    uint32_t length = 0;
    // The data came, but the receive after it failed: the connection is to be closed.
    bool closeConnection = false;
    // The status block taken in this step, when it was complete.
    uint8_t block[15] = {};
    uint32_t blockLength = 0;
};

// Takes the next chunk: up to 7 bytes; a status block with its extension
// when they match the header pattern, else printer data (7 + at most 193
// bytes). An extension's payload is bounded to the extension that carried it.
DataStreamStep readDataStream(DataStreamSource& source, DataStreamChunk& chunk);

// Largest chunk of printer data one step delivers.
constexpr uint32_t kDataChunkLimit = 200;
