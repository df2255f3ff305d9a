/*
 * Checks the decoders that turn printer status bytes into a ParsedStatus: the block length by
 * header byte, the fields of a status block, four-byte automatic status back groups, single
 * real-time replies, and the copy into older record versions. Several tests walk ParsedStatus as
 * consecutive uint32_t flags from coverOpen up to etbAvailable, so they depend on that layout.
 * Records start zero-filled because the block parser reads bytes past a short block from the
 * record. The version copy is judged byte by byte against a prefilled buffer.
 */
#include "status/automatic_status_back.h"
#include "status/realtime_status.h"
#include "status/status_block.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

// memset clears every byte, padding and raw included, so byte comparisons and reads past a short
// block see zeros.
ParsedStatus zeroStatus() {
    ParsedStatus status;
    std::memset(&status, 0, sizeof status);
    return status;
}

// The block must fit in status.raw; rawLength tells the parser how many bytes came from the
// printer.
ParsedStatus parseBlock(std::vector<uint8_t> block) {
    ParsedStatus status = zeroStatus();
    std::memcpy(status.raw, block.data(), block.size());
    status.rawLength = static_cast<uint32_t>(block.size());
    parseStatusBlock(status);
    return status;
}

// A nine-byte block with byte 6 = 0x6E: every inverted slip bit set and no
// paper flags, so that a single set bit stands out.
std::vector<uint8_t> quietBlock() { return {0x23, 0x80, 0, 0, 0, 0, 0x6E, 0, 0}; }

// Only 0x0F (length 7) and the odd headers 0x21 to 0x2F (lengths 8 to 15) are known; 0x25 gives
// 10, for example. Every other byte value must give 0.
TEST(StatusBlockLength, KnownHeadersOnly) {
    const std::pair<uint8_t, uint32_t> known[] = {{0x0F, 7},  {0x21, 8},  {0x23, 9},  {0x25, 10}, {0x27, 11},
                                                  {0x29, 12}, {0x2B, 13}, {0x2D, 14}, {0x2F, 15}};
    for (int header = 0; header < 256; ++header) {
        uint32_t expected = 0;
        for (const auto& entry : known)
            if (entry.first == header)
                expected = entry.second;
        EXPECT_EQ(statusBlockLength(static_cast<uint8_t>(header)), expected) << "header " << header;
    }
}

TEST(ParseStatusBlock, AllClearBlockSetsOnlyTheInvertedFlag) {
    // Byte 6 = 0x6C: slip sensors COF/BOF clear, neither paper inserted, and
    // bit 1 clear, which reads as slip TOF and nothing else.
    ParsedStatus cleared = parseBlock({0x23, 0x80, 0, 0, 0, 0, 0x6C, 0, 0});
    const uint32_t* flags = &cleared.coverOpen;
    for (int i = 0; i < 26; ++i)                                              // the flags before etbAvailable
        EXPECT_EQ(flags[i], i == 21 ? 1u : 0u) << "flag at offset " << i * 4; // slipTOF from the cleared bit 1
}

// One bit to set in a quiet block, and the flag offsets it should raise; some bits raise two
// flags, such as byte 3 bit 2.
struct BitCase {
    int byte;
    int bit;
    std::vector<size_t> fieldsSet; // offsets that become 1
};

TEST(ParseStatusBlock, EveryBitReachesItsFields) {
    const BitCase cases[] = {
        {2, 5, {offsetof(ParsedStatus, coverOpen)}},
        {2, 3, {offsetof(ParsedStatus, offline)}},
        {2, 2, {offsetof(ParsedStatus, compulsionSwitch)}},
        {3, 6, {offsetof(ParsedStatus, overTemp)}},
        {3, 5, {offsetof(ParsedStatus, unrecoverableError)}},
        {3, 3, {offsetof(ParsedStatus, cutterError)}},
        {3, 2, {offsetof(ParsedStatus, mechError), offsetof(ParsedStatus, headThermistorError)}},
        {4, 6, {offsetof(ParsedStatus, receiveBufferOverflow)}},
        {4, 5, {offsetof(ParsedStatus, pageModeCmdError)}},
        {4, 3, {offsetof(ParsedStatus, blackMarkError)}},
        {4, 2, {offsetof(ParsedStatus, presenterPaperJamError)}},
        {4, 1, {offsetof(ParsedStatus, headUpError), offsetof(ParsedStatus, voltageError)}},
        {5, 5, {offsetof(ParsedStatus, receiptBlackMarkDetection)}},
        {5, 3, {offsetof(ParsedStatus, receiptPaperEmpty)}},
        {5, 2, {offsetof(ParsedStatus, receiptPaperNearEmptyInner)}},
        {5, 1, {offsetof(ParsedStatus, receiptPaperNearEmptyOuter)}},
    };
    for (const BitCase& c : cases) {
        std::vector<uint8_t> block = quietBlock();
        // Starting from the quiet block means any flag found set comes from this bit, apart from
        // the presenter group that byte 6 always sets.
        block[c.byte] = static_cast<uint8_t>(block[c.byte] | (1u << c.bit));
        ParsedStatus status = parseBlock(block);
        for (size_t offset = 0; offset < offsetof(ParsedStatus, etbAvailable); offset += 4) {
            uint32_t value = 0;
            // Reads four bytes at each offset, so fields need not be named; each field below
            // etbAvailable is taken to be four bytes wide.
            std::memcpy(&value, reinterpret_cast<const uint8_t*>(&status) + offset, 4);
            bool expectedSet = false;
            for (size_t set : c.fieldsSet)
                expectedSet = expectedSet || set == offset;
            // Byte 6's quiet value sets the presenter group through bit 1.
            if (offset == offsetof(ParsedStatus, presenterPaperPresent) ||
                offset == offsetof(ParsedStatus, peelerPaperPresent) || offset == offsetof(ParsedStatus, stackerFull))
                expectedSet = true;
            EXPECT_EQ(value, expectedSet ? 1u : 0u) << "byte " << c.byte << " bit " << c.bit << " offset " << offset;
        }
    }
}

// Bit 1 sets the presenter, peeler and stacker flags and clears slip TOF, while bits 2 and 3 clear
// COF and BOF. Bit 6 clears slip paper, and it raises validation paper only while bit 5 is clear
// (0x40 against 0x60). Bit 5 alone changes nothing.
TEST(ParseStatusBlock, ByteSixSlipAndPresenterFlags) {
    struct Case {
        uint8_t byte6;
        uint32_t presenterGroup, tof, cof, bof, slipPaper, validationPaper;
    } cases[] = {
        {0x00, 0, 1, 1, 1, 1, 0}, {0x02, 1, 0, 1, 1, 1, 0}, {0x04, 0, 1, 0, 1, 1, 0}, {0x08, 0, 1, 1, 0, 1, 0},
        {0x20, 0, 1, 1, 1, 1, 0}, {0x40, 0, 1, 1, 1, 0, 1}, {0x60, 0, 1, 1, 1, 0, 0},
    };
    for (const Case& c : cases) {
        ParsedStatus s = parseBlock({0x23, 0x80, 0, 0, 0, 0, c.byte6, 0, 0});
        EXPECT_EQ(s.presenterPaperPresent, c.presenterGroup) << int(c.byte6);
        EXPECT_EQ(s.peelerPaperPresent, c.presenterGroup) << int(c.byte6);
        EXPECT_EQ(s.stackerFull, c.presenterGroup) << int(c.byte6);
        EXPECT_EQ(s.slipTOF, c.tof) << int(c.byte6);
        EXPECT_EQ(s.slipCOF, c.cof) << int(c.byte6);
        EXPECT_EQ(s.slipBOF, c.bof) << int(c.byte6);
        EXPECT_EQ(s.slipPaperPresent, c.slipPaper) << int(c.byte6);
        EXPECT_EQ(s.validationPaperPresent, c.validationPaper) << int(c.byte6);
    }
}

// The ETB counter takes byte 7 bits 1 to 3 as its low bits and bits 5 and 6 above them, so 0x7E
// gives 7 + 8 + 16 = 31. The presenter state is byte 8 bits 1 to 3, so 0xF1 gives 0. etbAvailable
// is set for a nine-byte block, clear for eight.
TEST(ParseStatusBlock, EtbCounterPresenterStateAndAvailability) {
    const std::pair<uint8_t, uint8_t> counters[] = {{0x7E, 31}, {0x10, 0}, {0x02, 1}, {0x20, 8}, {0x81, 0}, {0x0E, 7}};
    for (const auto& c : counters)
        EXPECT_EQ(parseBlock({0x23, 0x80, 0, 0, 0, 0, 0, c.first, 0}).etbCounter, c.second) << int(c.first);
    EXPECT_EQ(parseBlock({0x23, 0x80, 0, 0, 0, 0, 0, 0, 0x0E}).presenterState, 7);
    EXPECT_EQ(parseBlock({0x23, 0x80, 0, 0, 0, 0, 0, 0, 0xF1}).presenterState, 0);
    EXPECT_EQ(parseBlock({0x23, 0x80, 0, 0, 0, 0, 0, 0, 0}).etbAvailable, 1u);
    EXPECT_EQ(parseBlock({0x21, 0x80, 0, 0, 0, 0, 0, 0}).etbAvailable, 0u);
    // A seven-byte block reads bytes 7 and 8 from the zero-filled record.
    ParsedStatus shortBlock = parseBlock({0x0F, 0x00, 0x28, 0, 0, 0, 0});
    // Byte 2 = 0x28 sets bits 5 and 3, the cover-open and off-line bits, even in a seven-byte
    // block.
    EXPECT_EQ(shortBlock.coverOpen, 1u);
    EXPECT_EQ(shortBlock.offline, 1u);
    EXPECT_EQ(shortBlock.etbCounter, 0);
    EXPECT_EQ(shortBlock.etbAvailable, 0u);
}

// A group has a first byte with bit 4 set and bits 0, 1 and 7 clear, and its other three bytes
// have bits 4 and 7 clear. Byte 0 bit 3 means off line, bit 5 cover open, and byte 2 bit 2 or 3
// paper empty. Fewer than four bytes find nothing.
TEST(ScanAutomaticStatusBack, FindsTheGroupNearestTheEnd) {
    struct Case {
        std::vector<uint8_t> bytes;
        int found;
        uint32_t offline, coverOpen, paperEmpty;
    } cases[] = {
        {{0x18, 0x00, 0x0C, 0x00}, 1, 1, 0, 1},
        {{0x10, 0x00, 0x00}, 0, 0, 0, 0},
        {{0x30, 0x00, 0x00, 0x00}, 1, 0, 1, 0},
        {{0x11, 0x00, 0x00, 0x00}, 0, 0, 0, 0}, // bit 0 set: not a status back
        {{0x10, 0x10, 0x00, 0x00}, 0, 0, 0, 0}, // bit 4 in byte 1
        {{0x10, 0x00, 0x00, 0x80}, 0, 0, 0, 0}, // bit 7 in byte 3
        // Two groups: the later one (on line, cover open) decides, the earlier
        // off-line one is not looked at.
        {{0x18, 0x00, 0x00, 0x00, 0x30, 0x00, 0x00, 0x00}, 1, 0, 1, 0},
        // A group preceded and followed by noise.
        {{0xFF, 0xFF, 0x18, 0x00, 0x04, 0x00, 0xFF}, 1, 1, 0, 1},
    };
    for (const Case& c : cases) {
        ParsedStatus status = zeroStatus();
        EXPECT_EQ(scanAutomaticStatusBack(static_cast<uint32_t>(c.bytes.size()), c.bytes.data(), status), c.found);
        EXPECT_EQ(status.offline, c.offline);
        EXPECT_EQ(status.coverOpen, c.coverOpen);
        EXPECT_EQ(status.receiptPaperEmpty, c.paperEmpty);
    }
}

// Every bit of the four masks decides: a quiet group with one masked bit
// flipped is no status back and changes nothing; with one bit outside the
// masks set it still is one, and only its own flag (if any) is set.
TEST(ScanAutomaticStatusBack, EveryMaskedBitDecidesAndNoOtherDoes) {
    // A masked bit must equal its value in quiet for the group to count; quiet is the least valid
    // group, with only byte 0 bit 4 set.
    const uint8_t masks[4] = {0x93, 0x90, 0x90, 0x90};
    const uint8_t quiet[4] = {0x10, 0x00, 0x00, 0x00};
    for (int byte = 0; byte < 4; ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            uint8_t group[4];
            std::memcpy(group, quiet, sizeof group);
            // For byte 0 bit 4 the XOR clears the required bit, and for any other masked bit it
            // sets a forbidden one.
            group[byte] = static_cast<uint8_t>(group[byte] ^ (1u << bit));
            const bool masked = (masks[byte] & (1u << bit)) != 0;
            ParsedStatus status = zeroStatus();
            EXPECT_EQ(scanAutomaticStatusBack(4, group, status), masked ? 0 : 1) << "byte " << byte << " bit " << bit;
            const bool offline = !masked && byte == 0 && bit == 3;
            const bool coverOpen = !masked && byte == 0 && bit == 5;
            const bool paperEmpty = !masked && byte == 2 && (bit == 2 || bit == 3);
            EXPECT_EQ(status.offline, offline ? 1u : 0u) << "byte " << byte << " bit " << bit;
            EXPECT_EQ(status.coverOpen, coverOpen ? 1u : 0u) << "byte " << byte << " bit " << bit;
            EXPECT_EQ(status.receiptPaperEmpty, paperEmpty ? 1u : 0u) << "byte " << byte << " bit " << bit;
        }
    }
    // Every bit outside the masks at once, with the one bit that must be set.
    const uint8_t loud[4] = {0x7C, 0x6F, 0x6F, 0x6F};
    // loud is each mask's complement, with byte 0 bit 4 kept set (0x6C | 0x10 = 0x7C); it raises
    // all three decoded flags.
    ParsedStatus status = zeroStatus();
    EXPECT_EQ(scanAutomaticStatusBack(4, loud, status), 1);
    EXPECT_EQ(status.offline + status.coverOpen + status.receiptPaperEmpty, 3u);
}

// A group can only add flags, so a record filled by an earlier decoder keeps what it had.
TEST(ScanAutomaticStatusBack, NeverClearsAFlag) {
    ParsedStatus status = zeroStatus();
    status.offline = 1;
    status.coverOpen = 1;
    status.receiptPaperEmpty = 1;
    const uint8_t quiet[] = {0x10, 0x00, 0x00, 0x00};
    EXPECT_EQ(scanAutomaticStatusBack(4, quiet, status), 1);
    EXPECT_EQ(status.offline, 1u);
    EXPECT_EQ(status.coverOpen, 1u);
    EXPECT_EQ(status.receiptPaperEmpty, 1u);
}

// An error reply with bit 5 gives Offline, and a printer reply with bit 3 marks off line but
// continues. An offline-cause reply with bit 2 marks the cover open, and a paper reply with bit 5
// marks paper empty. Invalid are 0x13, 0x92, 0x52 to the error request and 0x32 to the printer
// request.
TEST(RealTimeReplies, ValidityAndFields) {
    struct Case {
        RealTimeStatusRequest request;
        uint8_t reply;
        RealTimeReply outcome;
        uint32_t offline, coverOpen, paperEmpty;
    } cases[] = {
        {ErrorStatusRequest, 0x12, RealTimeReply::Continue, 0, 0, 0},
        {ErrorStatusRequest, 0x32, RealTimeReply::Offline, 0, 0, 0},
        {ErrorStatusRequest, 0x52, RealTimeReply::Invalid, 0, 0, 0},
        {ErrorStatusRequest, 0x1A, RealTimeReply::Continue, 0, 0, 0}, // cutter error alone does not stop
        {ErrorStatusRequest, 0x13, RealTimeReply::Invalid, 0, 0, 0},
        {PrinterStatusRequest, 0x12, RealTimeReply::Online, 0, 0, 0},
        {PrinterStatusRequest, 0x16, RealTimeReply::Online, 0, 0, 0},
        {PrinterStatusRequest, 0x1A, RealTimeReply::Continue, 1, 0, 0},
        {PrinterStatusRequest, 0x32, RealTimeReply::Invalid, 0, 0, 0},
        {OfflineCauseRequest, 0x16, RealTimeReply::Continue, 0, 1, 0},
        {OfflineCauseRequest, 0x72, RealTimeReply::Continue, 0, 0, 0},
        {OfflineCauseRequest, 0x92, RealTimeReply::Invalid, 0, 0, 0},
        {PaperSensorRequest, 0x12, RealTimeReply::Complete, 0, 0, 0},
        {PaperSensorRequest, 0x72, RealTimeReply::Complete, 0, 0, 1},
        {PaperSensorRequest, 0x32, RealTimeReply::Complete, 0, 0, 1},
        {PaperSensorRequest, 0x1E, RealTimeReply::Complete, 0, 0, 0}, // near end only
        {PaperSensorRequest, 0x13, RealTimeReply::Invalid, 0, 0, 0},
    };
    for (const Case& c : cases) {
        ParsedStatus status = zeroStatus();
        EXPECT_EQ(readRealTimeReply(c.request, c.reply, status), c.outcome) << int(c.request) << " " << int(c.reply);
        EXPECT_EQ(status.offline, c.offline) << int(c.request) << " " << int(c.reply);
        EXPECT_EQ(status.coverOpen, c.coverOpen) << int(c.request) << " " << int(c.reply);
        EXPECT_EQ(status.receiptPaperEmpty, c.paperEmpty) << int(c.request) << " " << int(c.reply);
    }
    const RealTimeStatusCommand command = realTimeStatusCommand(PaperSensorRequest);
    EXPECT_EQ(std::vector<uint8_t>(command.bytes, command.bytes + 3), (std::vector<uint8_t>{0x10, 0x04, 0x04}));
    EXPECT_EQ(kRealTimeStatusOrder[0], ErrorStatusRequest);
    EXPECT_EQ(kRealTimeStatusOrder[1], PrinterStatusRequest);
}

// An Online printer reply resets off line, cover open and paper empty, unlike the automatic status
// back scan.
TEST(RealTimeReplies, OnLineReplyClearsEarlierFlags) {
    ParsedStatus status = zeroStatus();
    status.offline = status.coverOpen = status.receiptPaperEmpty = 1;
    EXPECT_EQ(readRealTimeReply(PrinterStatusRequest, 0x12, status), RealTimeReply::Online);
    EXPECT_EQ(status.offline + status.coverOpen + status.receiptPaperEmpty, 0u);
}

// Each copy test runs with the output prefilled with 0x00 and with 0xFF, so a byte the copy should
// leave alone shows up either way.
class ConvertParsedStatus : public testing::TestWithParam<uint8_t> {};

// Alternating flags over 27 words, with coverOpen forced to 1, expose a copy shifted by one field.
// raw holds 64 distinct bytes while rawLength is 8, so copying more raw bytes than that shows.
ParsedStatus distinctiveStatus() {
    ParsedStatus status = zeroStatus();
    uint32_t* flags = &status.coverOpen;
    for (int i = 0; i < 27; ++i)
        flags[i] = static_cast<uint32_t>(i % 2); // alternate, so a shifted copy shows
    status.coverOpen = 1;
    status.etbCounter = 17;
    status.presenterState = 5;
    status.rawLength = 8;
    for (int i = 0; i < 64; ++i)
        status.raw[i] = static_cast<uint8_t>(0xA0 + i);
    return status;
}

// Version 1 lacks the head thermistor and voltage flags, so the fields after each gap must come
// from the same-named source field. Only rawLength raw bytes are copied.
TEST_P(ConvertParsedStatus, VersionOneCopiesFieldsAndOnlyRawLengthBytes) {
    const uint8_t fill = GetParam();
    const ParsedStatus source = distinctiveStatus();
    ParsedStatusV1 out;
    std::memset(&out, fill, sizeof out);
    convertParsedStatus(1, source, &out);
    EXPECT_EQ(out.coverOpen, source.coverOpen);
    EXPECT_EQ(out.mechError, source.mechError);
    EXPECT_EQ(out.receiveBufferOverflow, source.receiveBufferOverflow); // after the dropped thermistor flag
    EXPECT_EQ(out.headUpError, source.headUpError);
    EXPECT_EQ(out.receiptBlackMarkDetection, source.receiptBlackMarkDetection); // after the dropped voltage flag
    EXPECT_EQ(out.slipPaperPresent, source.slipPaperPresent);
    EXPECT_EQ(out.etbAvailable, source.etbAvailable);
    EXPECT_EQ(out.etbCounter, 17);
    EXPECT_EQ(out.presenterState, 5);
    EXPECT_EQ(out.rawLength, 8u);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(out.raw[i], i < 8 ? source.raw[i] : fill) << "raw byte " << i;
    EXPECT_EQ(out.reserved[0], fill); // the reserved bytes are not the copy's business
}

// Version 2 receives the full record byte for byte. Version 0 receives three 4-byte flags, and its
// bytes after those keep the fill. Version 3 writes nothing.
TEST_P(ConvertParsedStatus, VersionsZeroAndTwo) {
    const uint8_t fill = GetParam();
    const ParsedStatus source = distinctiveStatus();
    ParsedStatus v2;
    std::memset(&v2, fill, sizeof v2);
    convertParsedStatus(2, source, &v2);
    EXPECT_EQ(std::memcmp(&v2, &source, sizeof v2), 0);

    uint8_t v0[16];
    std::memset(v0, fill, sizeof v0);
    convertParsedStatus(0, source, v0);
    ParsedStatusV0 expected{source.coverOpen, source.offline, source.receiptPaperEmpty};
    EXPECT_EQ(std::memcmp(v0, &expected, 12), 0);
    for (int i = 12; i < 16; ++i)
        EXPECT_EQ(v0[i], fill);

    uint8_t untouched[200];
    std::memset(untouched, fill, sizeof untouched);
    convertParsedStatus(3, source, untouched);
    for (uint8_t byte : untouched)
        ASSERT_EQ(byte, fill);
}

INSTANTIATE_TEST_SUITE_P(PrefilledRecords, ConvertParsedStatus, testing::Values(0x00, 0xFF));

} // namespace
