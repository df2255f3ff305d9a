#include "cli_fixture.h"

#include <cstdlib>
#include <regex>
#include <thread>

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

namespace {

// Every test of the process gets the next address of the entry's block.
std::string nextAddress() {
    static int counter = 0;
    const char* block = std::getenv("WIRELANE_SIM_NET");
    return std::string(block != nullptr ? block : "127.0.10") + "." + std::to_string(++counter % 250 + 1);
}

} // namespace

void CliTest::SetUp() { address_ = nextAddress(); }

void CliTest::TearDown() {
    server_.reset();
    model_.reset();
}

void CliTest::startPrinter(printersim::StatusMode mode) {
    server_.reset();
    model_.reset();
    model_ = std::make_unique<printersim::PrinterModel>();
    printersim::NetConfig config;
    config.address = address_;
    config.mode = mode;
    server_ = std::make_unique<printersim::NetServer>(*model_, config);
}

std::vector<std::string> CliTest::printedLines() const {
    std::vector<std::string> lines;
    for (const auto& item : model_->transcript())
        if (item.kind == printersim::PrintedItem::Kind::Line)
            lines.push_back(item.text);
    return lines;
}

JsonValue jsonOf(const CliRun& run) {
    JsonValue value;
    std::string error;
    EXPECT_TRUE(parseJson(run.out, value, error)) << error << "\n" << run.out;
    EXPECT_EQ(value.kind, JsonValue::Kind::Object) << run.out;
    return value;
}

bool tableShows(const std::string& out, const std::string& field, unsigned value) {
    return std::regex_search(out, std::regex("\n  " + field + " +" + std::to_string(value) + "  "));
}
