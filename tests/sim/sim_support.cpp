#include "sim_support.h"

#include <cstdlib>
#include <cstring>
#include <thread>

std::string hex(const Bytes& bytes) {
    static const char digits[] = "0123456789ABCDEF";
    std::string text;
    for (uint8_t b : bytes) {
        text += digits[b >> 4];
        text += digits[b & 15];
        text += ' ';
    }
    return text;
}

Bytes bytesOf(const std::string& text) { return Bytes(text.begin(), text.end()); }

std::string narrow(const std::u16string& text) {
    std::string ascii;
    for (char16_t c : text)
        ascii += c < 0x80 ? static_cast<char>(c) : '?';
    return ascii;
}

std::string nextLoopbackAddress(const char* defaultBlock) {
    static int counter = 0;
    const char* block = std::getenv("WIRELANE_SIM_NET");
    return std::string(block != nullptr ? block : defaultBlock) + "." + std::to_string(++counter % 250 + 1);
}

bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit) {
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() >= deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

WirelanePort OpenPorts::open(const std::u16string& name, const std::u16string& settings, uint32_t timeoutMs) {
    WirelanePort port = OpenPortW(name.c_str(), settings.c_str(), timeoutMs);
    if (port != nullptr)
        open_.push_back(port);
    return port;
}

void OpenPorts::close(WirelanePort port) {
    for (auto it = open_.begin(); it != open_.end(); ++it) {
        if (*it == port) {
            open_.erase(it);
            break;
        }
    }
    EXPECT_EQ(ClosePort(port), 1);
}

void OpenPorts::closeAll() {
    for (WirelanePort port : open_)
        ClosePort(port);
    open_.clear();
}

void writeAll(WirelanePort port, const std::string& text) {
    size_t at = 0;
    for (int calls = 0; at < text.size() && calls < 100; ++calls) {
        uint32_t written = 0;
        ASSERT_EQ(WritePort(port, text.data() + at, static_cast<uint32_t>(text.size() - at), &written), 1);
        at += written;
    }
    ASSERT_EQ(at, text.size());
}

std::vector<std::string> printedLines(const printersim::PrinterModel& model) {
    std::vector<std::string> lines;
    for (const auto& item : model.transcript())
        if (item.kind == printersim::PrintedItem::Kind::Line)
            lines.push_back(item.text);
    return lines;
}

bool printedEventually(const printersim::PrinterModel& model, const std::string& line) {
    return eventually([&] {
        for (const auto& l : printedLines(model))
            if (l == line)
                return true;
        return false;
    });
}

StatusRecord::StatusRecord(uint8_t fill) { std::memset(&v2, fill, sizeof v2); }

bool StatusRecord::allBytesAre(uint8_t fill) const {
    const auto* bytes = reinterpret_cast<const uint8_t*>(&v2);
    for (size_t i = 0; i < sizeof v2; ++i)
        if (bytes[i] != fill)
            return false;
    return true;
}
