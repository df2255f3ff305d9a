/*
 * Test scaffolding for a serial printer on a winsim COM device. SetUp puts printersim's model
 * behind a WinsimSerialLink; useScriptedPeer or useExchangePeer drop that link and register their
 * own peer under the same device name. ScriptedSerialPeer keeps every byte the host wrote under
 * one mutex and answers DLE EOT n from its reply table. SerialExchangePeer hands each write to an
 * ExchangeScript and plays the reaction back on the line. Opens go through openNamed, which
 * records a readable failure text without disturbing the caller's last error, and TearDown
 * releases everything before checking the handle count.
 */
#include "serial_printer.h"

#include <chrono>
#include <stdexcept>
#include <string>

void ScriptedSerialPeer::received(const std::uint8_t* data, std::size_t size) {
    Bytes replies;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        // Scanning starts two bytes before the old end, so a DLE EOT n whose DLE or EOT came in an
        // earlier write is still matched. Patterns lying wholly in older bytes are not rescanned,
        // so each request is answered once. Example: old bytes end "10 04" and the new byte is
        // "03": i = start - 2 matches.
        const size_t start = received_.size();
        received_.insert(received_.end(), data, data + size);
        // A request may have been split across writes: look at every DLE EOT
        // that ends in the new bytes.
        for (size_t i = start < 2 ? 0 : start - 2; i + 2 < received_.size(); ++i) {
            if (received_[i] != 0x10 || received_[i + 1] != 0x04)
                continue;
            // An n with no table entry gets no reply. Several requests in one write have their
            // replies sent together, in the order found.
            auto reply = replies_.find(received_[i + 2]);
            if (reply != replies_.end())
                replies.push_back(reply->second);
        }
    }
    // The send happens after the guard's scope has ended, so mutex_ is not held while the line is
    // called. line_ is weak: if attach was never called or the line is gone, nothing is sent.
    if (auto line = line_.lock(); line && !replies.empty())
        line->send(replies.data(), replies.size());
}

// A reply sets or replaces the answer byte for request. An empty optional removes the entry, so
// that request goes unanswered from then on.
void ScriptedSerialPeer::answer(uint8_t request, std::optional<uint8_t> reply) {
    std::lock_guard<std::mutex> guard(mutex_);
    if (reply)
        replies_[request] = *reply;
    else
        replies_.erase(request);
}

Bytes ScriptedSerialPeer::bytes() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return received_;
}

// Rescans a snapshot of all bytes rather than using matches from received(), so requests that had
// no reply entry are listed too.
Bytes ScriptedSerialPeer::statusRequests() const {
    const Bytes all = bytes();
    Bytes requests;
    for (size_t i = 0; i + 2 < all.size(); ++i)
        if (all[i] == 0x10 && all[i + 1] == 0x04)
            requests.push_back(all[i + 2]);
    return requests;
}

namespace {

// Checks the steps before the script is built. A step on any link other than Data, or one that
// injects CloseConnection, throws invalid_argument carrying the step's what text; otherwise the
// steps pass through unchanged.
std::vector<exchange::Step> serialSteps(std::vector<exchange::Step> steps) {
    for (const exchange::Step& step : steps)
        if (step.link != exchange::Link::Data || step.fault == exchange::Fault::CloseConnection)
            throw std::invalid_argument("a serial line has no other link or connection: " + step.what);
    return steps;
}

} // namespace

SerialExchangePeer::SerialExchangePeer(std::vector<exchange::Step> steps)
    : script_(serialSteps(std::move(steps)), exchange::Framing::StepPerDelivery) {}

void SerialExchangePeer::received(const std::uint8_t* data, std::size_t size) {
    const exchange::Reaction reaction = script_.received(data, size);
    // playOnLine gets ERROR_GEN_FAILURE for steps that make calls fail and a callback that holds
    // the host's output. Once the line has gone, the reaction is dropped.
    if (auto line = line_.lock())
        exchange::playOnLine(reaction, *line, ERROR_GEN_FAILURE, [&] { line->holdOutput(true); });
}

std::u16string SerialPrinterTest::deviceName() { return processDeviceName("WIRELANE_SIM_COM", "COM41"); }

void SerialPrinterTest::SetUp() {
    // Taken before anything opens, so TearDown can compare against it.
    handlesBefore_ = winsim::testing::openHandleCount();
    model_ = fastPrinter();
    link_ = std::make_unique<printersim::WinsimSerialLink>(*model_, deviceName());
}

ScriptedSerialPeer& SerialPrinterTest::useScriptedPeer() {
    // The printer link is released before a peer is added under the same device name. From here on
    // link_ is null, so link() and line() must not be called; use scriptedLine().
    link_.reset();
    scripted_ = std::make_shared<ScriptedSerialPeer>();
    scriptedLine_ = winsim::testing::addSerialDevice(deviceName(), scripted_);
    scripted_->attach(scriptedLine_);
    return *scripted_;
}

SerialExchangePeer& SerialPrinterTest::useExchangePeer(std::vector<exchange::Step> steps) {
    link_.reset();
    exchangePeer_ = std::make_shared<SerialExchangePeer>(std::move(steps));
    scriptedLine_ = winsim::testing::addSerialDevice(deviceName(), exchangePeer_);
    exchangePeer_->attach(scriptedLine_);
    return *exchangePeer_;
}

// Ports are closed first so their device handles go before the link or device does. link_ was
// built on *model_, so it is reset before model_.
void SerialPrinterTest::TearDown() {
    ports_.closeAll();
    link_.reset();
    if (scriptedLine_) {
        winsim::testing::removeSerialDevice(deviceName());
        scriptedLine_.reset();
    }
    model_.reset();
    // The device handle of every port is closed again.
    EXPECT_EQ(winsim::testing::openHandleCount(), handlesBefore_);
}

WirelanePort SerialPrinterTest::open(const std::u16string& settings, uint32_t timeoutMs) {
    return openNamed(deviceName(), settings, timeoutMs);
}

WirelanePort SerialPrinterTest::openNamed(const std::u16string& name, const std::u16string& settings,
                                          uint32_t timeoutMs) {
    const auto start = std::chrono::steady_clock::now();
    WirelanePort port = ports_.open(name, settings, timeoutMs);
    // Read immediately after the open and restored before returning, because describeOpenFailure
    // makes calls of its own and callers check GetLastError.
    const DWORD error = GetLastError();
    if (port == nullptr) {
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        // Only a failed open overwrites openFailure_; a successful one leaves the previous text in
        // place.
        openFailure_ = describeOpenFailure(name, error, took);
    }
    SetLastError(error);
    return port;
}

std::string SerialPrinterTest::describeOpenFailure(const std::u16string& name, DWORD error,
                                                   std::chrono::milliseconds took) const {
    std::string text = "OpenPortW(" + narrow(name) + ") failed after " + std::to_string(took.count()) +
                       " ms with error " + std::to_string(error);
    switch (error) {
    case ERROR_ALREADY_EXISTS:
        text += " (the port lock was held, or abandoned by a thread that ended owning it)";
        break;
    case ERROR_ACCESS_DENIED:
        text += " (the device is open on another handle)";
        break;
    case ERROR_FILE_NOT_FOUND:
        text += " (no such device)";
        break;
    default:
        break;
    }
    // The lock is named after the whole name, or the part after the prefix.
    const std::u16string prefix = u"SERIAL:KELO_NONSPOOLED_";
    std::u16string upper;
    for (char16_t c : name)
        upper += c >= u'a' && c <= u'z' ? static_cast<char16_t>(c - u'a' + u'A') : c;
    const bool prefixed = upper.compare(0, prefix.size(), prefix) == 0;
    text += "; " + describePortLock(prefixed ? name.substr(prefix.size()) : name);
    // The printer link's line if there is one, else the scripted peer's line. The state reported
    // is always deviceName()'s, whatever name was opened.
    const winsim::testing::SerialLine* device = link_ ? &link_->line() : scriptedLine_ ? scriptedLine_.get() : nullptr;
    text += "; device " + narrow(deviceName()) + ": ";
    if (device == nullptr)
        text += "not plugged in";
    else
        text += device->isOpen() ? "open on another handle" : "plugged in, not open";
    text += "; handles open in this process: " + std::to_string(winsim::testing::openHandleCount()) + ", " +
            std::to_string(handlesBefore_) + " at the start of the test";
    return text;
}
