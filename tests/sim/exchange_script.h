// A far end that follows a script of steps, whatever link it hangs on. Each
// step is the bytes the host is to send next, what the far end answers once
// they have all come, and a fault to inject after that. Bytes the host sends
// off the script are kept but not answered, and the link adapter is told to
// end the exchange, so a host that goes on polling fails at once instead of
// polling until its own limit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

namespace exchange {

using Bytes = std::vector<std::uint8_t>;

// What the link adapter does to the link once a step is complete (or the
// host left the script): faults the host's calls will meet from then on.
enum class Fault {
    None,
    LinkFails,       // every call on the link fails
    OutputStalls,    // the host's bytes stop going out (writes time out)
    CloseConnection, // the far end closes the step's connection after its reply
};

// Where a step's bytes travel. A serial line has only the one (Data); a
// network printer also has its status service, and the host may reconnect.
enum class Link {
    Data,          // the data connection; the first step on it accepts it
    NewData,       // a data connection accepted now; the host must have closed the one before
    StatusService, // a status-service connection of its own, which the host closes after the reply
};

struct Step {
    std::string what; // names the step in failure messages
    Bytes expect;     // from the host; never empty in an ExchangeScript, empty on a network peer: only answer
    Bytes reply;      // to the host once `expect` has come; empty: no answer
    Fault fault = Fault::None;
    Link link = Link::Data;
};

// The name of a link in failure messages.
const char* linkName(Link link);

// How the host's bytes may arrive: in any pieces (a byte stream), or each
// step's bytes as exactly one delivery (a serial port's writes).
enum class Framing { Stream, StepPerDelivery };

// What the far end is to do after a delivery: send `reply`, then inject
// `faults` in order; `offScript`: the host left the script, end the exchange.
struct Reaction {
    Bytes reply;
    std::vector<Fault> faults;
    bool offScript = false;
};

// Plays a reaction on a device line (winsim's serial or parallel line): the
// reply goes to the host, a failing link and a host that left the script make
// every call fail with `failure`, and `stallOutput` holds the host's output as
// that link can.
template <class Line, class Stall>
void playOnLine(const Reaction& reaction, Line& line, unsigned long failure, Stall stallOutput) {
    if (!reaction.reply.empty())
        line.send(reaction.reply.data(), reaction.reply.size());
    for (Fault fault : reaction.faults) {
        if (fault == Fault::LinkFails)
            line.failCalls(failure);
        else if (fault == Fault::OutputStalls)
            stallOutput();
    }
    if (reaction.offScript)
        line.failCalls(failure);
}

class ExchangeScript {
  public:
    explicit ExchangeScript(std::vector<Step> steps, Framing framing = Framing::Stream);

    // One delivery of bytes from the host. Thread-safe.
    Reaction received(const std::uint8_t* data, std::size_t size);

    // Every step came, in order, and nothing else.
    bool followed() const;
    std::size_t stepsDone() const;
    std::size_t byteCount() const;
    Bytes bytes() const;
    // Expected against received, step by step, in hex: for failure messages.
    std::string report() const;

  private:
    void leaveScript(std::size_t at);

    const std::vector<Step> steps_;
    const Framing framing_;
    mutable std::mutex mutex_;
    Bytes received_;
    std::vector<std::size_t> deliveries_; // sizes, in order
    std::vector<std::size_t> stepStarts_; // offset in received_ of each step begun
    std::size_t step_ = 0;                // the step now coming
    std::size_t stepOffset_ = 0;          // its bytes come so far
    bool offScript_ = false;
    std::size_t offScriptAt_ = 0; // offset in received_ of the first byte off the script
};

// Hex dump, "1B 1D 03".
std::string hexBytes(const Bytes& bytes);

} // namespace exchange
