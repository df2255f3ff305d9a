// What a status or checked-block call writes into the caller's record, one
// row per line of the table in docs/api.md ("What a call writes into your
// record"), in the same order. Each call runs on a record pre-filled with
// 0x00 and with 0xFF; every byte is then either the printer's (as version 2
// reports it) or still the fill.
#include <wirelane.h>

#include "printersim/net_server.h"
#include "printersim/printer_model.h"

#include <winsim/testing.h>

#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Addresses no other suite uses.
const char kPrinterAddress[] = "127.0.13.3";
const char kGoneAddress[] = "127.0.13.4";

// The caller's buffer is larger than any record, so a write past one shows.
constexpr size_t kBufferSize = 200;
using Buffer = std::vector<uint8_t>;

// Bytes [to, to + length) of the caller's record come from bytes
// [from, from + length) of the version-2 record.
struct Span {
    size_t to;
    size_t from;
    size_t length;
};

struct StatusCall {
    const char* name;
    std::function<int32_t(WirelanePort, void*)> call;
};

enum class Port { Answering, Failing };

struct CopyOutCase {
    const char* rule; // the line of the docs' table
    std::vector<StatusCall> calls;
    Port port;
    int32_t result;
    // The bytes the call writes, given the printer's rawLength.
    std::function<std::vector<Span>(uint32_t rawLength)> written;
};

StatusCall statusEx(uint32_t version) {
    return {"GetParsedStatusEx", [version](WirelanePort p, void* r) { return GetParsedStatusEx(p, r, version); }};
}
StatusCall beginEx(uint32_t version) {
    return {"BeginCheckedBlockEx", [version](WirelanePort p, void* r) { return BeginCheckedBlockEx(p, r, version); }};
}

std::vector<Span> nothing(uint32_t) { return {}; }

const std::vector<CopyOutCase>& copyOutCases() {
    static const std::vector<CopyOutCase> cases = {
        {"version 0 succeeds: its 12 bytes",
         {{"GetParsedStatus",
           [](WirelanePort p, void* r) { return GetParsedStatus(p, static_cast<ParsedStatusV0*>(r)); }},
          statusEx(0),
          {"BeginCheckedBlock",
           [](WirelanePort p, void* r) { return BeginCheckedBlock(p, static_cast<ParsedStatusV0*>(r)); }},
          beginEx(0)},
         Port::Answering,
         1,
         [](uint32_t) {
             return std::vector<Span>{
                 {offsetof(ParsedStatusV0, coverOpen), offsetof(ParsedStatusV2, coverOpen), 8},
                 {offsetof(ParsedStatusV0, receiptPaperEmpty), offsetof(ParsedStatusV2, receiptPaperEmpty), 4}};
         }},
        {"version 1 succeeds: the fields, rawLength and rawLength bytes of raw",
         {statusEx(1), beginEx(1)},
         Port::Answering,
         1,
         [](uint32_t rawLength) {
             return std::vector<Span>{{0, 0, offsetof(ParsedStatusV1, receiveBufferOverflow)}, // coverOpen .. mechError
                                      {offsetof(ParsedStatusV1, receiveBufferOverflow),
                                       offsetof(ParsedStatusV2, receiveBufferOverflow),
                                       offsetof(ParsedStatusV1, receiptBlackMarkDetection) -
                                           offsetof(ParsedStatusV1, receiveBufferOverflow)}, // .. headUpError
                                      {offsetof(ParsedStatusV1, receiptBlackMarkDetection),
                                       offsetof(ParsedStatusV2, receiptBlackMarkDetection),
                                       offsetof(ParsedStatusV1, reserved) -
                                           offsetof(ParsedStatusV1, receiptBlackMarkDetection)}, // .. presenterState
                                      {offsetof(ParsedStatusV1, rawLength), offsetof(ParsedStatusV2, rawLength), 4},
                                      {offsetof(ParsedStatusV1, raw), offsetof(ParsedStatusV2, raw), rawLength}};
         }},
        {"version 2 succeeds: all 180 bytes",
         {statusEx(2), beginEx(2)},
         Port::Answering,
         1,
         [](uint32_t) {
             return std::vector<Span>{{0, 0, sizeof(ParsedStatusV2)}};
         }},
        {"an Ex call with a version other than 0, 1 or 2: nothing",
         {statusEx(3),
          beginEx(3),
          {"EndCheckedBlockEx", [](WirelanePort p, void* r) { return EndCheckedBlockEx(p, r, 0xFFFFFFFF); }}},
         Port::Answering,
         0,
         nothing},
        {"the call fails: nothing",
         {{"GetParsedStatus",
           [](WirelanePort p, void* r) { return GetParsedStatus(p, static_cast<ParsedStatusV0*>(r)); }},
          statusEx(0),
          statusEx(1),
          statusEx(2),
          {"BeginCheckedBlock",
           [](WirelanePort p, void* r) { return BeginCheckedBlock(p, static_cast<ParsedStatusV0*>(r)); }},
          beginEx(1),
          beginEx(2)},
         Port::Failing,
         0,
         nothing},
    };
    return cases;
}

std::u16string portName(const char* address) {
    std::u16string name = u"TCP:";
    for (const char* c = address; *c != 0; ++c)
        name += static_cast<char16_t>(*c);
    return name;
}

std::unique_ptr<printersim::NetServer> startPrinter(printersim::PrinterModel& model, const char* address) {
    printersim::NetConfig config;
    config.address = address;
    config.mode = printersim::StatusMode::StatusPort;
    return std::make_unique<printersim::NetServer>(model, config);
}

// A network printer that answers with a status block whose fields are not
// all 0: cover open (so off line, and a begin only reads the status), a
// mechanical error, paper near end, paper in the presenter, ETB counter 17,
// presenter state 5. A second port's printer is gone, so its calls fail.
class StatusCopyOut : public testing::Test {
  protected:
    void SetUp() override {
        handlesBefore_ = winsim::testing::openHandleCount();
        model_.setFlag(printersim::Flag::CoverOpen, true);
        model_.setFlag(printersim::Flag::MechanicalError, true);
        model_.setFlag(printersim::Flag::PaperNearEndInner, true);
        model_.setFlag(printersim::Flag::PresenterPaper, true);
        model_.setEtbCounter(17);
        model_.setPresenterState(5);
        server_ = startPrinter(model_, kPrinterAddress);
        answering_ = OpenPortW(portName(kPrinterAddress).c_str(), u"9101", 1000);
        ASSERT_NE(answering_, nullptr) << "last error " << GetLastError();

        goneServer_ = startPrinter(goneModel_, kGoneAddress);
        failing_ = OpenPortW(portName(kGoneAddress).c_str(), u"9101", 300);
        ASSERT_NE(failing_, nullptr) << "last error " << GetLastError();
        goneServer_.reset();
    }
    void TearDown() override {
        if (answering_ != nullptr) {
            EXPECT_EQ(ClosePort(answering_), 1);
        }
        if (failing_ != nullptr) {
            EXPECT_EQ(ClosePort(failing_), 1);
        }
        server_.reset();
        EXPECT_EQ(winsim::testing::openHandleCount(), handlesBefore_);
    }

    WirelanePort portFor(Port port) const { return port == Port::Answering ? answering_ : failing_; }

    // The printer's status as a version-2 record.
    ParsedStatusV2 printerStatus() {
        ParsedStatusV2 status;
        std::memset(&status, 0, sizeof status);
        EXPECT_EQ(GetParsedStatusEx(answering_, &status, 2), 1);
        return status;
    }

  private:
    size_t handlesBefore_ = 0;
    printersim::PrinterModel model_;
    printersim::PrinterModel goneModel_;
    std::unique_ptr<printersim::NetServer> server_;
    std::unique_ptr<printersim::NetServer> goneServer_;
    WirelanePort answering_ = nullptr;
    WirelanePort failing_ = nullptr;
};

// Offsets of the bytes that differ from `expected`, for the failure message.
std::string differingOffsets(const Buffer& actual, const Buffer& expected) {
    std::string offsets;
    for (size_t i = 0; i < actual.size(); ++i)
        if (actual[i] != expected[i])
            offsets += std::to_string(i) + " ";
    return offsets;
}

TEST_F(StatusCopyOut, EachCallWritesExactlyItsDocumentedBytes) {
    // The printer's status is worth checking against: fields set, raw filled.
    const ParsedStatusV2 reported = printerStatus();
    ASSERT_EQ(reported.coverOpen, 1u);
    ASSERT_EQ(reported.mechError, 1u);
    ASSERT_EQ(reported.presenterPaperPresent, 1u);
    ASSERT_EQ(reported.etbCounter, 17);
    ASSERT_EQ(reported.presenterState, 5);
    ASSERT_GE(reported.rawLength, 9u);
    ASSERT_LT(reported.rawLength, 64u);
    EXPECT_EQ(reported.reserved[0], 0);
    EXPECT_EQ(reported.reserved[1], 0);

    for (const CopyOutCase& c : copyOutCases()) {
        for (const StatusCall& call : c.calls) {
            for (uint8_t fill : {uint8_t{0x00}, uint8_t{0xFF}}) {
                SCOPED_TRACE(std::string(c.rule) + ": " + call.name + " on a record filled with " +
                             (fill == 0 ? "0x00" : "0xFF"));
                const ParsedStatusV2 status = printerStatus();
                Buffer expected(kBufferSize, fill);
                const auto* source = reinterpret_cast<const uint8_t*>(&status);
                for (const Span& span : c.written(status.rawLength))
                    std::memcpy(expected.data() + span.to, source + span.from, span.length);

                Buffer record(kBufferSize, fill);
                EXPECT_EQ(call.call(portFor(c.port), record.data()), c.result);
                EXPECT_EQ(record, expected) << "bytes at offsets " << differingOffsets(record, expected);
            }
        }
    }
}

} // namespace
