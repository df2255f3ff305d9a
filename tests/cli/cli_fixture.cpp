/*
 * Gives each test its own loopback address and, when asked, a simulated printer model with a
 * network server on that address. startPrinter can be called again to rebuild both. The server is
 * always destroyed before the model, because it is built on a reference to that model.
 */
#include "cli_fixture.h"

#include <regex>
#include <thread>

void CliTest::SetUp() { address_ = nextLoopbackAddress("127.0.10"); }

void CliTest::TearDown() {
    server_.reset();
    model_.reset();
}

// The old server goes first because it holds a reference to the old model.
void CliTest::startPrinter(printersim::StatusMode mode) {
    server_.reset();
    model_.reset();
    model_ = std::make_unique<printersim::PrinterModel>();
    printersim::NetConfig config;
    config.address = address_;
    config.mode = mode;
    server_ = std::make_unique<printersim::NetServer>(*model_, config);
}

std::vector<std::string> CliTest::printedLines() const { return ::printedLines(*model_); }

JsonValue jsonOf(const CliRun& run) {
    JsonValue value;
    std::string error;
    EXPECT_TRUE(parseJson(run.out, value, error)) << error << "\n" << run.out;
    EXPECT_EQ(value.kind, JsonValue::Kind::Object) << run.out;
    return value;
}

bool tableShows(const std::string& out, const std::string& field, unsigned value) {
    // For field "jobs" and value 3 the pattern is "\n  jobs +3  ": a two-space indent, at least
    // one space, the number and then two spaces, so a row showing 30 does not match 3.
    return std::regex_search(out, std::regex("\n  " + field + " +" + std::to_string(value) + "  "));
}
