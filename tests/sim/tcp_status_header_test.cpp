// Which bytes count as a status block: a group that almost matches the header
// pattern is printer data on the data connection and no status from the
// status service; a header of unknown length cannot be taken at all.
#include "network_printer.h"
#include "scripted_network_peer.h"

#include <string>

namespace {

// Seven bytes that match: byte 0 AND 0x11 is 0x01, byte 1 AND 0x91 is 0x80,
// bytes 2 to 6 AND 0x91 are 0. 0x23 is a nine-byte block.
const Bytes kHeader = {0x23, 0x80, 0x00, 0x00, 0x00, 0x00, 0x00};
const uint8_t kHeaderMasks[7] = {0x11, 0x91, 0x91, 0x91, 0x91, 0x91, 0x91};
const Bytes kTail = {'T', 'A', 'I', 'L'};

Bytes operator+(Bytes a, const Bytes& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

struct NearMiss {
    std::string name;
    Bytes seven;
};

// The header with one masked bit flipped, for every bit of every mask.
std::vector<NearMiss> nearMisses() {
    std::vector<NearMiss> misses;
    for (int byte = 0; byte < 7; ++byte) {
        for (int bit = 0; bit < 8; ++bit) {
            if ((kHeaderMasks[byte] & (1u << bit)) == 0)
                continue;
            Bytes seven = kHeader;
            seven[byte] = static_cast<uint8_t>(seven[byte] ^ (1u << bit));
            misses.push_back({"byte " + std::to_string(byte) + " bit " + std::to_string(bit), seven});
        }
    }
    return misses;
}

class StatusHeader : public NetworkPrinterTest {
  protected:
    // What the first read delivers when the printer sends `stream` at once.
    Bytes firstRead(const Bytes& stream, int expectedResult = 1) {
        ScriptedNetworkPeer peer(address(), {exchange::Step{"", {}, stream}});
        WirelanePort port = open(u"9101");
        EXPECT_NE(port, nullptr) << peer.report();
        if (port == nullptr)
            return {};
        Bytes buffer(64, 0xEE);
        uint32_t count = 0xFFFFFFFF;
        EXPECT_EQ(ReadPort(port, buffer.data(), static_cast<uint32_t>(buffer.size()), &count), expectedResult);
        close(port);
        EXPECT_TRUE(peer.finish()) << peer.report();
        buffer.resize(count <= buffer.size() ? count : 0);
        return buffer;
    }
};

TEST_F(StatusHeader, ANearMissIsDeliveredAsData) {
    // The header itself is taken out of the stream, with its block and extension count.
    EXPECT_EQ(firstRead(kHeader + Bytes{0x00, 0x00} + Bytes{0x00, 0x00} + kTail), kTail);
    for (const NearMiss& miss : nearMisses()) {
        const Bytes stream = miss.seven + kTail;
        EXPECT_EQ(firstRead(stream), stream) << miss.name;
    }
    // Fewer than seven bytes in the first receive are data, whatever they are.
    const Bytes six(kHeader.begin(), kHeader.begin() + 6);
    EXPECT_EQ(firstRead(six), six);
}

// Every first byte the header pattern lets through: a known length frames the
// block exactly; an unknown one ends the read with nothing.
TEST_F(StatusHeader, TheFirstByteGivesTheBlockLengthOrNothing) {
    int known = 0, unknown = 0;
    for (int first = 0; first < 256; ++first) {
        if ((first & 0x11) != 0x01)
            continue;
        size_t length = 0;
        if (first == 0x0F)
            length = 7;
        else if (first >= 0x21 && first <= 0x2F)
            length = 8 + ((first - 0x21) >> 1);
        (length != 0 ? known : unknown) += 1;
        Bytes stream = {static_cast<uint8_t>(first), 0x80};
        // After a known block its extension count; after an unknown header
        // zeros enough for any block length and a count, so that taking it
        // for a block of any length would leave data to deliver.
        stream.resize(length != 0 ? length + 2 : 7 + 8 + 2 + 3, 0x00);
        stream = stream + bytesOf("after the block");
        EXPECT_EQ(firstRead(stream), length != 0 ? bytesOf("after the block") : Bytes{}) << "first byte " << first;
    }
    EXPECT_EQ(known, 9);
    EXPECT_EQ(unknown, 55);
}

// The status service's reply must begin with a header as well; anything else
// fails the status call and leaves the caller's record alone.
TEST_F(StatusHeader, ANearMissFromTheStatusServiceIsNoStatus) {
    struct Reply {
        std::string name;
        Bytes bytes;
        int result;
    };
    std::vector<Reply> replies = {{"header", kHeader + Bytes{0x00, 0x00}, 1}};
    for (const NearMiss& miss : nearMisses())
        replies.push_back({miss.name, miss.seven + Bytes{0x00, 0x00}, 0});
    for (const Reply& reply : replies) {
        ScriptedNetworkPeer peer(
            address(), {exchange::Step{"", {}, {}},
                        exchange::Step{"", {'3'}, reply.bytes, exchange::Fault::None, exchange::Link::StatusService}});
        WirelanePort port = open(u"9101");
        ASSERT_NE(port, nullptr) << peer.report();
        StatusRecord record(0x5A);
        EXPECT_EQ(GetParsedStatusEx(port, &record.v2, 2), reply.result) << reply.name;
        if (reply.result == 0)
            EXPECT_TRUE(record.allBytesAre(0x5A)) << reply.name;
        else
            EXPECT_EQ(Bytes(record.v2.raw, record.v2.raw + record.v2.rawLength), reply.bytes);
        close(port);
        EXPECT_TRUE(peer.finish()) << reply.name << "\n" << peer.report();
    }
}

} // namespace
