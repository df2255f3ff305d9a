/*
 * Gives the vendor-USB tests a winsim machine with a printersim printer behind a registered COM
 * device, optional extra printers, and scripted far ends. SetUp resets the machine, records the
 * open-handle count and builds the main model and its link. Tests may then add printers or replace
 * a name with a ScriptedUsbVendorPeer, whose mutex guards every field it shares with the line's
 * calls. TearDown closes ports, links, devices and models, then expects the handle count to be
 * back where SetUp found it.
 */
#include "usb_vendor_fixture.h"

#include <algorithm>
#include <cstdlib>

void ScriptedUsbVendorPeer::received(const std::uint8_t* data, std::size_t size) {
    static const Bytes kRequest = {0x1B, 0x1E, 0x61, 0x32};
    std::optional<Bytes> reply;
    {
        std::lock_guard<std::mutex> guard(mutex_);
        received_.insert(received_.end(), data, data + size);
        // Only a write that is exactly the four request bytes gets an answer, while
        // statusRequestsSeen counts every occurrence in the recorded stream. A queued block wins
        // over block_, and once the queue is empty block_ answers again; with block_ empty nothing
        // is sent.
        if (Bytes(data, data + size) == kRequest) {
            reply = block_;
            if (!queued_.empty()) {
                reply = queued_.front();
                queued_.pop_front();
            }
        }
    }
    // The reply goes out after the lock is released, and not at all once the line is gone, since
    // line_ is only a weak reference.
    if (auto line = line_.lock(); line && reply)
        line->send(reply->data(), reply->size());
}

std::uint8_t ScriptedUsbVendorPeer::statusByte() {
    std::lock_guard<std::mutex> guard(mutex_);
    return statusByte_;
}

void ScriptedUsbVendorPeer::setStatusByte(uint8_t byte) {
    std::lock_guard<std::mutex> guard(mutex_);
    statusByte_ = byte;
}

void ScriptedUsbVendorPeer::answerStatusRequests(std::optional<Bytes> block) {
    std::lock_guard<std::mutex> guard(mutex_);
    block_ = std::move(block);
}

void ScriptedUsbVendorPeer::queueStatusAnswers(std::vector<Bytes> blocks) {
    std::lock_guard<std::mutex> guard(mutex_);
    queued_.assign(blocks.begin(), blocks.end());
}

Bytes ScriptedUsbVendorPeer::bytes() const {
    std::lock_guard<std::mutex> guard(mutex_);
    return received_;
}

unsigned ScriptedUsbVendorPeer::statusRequestsSeen() const {
    static const Bytes kRequest = {0x1B, 0x1E, 0x61, 0x32};
    const Bytes all = bytes();
    unsigned seen = 0;
    // Each search resumes one byte past the last match's start. The request cannot overlap itself,
    // so 1B 1E 61 32 17 1B 1E 61 32 counts 2.
    for (auto at = all.begin(); (at = std::search(at, all.end(), kRequest.begin(), kRequest.end())) != all.end(); ++at)
        ++seen;
    return seen;
}

std::u16string UsbVendorTest::comName() {
    const char* name = std::getenv("WIRELANE_SIM_VENDOR_COM");
    const std::string text = name != nullptr ? name : "COM58";
    // Widens byte by byte, so only an ASCII name comes through unchanged.
    return std::u16string(text.begin(), text.end());
}

const std::u16string& UsbVendorTest::serialNumber() {
    static const std::u16string serial = u"WL000001";
    return serial;
}

std::u16string UsbVendorTest::instancePath(uint16_t productId, const std::u16string& serial) {
    return printersim::usbVendorInstancePath(WIRELANE_USB_VENDOR_ID, productId, serial);
}

void UsbVendorTest::SetUp() {
    winsim::testing::resetMachine();
    // Taken after the reset so TearDown can check that every handle the test opened was closed.
    handlesBefore_ = winsim::testing::openHandleCount();
    printersim::ModelConfig config;
    config.lineTime = 1ms;
    model_ = std::make_unique<printersim::PrinterModel>(config);
    link_ = std::make_unique<printersim::WinsimUsbVendorLink>(*model_, comName(), instancePath(0x0002, serialNumber()));
}

printersim::PrinterModel& UsbVendorTest::addPrinter(const std::u16string& name, const std::u16string& path) {
    printersim::ModelConfig config;
    config.lineTime = 1ms;
    ExtraPrinter printer;
    printer.model = std::make_unique<printersim::PrinterModel>(config);
    printer.link = std::make_unique<printersim::WinsimUsbVendorLink>(*printer.model, name, path);
    extra_.push_back(std::move(printer));
    return *extra_.back().model;
}

ScriptedUsbVendorPeer& UsbVendorTest::useScriptedPeer(const std::u16string& name, const std::u16string& path) {
    // Dropping the main link frees its name for the scripted device; other names keep whatever is
    // on them.
    if (name == comName())
        link_.reset();
    scripted_ = std::make_shared<ScriptedUsbVendorPeer>();
    scriptedLine_ = winsim::testing::addUsbVendorDevice(name, path, scripted_);
    scripted_->attach(scriptedLine_);
    // Every name is kept so TearDown removes each scripted device, not only the last.
    scriptedNames_.push_back(name);
    return *scripted_;
}

void UsbVendorTest::TearDown() {
    ports_.closeAll();
    // link_ goes before model_, because the link was built on *model_.
    link_.reset();
    extra_.clear();
    for (const std::u16string& name : scriptedNames_)
        winsim::testing::removeUsbVendorDevice(name);
    scriptedLine_.reset();
    model_.reset();
    // The device handle of every port is closed again, and its port lock.
    EXPECT_EQ(winsim::testing::openHandleCount(), handlesBefore_);
    winsim::testing::resetMachine();
}

Bytes vendorStatusBlock(const printersim::Status& status) {
    const auto block = printersim::statusBlock(status);
    return Bytes(block.begin(), block.end());
}
