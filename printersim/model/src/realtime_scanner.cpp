#include "realtime_scanner.h"

namespace printersim {
namespace {

enum class Match { No, Prefix, Full };

// The clear request's fixed bytes: a mistyped one is ordinary data.
constexpr std::uint8_t kClearBuffers[] = {0x10, 0x14, 0x08, 0x01, 0x03, 0x14, 0x01, 0x06, 0x02, 0x08};

// DLE EOT n (any n), DLE DC4 8 (clear) or ESC RS a 2.
Match classify(const std::vector<std::uint8_t>& b) {
    static const std::uint8_t statusRequest[] = {0x1B, 0x1E, 0x61, 0x32};
    if (b[0] == 0x10) {
        if (b.size() < 2)
            return Match::Prefix;
        if (b[1] == 0x04)
            return b.size() == 3 ? Match::Full : Match::Prefix;
        for (std::size_t i = 1; i < b.size(); ++i) {
            if (b[i] != kClearBuffers[i])
                return Match::No;
        }
        return b.size() == sizeof kClearBuffers ? Match::Full : Match::Prefix;
    }
    if (b[0] == 0x1B) {
        for (std::size_t i = 0; i < b.size(); ++i) {
            if (b[i] != statusRequest[i])
                return Match::No;
        }
        return b.size() == 4 ? Match::Full : Match::Prefix;
    }
    return Match::No;
}

} // namespace

void RealtimeScanner::scan(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& queued,
                           const std::function<void(const Request&)>& onRequest) {
    for (std::size_t i = 0; i < size; ++i) {
        held_.push_back(data[i]);
        while (!held_.empty()) {
            const Match m = classify(held_);
            if (m == Match::Prefix)
                break;
            if (m == Match::Full) {
                Request r;
                if (held_[0] == 0x10 && held_[1] == 0x04) {
                    r.kind = Request::Kind::Status;
                    r.n = held_[2];
                } else if (held_[0] == 0x10) {
                    r.kind = Request::Kind::ClearBuffers;
                } else {
                    r.kind = Request::Kind::StatusBlock;
                }
                held_.clear();
                onRequest(r);
                break;
            }
            // Not a request: the first byte is ordinary data; the rest may
            // still start one.
            queued.push_back(held_.front());
            held_.erase(held_.begin());
        }
    }
}

} // namespace printersim
