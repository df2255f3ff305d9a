/*
 * Connects a printer model to a winsim vendor-USB COM device. It also supplies the driver's status
 * byte and the SERIALCOMM instance path. Peer feeds host writes to the model, answers status
 * requests and counts resets. The link tracks whether the device is plugged in under lineMutex_,
 * and the reply callback checks that flag under the same mutex, so replies are dropped while
 * unplugged.
 */
#include "printersim/winsim_usb_vendor_link.h"

#include "printersim/reply_forwarding.h"

#include <atomic>
#include <cstdio>

namespace printersim {

std::uint8_t usbVendorStatusByte(const Status& status) {
    // Any of four error conditions clears the no-error bit. For example, a cutter error while on
    // line gives only 0x10.
    const bool error = status.has(Flag::UnrecoverableError) || status.has(Flag::CutterError) ||
                       status.has(Flag::MechanicalError) || status.autoRecoverableError();
    std::uint8_t byte = 0;
    if (!error)
        byte |= 0x08;
    if (!status.offline())
        byte |= 0x10;
    if (status.has(Flag::PaperEnd))
        byte |= 0x20;
    return byte;
}

std::u16string usbVendorInstancePath(std::uint16_t vendorId, std::uint16_t productId, const std::u16string& serial) {
    char ids[40];
    // The longest output is 26 characters plus the NUL, which fits in 40. %04X pads to four
    // uppercase digits, so 0x1A becomes "001A".
    std::snprintf(ids, sizeof ids, "\\??\\USB#VID_%04X&PID_%04X#", vendorId, productId);
    // The ASCII characters are widened one by one to char16_t.
    std::u16string path(ids, ids + std::char_traits<char>::length(ids));
    return path + serial + u"#{86e0d1e0-8089-11d0-9ce4-08003e301f73}";
}

class WinsimUsbVendorLink::Peer : public winsim::testing::UsbVendorPeer {
  public:
    explicit Peer(PrinterModel& model) : model_(model) {}
    void received(const std::uint8_t* data, std::size_t size) override { model_.feed(data, size); }
    std::uint8_t statusByte() override { return usbVendorStatusByte(model_.status()); }
    void reset() override {
        // resets_ is atomic, so resets() reads it without a lock.
        ++resets_;
        model_.reset();
    }
    unsigned resets() const { return resets_; }

  private:
    PrinterModel& model_;
    std::atomic<unsigned> resets_{0};
};

WinsimUsbVendorLink::WinsimUsbVendorLink(PrinterModel& model, std::u16string comName, std::u16string instancePath)
    : model_(model), comName_(std::move(comName)), instancePath_(std::move(instancePath)),
      peer_(std::make_shared<Peer>(model)) {
    plugIn();
    subscription_ = forwardReplies(model_, [this](const Bytes& replies) {
        // Holding lineMutex_ keeps a reply from going to a line that unplug or replug is
        // replacing.
        std::lock_guard<std::mutex> lk(lineMutex_);
        if (plugged_)
            line_->send(replies.data(), replies.size());
    });
}

WinsimUsbVendorLink::~WinsimUsbVendorLink() {
    // Unsubscribing first means replies stop before the device is removed.
    model_.unsubscribe(subscription_);
    unplug();
}

void WinsimUsbVendorLink::plugIn() {
    // This runs without taking lineMutex_, so callers must already hold it, except the
    // constructor.
    line_ = winsim::testing::addUsbVendorDevice(comName_, instancePath_, peer_);
    plugged_ = true;
}

void WinsimUsbVendorLink::unplug() {
    std::lock_guard<std::mutex> lk(lineMutex_);
    if (!plugged_)
        return;
    // Returns once the host's calls in progress have left the peer; the peer
    // only feeds the model, so holding the line's mutex here cannot block them.
    winsim::testing::removeUsbVendorDevice(comName_);
    // Once cleared, replies are dropped and a second unplug returns at once.
    plugged_ = false;
}

void WinsimUsbVendorLink::replug() {
    std::lock_guard<std::mutex> lk(lineMutex_);
    // Replug does nothing while the device is still plugged in.
    if (!plugged_)
        plugIn();
}

bool WinsimUsbVendorLink::plugged() const {
    std::lock_guard<std::mutex> lk(lineMutex_);
    return plugged_;
}

unsigned WinsimUsbVendorLink::resetCount() const { return peer_->resets(); }

} // namespace printersim
