// Picks the requests a printer answers on arrival out of the incoming bytes,
// before they join the print queue: DLE EOT n, the status request ESC RS a 2 and
// the buffer clear DLE DC4 8.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace printersim {

class RealtimeScanner {
  public:
    struct Request {
        enum class Kind {
            Status,       // DLE EOT n
            StatusBlock,  // ESC RS a 2
            ClearBuffers, // DLE DC4 8 1 3 20 1 6 2 8
        } kind;
        std::uint8_t n = 0;
    };

    // Scans `data`; bytes that are not part of a request are appended to
    // `queued` in order, requests are passed to `onRequest` as they complete.
    // A partial request at the end is held until the next call.
    void scan(const std::uint8_t* data, std::size_t size, std::vector<std::uint8_t>& queued,
              const std::function<void(const Request&)>& onRequest);
    void clear() { held_.clear(); }

  private:
    std::vector<std::uint8_t> held_;
};

} // namespace printersim
