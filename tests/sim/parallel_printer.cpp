#include "parallel_printer.h"

#include <cstdlib>
#include <stdexcept>
#include <string>

namespace {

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
    if (busy_)
        return 0;
    const exchange::Reaction reaction = script_.received(data, size);
    auto line = line_.lock();
    if (!line)
        return size;
    if (!reaction.reply.empty())
        line->send(reaction.reply.data(), reaction.reply.size());
    for (exchange::Fault fault : reaction.faults) {
        if (fault == exchange::Fault::LinkFails)
            line->failCalls(ERROR_GEN_FAILURE);
        else if (fault == exchange::Fault::OutputStalls)
            busy_ = true;
    }
    if (reaction.offScript)
        line->failCalls(ERROR_GEN_FAILURE);
    return size;
}

std::u16string ParallelPrinterTest::deviceName() {
    const char* name = std::getenv("WIRELANE_SIM_LPT");
    const std::string device =
        std::string(name != nullptr ? name : "LPT41") + "-" + std::to_string(GetCurrentProcessId());
    return std::u16string(device.begin(), device.end());
}

void ParallelPrinterTest::SetUp() {
    handlesBefore_ = winsim::testing::openHandleCount();
    printersim::ModelConfig config;
    config.lineTime = 1ms;
    model_ = std::make_unique<printersim::PrinterModel>(config);
    link_ = std::make_unique<printersim::WinsimParallelLink>(*model_, deviceName());
}

ParallelExchangePeer& ParallelPrinterTest::useExchangePeer(std::vector<exchange::Step> steps) {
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
