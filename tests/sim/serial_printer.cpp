#include "serial_printer.h"

#include <cstdlib>

void ScriptedSerialPeer::received(const std::uint8_t* data, std::size_t size) {
    Bytes replies;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        const size_t start = received_.size();
        received_.insert(received_.end(), data, data + size);
        // A request may have been split across writes: look at every DLE EOT
        // that ends in the new bytes.
        for (size_t i = start < 2 ? 0 : start - 2; i + 2 < received_.size(); ++i) {
            if (received_[i] != 0x10 || received_[i + 1] != 0x04)
                continue;
            auto reply = replies_.find(received_[i + 2]);
            if (reply != replies_.end())
                replies.push_back(reply->second);
        }
    }
    if (auto line = line_.lock(); line && !replies.empty())
        line->send(replies.data(), replies.size());
}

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

Bytes ScriptedSerialPeer::statusRequests() const {
    const Bytes all = bytes();
    Bytes requests;
    for (size_t i = 0; i + 2 < all.size(); ++i)
        if (all[i] == 0x10 && all[i + 1] == 0x04)
            requests.push_back(all[i + 2]);
    return requests;
}

std::u16string SerialPrinterTest::deviceName() {
    const char* name = std::getenv("WIRELANE_SIM_COM");
    std::u16string device;
    for (const char* c = name != nullptr ? name : "COM41"; *c != 0; ++c)
        device += static_cast<char16_t>(*c);
    return device;
}

void SerialPrinterTest::SetUp() {
    handlesBefore_ = winsim::testing::openHandleCount();
    printersim::ModelConfig config;
    config.lineTime = 1ms;
    model_ = std::make_unique<printersim::PrinterModel>(config);
    link_ = std::make_unique<printersim::WinsimSerialLink>(*model_, deviceName());
}

ScriptedSerialPeer& SerialPrinterTest::useScriptedPeer() {
    link_.reset();
    scripted_ = std::make_shared<ScriptedSerialPeer>();
    scriptedLine_ = winsim::testing::addSerialDevice(deviceName(), scripted_);
    scripted_->attach(scriptedLine_);
    return *scripted_;
}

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
    return ports_.open(deviceName(), settings, timeoutMs);
}

WirelanePort SerialPrinterTest::openNamed(const std::u16string& name, const std::u16string& settings,
                                          uint32_t timeoutMs) {
    return ports_.open(name, settings, timeoutMs);
}
