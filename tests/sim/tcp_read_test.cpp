// Reads: printer data, status blocks taken out of the stream, extension
// payloads, and what happens when the stream breaks off.
#include "network_printer.h"

#include <string>

namespace {

using printersim::StatusMode;

// The printer's answers come as raw bytes (injected), so every framing can be shown.
class StreamRead : public NetworkPrinterTest {
  protected:
    // Starts the printer, opens the port and waits until the server has accepted the data
    // connection, so bytes injected afterwards reach this handle; failures are only recorded, so
    // the returned handle may be null.
    WirelanePort connected(const std::u16string& settings, StatusMode mode = StatusMode::StatusPort,
                           uint32_t timeoutMs = 1000) {
        startPrinter(mode);
        WirelanePort port = open(settings, timeoutMs);
        EXPECT_NE(port, nullptr);
        EXPECT_TRUE(eventually([&] { return server().dataConnected(); }));
        return port;
    }
    // The buffer is one byte longer than asked and filled with 0xEE, and the count starts at
    // 0xFFFFFFFF, so an unset count or a byte written at the count shows: with wanted 64 and count
    // 3, buffer[3] must still hold 0xEE.
    Bytes read(WirelanePort port, uint32_t wanted = 64, int expectedResult = 1) {
        Bytes buffer(wanted + 1, 0xEE);
        uint32_t count = 0xFFFFFFFF;
        EXPECT_EQ(ReadPort(port, buffer.data(), wanted, &count), expectedResult);
        if (count > wanted) {
            ADD_FAILURE() << "count " << count;
            return {};
        }
        EXPECT_EQ(buffer[count], 0xEE) << "written past the count";
        buffer.resize(count);
        return buffer;
    }
    // The connection was closed by the library and comes back on the next call.
    void expectReconnect(WirelanePort port, const std::string& line) {
        // Waiting for the server to see the close first makes the write below open a new
        // connection rather than reuse the old one.
        ASSERT_TRUE(eventually([&] { return !server().dataConnected(); }));
        writeAll(port, line + "\n");
        EXPECT_TRUE(printed(line));
    }
};

// Byte 1 is 0x80 when an extension count follows the block and 0 otherwise; every byte after byte
// 2 is zero, and the count itself is not added.
Bytes statusBlock(uint8_t header, bool extension, size_t length) {
    Bytes block(length, 0);
    block[0] = header;
    block[1] = extension ? 0x80 : 0x00;
    block[2] = 0x20; // cover open
    return block;
}

// A status block whose extension starts with `id`, the payload length at
// offset `d` and `payload` after it.
Bytes withExtension(const std::string& id, size_t d, uint16_t statedLength, const Bytes& payload) {
    // The id is padded with '0' up to offset d, then the stated length follows big-endian: id
    // "14", d 5, stated 500, payload "abc" gives "14000", 0x01, 0xF4, "abc", ten bytes, behind a
    // nine-byte 0x23 block and the count 0x00 0x0A.
    Bytes extension(id.begin(), id.end());
    extension.resize(d, '0');
    extension.push_back(static_cast<uint8_t>(statedLength >> 8));
    extension.push_back(static_cast<uint8_t>(statedLength));
    extension.insert(extension.end(), payload.begin(), payload.end());
    Bytes stream = statusBlock(0x23, true, 9);
    stream.push_back(static_cast<uint8_t>(extension.size() >> 8));
    stream.push_back(static_cast<uint8_t>(extension.size()));
    stream.insert(stream.end(), extension.begin(), extension.end());
    return stream;
}

// A read of zero bytes fails, sets the count to 0 and leaves the buffer as it was.
TEST_F(StreamRead, ReadingNothingFails) {
    WirelanePort port = connected(u"9101");
    uint8_t buffer[4] = {7, 7, 7, 7};
    uint32_t count = 5;
    EXPECT_EQ(ReadPort(port, buffer, 0, &count), 0);
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(buffer[0], 7);
}

// d is the offset of the two-byte payload length inside the extension.
struct IdentifierCase {
    std::string id;
    size_t d; // 0: not in the table, the extension is dropped
};

class ExtensionIdentifier : public StreamRead, public testing::WithParamInterface<IdentifierCase> {};

TEST_P(ExtensionIdentifier, DeliversThePayloadOfKnownIdentifiersOnly) {
    const IdentifierCase& c = GetParam();
    WirelanePort port = connected(u"9101");
    const Bytes payload = {'p', 'a', 'y', 0x1B, 0x00};
    // Unknown ids still get the length at offset 4, so the stream stays well framed and only the
    // missing payload tells them apart; the payload holds 0x1B and 0x00 and must arrive byte for
    // byte.
    Bytes stream = withExtension(c.id, c.d != 0 ? c.d : 4, static_cast<uint16_t>(payload.size()), payload);
    stream.insert(stream.end(), {'E', 'N', 'D'});
    model().injectGarbage(stream);
    if (c.d != 0) {
        EXPECT_EQ(read(port), payload) << "stream " << hex(stream);
    }
    // Known or not, the extension is used up exactly, so "END" comes in a read of its own.
    EXPECT_EQ(read(port), bytesOf("END")) << "stream " << hex(stream);
}

// Ids are matched case-sensitively: "A0" is known, "a0" is not.
INSTANTIATE_TEST_SUITE_P(
    Table, ExtensionIdentifier,
    testing::Values(IdentifierCase{"01", 4}, IdentifierCase{"02", 4}, IdentifierCase{"11", 4}, IdentifierCase{"16", 4},
                    IdentifierCase{"19", 4}, IdentifierCase{"14", 5}, IdentifierCase{"10", 6}, IdentifierCase{"12", 6},
                    IdentifierCase{"13", 6}, IdentifierCase{"15", 6}, IdentifierCase{"17", 6}, IdentifierCase{"18", 6},
                    IdentifierCase{"21", 6}, IdentifierCase{"22", 6}, IdentifierCase{"50", 4}, IdentifierCase{"51", 6},
                    IdentifierCase{"61", 6}, IdentifierCase{"62", 6}, IdentifierCase{"A0", 6}, IdentifierCase{"00", 0},
                    IdentifierCase{"03", 0}, IdentifierCase{"1A", 0}, IdentifierCase{"23", 0}, IdentifierCase{"52", 0},
                    IdentifierCase{"60", 0}, IdentifierCase{"a0", 0}, IdentifierCase{"A1", 0}, IdentifierCase{"99", 0}),
    [](const testing::TestParamInfo<IdentifierCase>& info) { return "Id" + info.param.id; });

TEST_F(StreamRead, PayloadIsBoundedToItsExtension) {
    WirelanePort port = connected(u"9101");
    // States 500 bytes, carries 3; the bytes after the extension are data.
    Bytes stream = withExtension("14", 5, 500, bytesOf("abc"));
    stream.insert(stream.end(), {'E', 'N', 'D'});
    model().injectGarbage(stream);
    EXPECT_EQ(read(port), bytesOf("abc"));
    EXPECT_EQ(read(port), bytesOf("END"));
    // A length field that does not fit in the extension: nothing delivered from it.
    Bytes cut = statusBlock(0x23, true, 9);
    // The count says 6 bytes, "14000" and one zero, so the length field at offset 5 has only one
    // of its two bytes.
    cut.insert(cut.end(), {0x00, 0x06, '1', '4', '0', '0', '0', 0x00});
    cut.insert(cut.end(), {'N', 'E', 'X', 'T'});
    model().injectGarbage(cut);
    EXPECT_EQ(read(port), bytesOf("NEXT"));
}

// The three ids cover payload offsets 4, 5 and 6 from the table; each round starts its own in-band
// printer whose server wraps its reply in an extension with that id.
TEST_F(StreamRead, PrintersimWrappedRepliesArriveAsData) {
    for (const char* id : {"14", "01", "A0"}) {
        startPrinter(StatusMode::InBand);
        server().setWrapIdentifier(std::string(id));
        WirelanePort port = open(u"9100");
        ASSERT_NE(port, nullptr);
        writeAll(port, "\x10\x04\x01"); // real-time status: one byte back, wrapped
        EXPECT_EQ(read(port), Bytes{0x12}) << id;
        close(port);
    }
}

TEST_F(StreamRead, StatusBlocksAreTakenOutOfTheData) {
    WirelanePort port = connected(u"9101");
    Bytes stream = bytesOf("ab");
    model().injectGarbage(stream);
    EXPECT_EQ(read(port), bytesOf("ab"));
    // Blocks of every length, each with its extension count (empty, or an
    // extension without payload), then data.
    Bytes blocks;
    for (uint8_t header : {0x0F, 0x21, 0x23, 0x25, 0x27, 0x29, 0x2B, 0x2D, 0x2F}) {
        // 0x0F is a seven-byte block; otherwise the length is 8 plus bits 1 to 3 of the header:
        // 0x21 gives 8, 0x23 gives 9, 0x2F gives 15.
        const size_t length = header == 0x0F ? 7 : 8 + ((header >> 1) & 7);
        Bytes block = statusBlock(header, true, length);
        blocks.insert(blocks.end(), block.begin(), block.end());
        // Only the 0x25 block carries a nonempty extension, three bytes too short for any length
        // field; it is dropped with its block.
        if (header == 0x25)
            blocks.insert(blocks.end(), {0x00, 0x03, 'Z', 'Z', 0x01});
        else
            blocks.insert(blocks.end(), {0x00, 0x00});
    }
    // The four data bytes after the blocks must be all that the read delivers.
    blocks.insert(blocks.end(), {'d', 'a', 't', 'a'});
    model().injectGarbage(blocks);
    EXPECT_EQ(read(port), bytesOf("data")) << hex(blocks);
}

TEST_F(StreamRead, AChunkIsDeliveredOverSeveralReads) {
    WirelanePort port = connected(u"9101");
    std::string text(300, 'x');
    for (size_t i = 0; i < text.size(); ++i)
        text[i] = static_cast<char>('a' + i % 26);
    model().injectGarbage(bytesOf(text));
    Bytes got;
    // Five bytes come from the first 200-byte chunk, so the next read, though it has room for
    // 1000, gets only the other 195; the loop then gathers the last 100 and fails on an empty
    // read.
    got = read(port, 5);
    EXPECT_EQ(got, bytesOf(text.substr(0, 5)));
    // One read delivers from one chunk of at most 200 bytes.
    Bytes rest = read(port, 1000);
    EXPECT_EQ(rest, bytesOf(text.substr(5, 195)));
    got.insert(got.end(), rest.begin(), rest.end());
    while (got.size() < text.size()) {
        Bytes more = read(port, 1000);
        ASSERT_FALSE(more.empty());
        got.insert(got.end(), more.begin(), more.end());
    }
    EXPECT_EQ(got, bytesOf(text));
}

TEST_F(StreamRead, SevenBytesThenSilenceAreDeliveredAndTheConnectionRenewed) {
    // The 300 ms time-out ends the wait after the seven bytes; they still arrive as data, and the
    // connection is then closed and made again.
    WirelanePort port = connected(u"9101", StatusMode::StatusPort, 300);
    model().injectGarbage(bytesOf("ABCDEFG"));
    EXPECT_EQ(read(port), bytesOf("ABCDEFG"));
    expectReconnect(port, "renewed");
}

TEST_F(StreamRead, ABlockOfUnknownLengthEndsTheReadAndRenewsTheConnection) {
    WirelanePort port = connected(u"9101");
    // Matches the header pattern; 0x01 gives no length.
    model().injectGarbage(Bytes{0x01, 0x80, 0, 0, 0, 0, 0, 'l', 'o', 's', 't'});
    EXPECT_EQ(read(port), Bytes{});
    expectReconnect(port, "in step");
    model().injectGarbage(bytesOf("fresh"));
    EXPECT_EQ(read(port), bytesOf("fresh"));
}

// Each cut stops inside the framing: a 0x2F block announcing 15 bytes with 9 sent, a nine-byte
// block with one byte of its count, and a count of 9 followed by only "14".
TEST_F(StreamRead, ABlockCutShortEndsTheReadAndRenewsTheConnection) {
    struct Cut {
        const char* name;
        Bytes stream;
    } cuts[] = {
        {"block", Bytes{0x2F, 0x80, 0, 0, 0, 0, 0, 2, 4}},    // 15 announced, 9 come
        {"count", Bytes{0x23, 0x80, 0, 0, 0, 0, 0, 0, 0, 0}}, // one byte of the count
        {"extension", Bytes{0x23, 0x80, 0, 0, 0, 0, 0, 0, 0, 0, 9, '1', '4'}},
    };
    for (const Cut& cut : cuts) {
        // Each cut gets its own printer and a 300 ms time-out, so the wait for the missing bytes
        // ends soon.
        WirelanePort port = connected(u"9101", StatusMode::StatusPort, 300);
        model().injectGarbage(cut.stream);
        EXPECT_EQ(read(port), Bytes{}) << cut.name;
        expectReconnect(port, cut.name);
        close(port);
    }
}

// The read after the drop returns 0, and the next write connects again on the same handle.
TEST_F(StreamRead, ThePrinterClosingFailsTheRead) {
    WirelanePort port = connected(u"9101");
    model().requestDrop();
    read(port, 64, 0);
    writeAll(port, "back\n");
    EXPECT_TRUE(printed("back"));
}

} // namespace
