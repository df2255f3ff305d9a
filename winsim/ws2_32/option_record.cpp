/*
 * Keeps each socket's option record behind a shared pointer held by both the socket and a
 * process-wide connection list, so tests can still read it after the socket is closed. A single
 * mutex guards the list and the contents of every record. Changes go through noteOption, and
 * lookups copy records out.
 */
#include "option_record.h"

#include <mutex>

namespace winsim::ws2 {
namespace {

struct Connection {
    uint32_t address;
    uint16_t port;
    OptionRecord record;
};

struct Records {
    std::mutex lock; // guards the list and the contents of every record
    std::vector<Connection> connections;
};

Records& records() {
    static auto* instance = new Records; // outlives every static destructor
    return *instance;
}

} // namespace

OptionRecord newOptionRecord() { return std::make_shared<testing::SocketOptionsSet>(); }

void noteOption(const OptionRecord& record, const std::function<void(testing::SocketOptionsSet&)>& change) {
    std::lock_guard<std::mutex> guard(records().lock);
    change(*record);
}

void noteConnect(const OptionRecord& record, uint32_t address, uint16_t port) {
    Records& r = records();
    std::lock_guard<std::mutex> guard(r.lock);
    r.connections.push_back(Connection{address, port, record});
}

std::vector<testing::SocketOptionsSet> optionsOfSocketsConnectedTo(uint32_t address, uint16_t port) {
    Records& r = records();
    std::lock_guard<std::mutex> guard(r.lock);
    std::vector<testing::SocketOptionsSet> found;
    // Each connect noted to the same address and port adds a match, so a socket that connected
    // there twice is returned twice.
    for (const Connection& c : r.connections)
        if (c.address == address && c.port == port)
            found.push_back(*c.record);
    return found;
}

void forgetConnectedOptions() {
    Records& r = records();
    std::lock_guard<std::mutex> guard(r.lock);
    r.connections.clear();
}

} // namespace winsim::ws2
