/*
 * Puts a fast printersim model, or a peer following an exchange script, behind the test's LPT
 * device. SetUp records the open handle count and builds the model and its winsim link;
 * useExchangePeer swaps that link for a scripted device under the same name; TearDown closes ports
 * first, then the link or scripted device, then the model, and checks that the handle count is
 * back where it started.
 */
#include "parallel_printer.h"

#include <stdexcept>
#include <string>

namespace {

// Only steps on the data link that close no connection pass; the first other step throws, naming
// the step.
std::vector<exchange::Step> parallelSteps(std::vector<exchange::Step> steps) {
    for (const exchange::Step& step : steps)
        if (step.link != exchange::Link::Data || step.fault == exchange::Fault::CloseConnection)
            throw std::invalid_argument("a parallel port has no other link or connection: " + step.what);
    return steps;
}

} // namespace

ParallelExchangePeer::ParallelExchangePeer(std::vector<exchange::Step> steps)
    : script_(parallelSteps(std::move(steps)), exchange::Framing::StepPerDelivery) {}

std::size_t ParallelExchangePeer::received(const std::uint8_t* data, std::size_t size) {
    // Once the reaction's callback has latched busy_, every later write takes zero bytes, which is
    // how BUSY is held.
    if (busy_)
        return 0;
    const exchange::Reaction reaction = script_.received(data, size);
    // The line is held weakly: before attach, or once the device is gone, nothing is played but
    // the write still counts as taken whole.
    if (auto line = line_.lock())
        exchange::playOnLine(reaction, *line, ERROR_GEN_FAILURE, [&] { busy_ = true; });
    return size;
}

std::u16string ParallelPrinterTest::deviceName() { return processDeviceName("WIRELANE_SIM_LPT", "LPT41"); }

void ParallelPrinterTest::SetUp() {
    handlesBefore_ = winsim::testing::openHandleCount();
    model_ = fastPrinter();
    link_ = std::make_unique<printersim::WinsimParallelLink>(*model_, deviceName());
}

ParallelExchangePeer& ParallelPrinterTest::useExchangePeer(std::vector<exchange::Step> steps) {
    // The printer link goes first, since the scripted device takes the same device name.
    link_.reset();
    exchangePeer_ = std::make_shared<ParallelExchangePeer>(std::move(steps));
    scriptedLine_ = winsim::testing::addParallelDevice(deviceName(), exchangePeer_);
    exchangePeer_->attach(scriptedLine_);
    return *exchangePeer_;
}

void ParallelPrinterTest::TearDown() {
    ports_.closeAll();
    link_.reset();
    if (scriptedLine_) {
        winsim::testing::removeParallelDevice(deviceName());
        scriptedLine_.reset();
    }
    model_.reset();
    // The device handle of every port is closed again.
    EXPECT_EQ(winsim::testing::openHandleCount(), handlesBefore_);
}

WirelanePort ParallelPrinterTest::open(uint32_t timeoutMs, const std::u16string& settings) {
    return ports_.open(deviceName(), settings, timeoutMs);
}
