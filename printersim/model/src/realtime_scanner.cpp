#include "realtime_scanner.h"

namespace printersim {
namespace {

enum class Match { No, Prefix, Full };

// DLE EOT n (any n) or ESC RS a 2.
Match classify(const std::vector<std::uint8_t>& b) {
    static const std::uint8_t dleEot[] = {0x10, 0x04};
    static const std::uint8_t statusRequest[] = {0x1B, 0x1E, 0x61, 0x32};
    if (b[0] == 0x10) {
        for (std::size_t i = 0; i < b.size() && i < 2; ++i) {
            if (b[i] != dleEot[i])
                return Match::No;
        }
        return b.size() == 3 ? Match::Full : Match::Prefix;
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
                if (held_[0] == 0x10) {
                    r.kind = Request::Kind::Status;
                    r.n = held_[2];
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
