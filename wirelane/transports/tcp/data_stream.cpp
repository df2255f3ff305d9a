/*
 * Splits what arrives on the data connection into printer data and status blocks, pulling bytes
 * through a DataStreamSource one receive at a time. readDataStream takes up to seven bytes. When
 * all seven match the status-block header pattern, consumeStatusBlock reads the rest of the block
 * by its length. If the header flags an extension, it then reads a two-byte count and the
 * extension, and hands back only the payload. Otherwise the bytes, plus one further receive,
 * become a chunk of printer data.
 */
#include "data_stream.h"

#include "../../status/status_block.h"

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t kHeaderLength = 7;

// Consumes a status block whose first seven bytes are `head`.
DataStreamStep consumeStatusBlock(DataStreamSource& source, const uint8_t* head, DataStreamChunk& chunk) {
    // The block's total length is taken from its first byte; 0 means that byte gives no known
    // length.
    const uint32_t length = statusBlockLength(head[0]);
    if (length == 0)
        return DataStreamStep::OutOfStep; // a header of unknown length cannot be skipped
    // Both this buffer and chunk.block hold 15 bytes, so a length above 15 would overrun them.
    uint8_t block[15];
    std::memcpy(block, head, kHeaderLength);
    if (length > kHeaderLength) {
        const int got = source.receive(block + kHeaderLength, length - kHeaderLength);
        if (got < 0)
            return DataStreamStep::Failed;
        if (static_cast<uint32_t>(got) < length - kHeaderLength)
            return DataStreamStep::OutOfStep;
    }
    std::memcpy(chunk.block, block, length);
    chunk.blockLength = length;
    // Bit 7 of the second header byte says an extension follows the block.
    if ((head[1] & 0x80) == 0)
        return DataStreamStep::BlockConsumed;

    uint8_t countBytes[2];
    const int gotCount = source.receive(countBytes, 2);
    if (gotCount < 0)
        return DataStreamStep::Failed;
    if (gotCount < 2)
        return DataStreamStep::OutOfStep;
    // The count is big-endian: bytes 0x01 0x2C give 300.
    const uint32_t extensionLength = (static_cast<uint32_t>(countBytes[0]) << 8) | countBytes[1];
    if (extensionLength == 0)
        return DataStreamStep::BlockConsumed;

    auto* extension = static_cast<uint8_t*>(std::malloc(extensionLength));
    if (extension == nullptr)
        return DataStreamStep::Failed;
    const int got = source.receive(extension, extensionLength);
    if (got < 0 || static_cast<uint32_t>(got) < extensionLength) {
        std::free(extension);
        return got < 0 ? DataStreamStep::Failed : DataStreamStep::OutOfStep;
    }
    // The offset needs both identifier bytes. For "14" it is 5, so the payload length is
    // extension[5..6] and the payload starts at index 7.
    const uint32_t offset = extensionLength >= 2 ? extensionPayloadOffset(extension[0], extension[1]) : 0;
    if (offset == 0 || extensionLength < offset + 2) {
        // No payload, or its length does not lie inside the extension: dropped.
        std::free(extension);
        return DataStreamStep::BlockConsumed;
    }
    uint32_t payloadLength = (static_cast<uint32_t>(extension[offset]) << 8) | extension[offset + 1];
    const uint32_t available = extensionLength - (offset + 2);
    // For example, a 10-byte extension with offset 4 leaves 4 bytes available, so a stated length
    // of 9 is cut to 4.
    if (payloadLength > available)
        payloadLength = available; // never past what arrived
    // The payload is moved to the buffer's start so chunk.bytes stays the pointer malloc returned
    // and can be freed.
    std::memmove(extension, extension + offset + 2, payloadLength);
    chunk.bytes = extension;
    chunk.length = payloadLength;
    return DataStreamStep::Data;
}

} // namespace

bool matchesStatusBlockHeader(const uint8_t* seven) {
    // Byte 0 needs bit 0 set and bit 4 clear. Byte 1 needs bit 7 set and bits 0 and 4 clear. Bytes
    // 2 to 6 need bits 0, 4 and 7 clear.
    if ((seven[0] & 0x11) != 0x01 || (seven[1] & 0x91) != 0x80)
        return false;
    for (int i = 2; i < 7; ++i)
        if ((seven[i] & 0x91) != 0)
            return false;
    return true;
}

bool matchesShortStatus(const uint8_t* four) {
    return (four[0] & 0x90) == 0x10 && (four[1] & 0x90) == 0 && (four[2] & 0x90) == 0 && (four[3] & 0x90) == 0;
}

// Any identifier pair not listed here gives 0, and its extension is dropped.
uint32_t extensionPayloadOffset(uint8_t first, uint8_t second) {
    switch (first) {
    case '0':
        return second == '1' || second == '2' ? 4 : 0;
    case '1':
        switch (second) {
        case '1':
        case '6':
        case '9':
            return 4;
        case '4':
            return 5;
        case '0':
        case '2':
        case '3':
        case '5':
        case '7':
        case '8':
            return 6;
        default:
            return 0;
        }
    case '2':
        return second == '1' || second == '2' ? 6 : 0;
    case '5':
        return second == '0' ? 4 : second == '1' ? 6 : 0;
    case '6':
        return second == '1' || second == '2' ? 6 : 0;
    case 'A':
        return second == '0' ? 6 : 0;
    default:
        return 0;
    }
}

DataStreamStep readDataStream(DataStreamSource& source, DataStreamChunk& chunk) {
    // The chunk is reset so that nothing from the previous step survives into this one.
    chunk = DataStreamChunk{};
    uint8_t head[kHeaderLength];
    const int got = source.receive(head, kHeaderLength);
    // 0 (the printer closed) and -1 both fail; a short receive of 1 to 6 bytes is delivered as
    // data.
    if (got <= 0)
        return DataStreamStep::Failed;
    if (static_cast<uint32_t>(got) == kHeaderLength && matchesStatusBlockHeader(head))
        return consumeStatusBlock(source, head, chunk);

    auto* bytes = static_cast<uint8_t*>(std::malloc(kDataChunkLimit));
    if (bytes == nullptr)
        return DataStreamStep::Failed;
    std::memcpy(bytes, head, static_cast<uint32_t>(got));
    uint32_t length = static_cast<uint32_t>(got);
    // Only a full first receive of seven bytes gets a second one: 7 then 50 bytes give a 57-byte
    // chunk, while 3 bytes stay a 3-byte chunk.
    if (length == kHeaderLength) {
        const int more = source.receive(bytes + kHeaderLength, kDataChunkLimit - kHeaderLength);
        if (more < 0)
            chunk.closeConnection = true; // the seven bytes are still delivered
        else
            length += static_cast<uint32_t>(more);
    }
    chunk.bytes = bytes;
    chunk.length = length;
    return DataStreamStep::Data;
}
