/*
 * Builds the fixture the USB printer-class tests share. SetUp records the machine's handle, thread
 * and window counts, then puts a printersim model behind port kPort. TearDown closes every port,
 * drops the link and any scripted device, and checks that the counts came back to those values.
 * useExchangePeer swaps the model's link for an exchange-script peer. The peer replies on its line
 * through a weak pointer and stops taking bytes once the script raises OutputStalls.
 */
#include "usb_printer_class_fixture.h"

UsbPrinterClassExchangePeer::UsbPrinterClassExchangePeer(std::vector<exchange::Step> steps)
    : script_(std::move(steps), exchange::Framing::StepPerDelivery) {}

std::size_t UsbPrinterClassExchangePeer::received(const std::uint8_t* data, std::size_t size) {
    // Returning 0 takes none of the offered bytes, which is how the stall shows to the device; the
    // script sees nothing more.
    if (stalled_)
        return 0;
    const exchange::Reaction reaction = script_.received(data, size);
    // The line is held weakly; if it is gone or not attached yet, the reply is dropped, but the
    // faults below still apply.
    auto line = line_.lock();
    if (line && !reaction.reply.empty())
        line->send(reaction.reply.data(), reaction.reply.size());
    for (exchange::Fault fault : reaction.faults) {
        if (fault == exchange::Fault::OutputStalls)
            stalled_ = true;
    }
    return size;
}

void UsbPrinterClassTest::SetUp() {
    winsim::testing::resetMachine();
    handlesBefore_ = winsim::testing::openHandleCount();
    threadsBefore_ = winsim::testing::runningThreadCount();
    windowsBefore_ = winsim::testing::openWindowCount();
    printersim::ModelConfig config;
    config.lineTime = 1ms;
    model_ = std::make_unique<printersim::PrinterModel>(config);
    link_ = std::make_unique<printersim::WinsimUsbPrinterClassLink>(*model_, kPort, u"SIM0001");
}

UsbPrinterClassExchangePeer& UsbPrinterClassTest::useExchangePeer(std::vector<exchange::Step> steps,
                                                                  std::uint32_t portNumber) {
    // The model's link is reset before the scripted device is added on the port; attach comes
    // after, since the line the peer replies on is what addUsbPrinterClassDevice returns.
    link_.reset();
    exchangePeer_ = std::make_shared<UsbPrinterClassExchangePeer>(std::move(steps));
    scriptedLine_ = winsim::testing::addUsbPrinterClassDevice(portNumber, u"SCRIPT1", exchangePeer_);
    exchangePeer_->attach(scriptedLine_);
    return *exchangePeer_;
}

void UsbPrinterClassTest::TearDown() {
    // Ports are closed first, then the link, scripted device and model go, so the counts compared
    // below see everything the ports made released.
    ports_.closeAll();
    link_.reset();
    if (scriptedLine_) {
        winsim::testing::removeUsbPrinterClassDevice(u"SCRIPT1");
        scriptedLine_.reset();
    }
    model_.reset();
    // Closing a port ends its device object, its power watcher's thread and
    // window, and leaves no device or device-set handle open.
    EXPECT_EQ(winsim::testing::openHandleCount(), handlesBefore_);
    EXPECT_EQ(winsim::testing::runningThreadCount(), threadsBefore_);
    EXPECT_EQ(winsim::testing::openWindowCount(), windowsBefore_);
    winsim::testing::resetMachine();
}

WirelanePort UsbPrinterClassTest::open(const std::u16string& name, uint32_t timeoutMs, const std::u16string& settings) {
    return ports_.open(name, settings, timeoutMs);
}

std::vector<exchange::Step> onlineStatusSteps() {
    return {
        {"first begin command", {0x1B, 0x1D, 0x03, 0x04, 0x00, 0x00}, {}},
        {"DLE EOT 3", {0x10, 0x04, 0x03}, {0x12}},
        {"DLE EOT 1: on line", {0x10, 0x04, 0x01}, {0x12}},
    };
}
