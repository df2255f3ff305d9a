/*
 * Connects a printer model to a winsim USB printer-class device. Host writes reach Peer, which
 * enforces a stall budget and feeds the model; status reads and soft resets also go through Peer.
 * Replies are forwarded to whichever line is current. line_ is replaced on every plugIn, so it is
 * stored and loaded atomically, because the reply callback may read it at the same time.
 */
#include "printersim/winsim_usb_printer_class_link.h"

#include "printersim/reply_forwarding.h"

#include <algorithm>
#include <mutex>

namespace printersim {

namespace {

constexpr std::uint8_t kNoError = 0x08;
constexpr std::uint8_t kSelected = 0x10;
constexpr std::uint8_t kPaperEmpty = 0x20;

} // namespace

// Worked values: on line with no error gives 0x18, adding paper end gives 0x38, and off line with
// an unrecoverable error gives 0.
std::uint8_t usbPortStatusByte(const Status& status) {
    std::uint8_t byte = 0;
    if (!status.has(Flag::UnrecoverableError))
        byte |= kNoError;
    if (!status.offline())
        byte |= kSelected;
    if (status.has(Flag::PaperEnd))
        byte |= kPaperEmpty;
    return byte;
}

class WinsimUsbPrinterClassLink::Peer : public winsim::testing::UsbPrinterClassPeer {
  public:
    explicit Peer(PrinterModel& model) : model_(model) {}

    // stallAfter_ is a remaining budget shared across writes. Set to 5, a 3-byte write takes 3 and
    // leaves 2, a 4-byte write then takes 2 and leaves 0, and later writes take 0 until the budget
    // is cleared.
    std::size_t received(const std::uint8_t* data, std::size_t size) override {
        std::size_t taken = size;
        {
            std::lock_guard<std::mutex> lk(mutex_);
            if (stallAfter_) {
                taken = std::min(size, *stallAfter_);
                *stallAfter_ -= taken;
            }
        }
        model_.feed(data, taken);
        return taken;
    }

    // No lock is taken, because only the model is read.
    std::uint8_t portStatus() override { return usbPortStatusByte(model_.status()); }

    void softReset() override {
        {
            std::lock_guard<std::mutex> lk(mutex_);
            ++resets_;
        }
        model_.reset();
    }

    void setStallAfter(std::optional<std::size_t> bytes) {
        std::lock_guard<std::mutex> lk(mutex_);
        stallAfter_ = bytes;
    }
    unsigned resets() const {
        std::lock_guard<std::mutex> lk(mutex_);
        return resets_;
    }

  private:
    PrinterModel& model_;
    mutable std::mutex mutex_;
    std::optional<std::size_t> stallAfter_;
    unsigned resets_ = 0;
};

WinsimUsbPrinterClassLink::WinsimUsbPrinterClassLink(PrinterModel& model, std::uint32_t portNumber,
                                                     std::u16string serial)
    : model_(model), portNumber_(portNumber), serial_(std::move(serial)), peer_(std::make_shared<Peer>(model)) {
    plugIn();
    subscription_ = forwardReplies(model_, [this](const Bytes& replies) {
        // The local copy holds its own reference, so the line stays alive during send even if
        // plugIn replaces line_ meanwhile.
        std::shared_ptr<winsim::testing::UsbPrinterClassLine> line = std::atomic_load(&line_);
        if (line)
            line->send(replies.data(), replies.size());
    });
}

WinsimUsbPrinterClassLink::~WinsimUsbPrinterClassLink() {
    model_.unsubscribe(subscription_);
    // Returns once the host's calls in progress have left the peer.
    winsim::testing::removeUsbPrinterClassDevice(serial_);
}

void WinsimUsbPrinterClassLink::setStallAfter(std::optional<std::size_t> bytes) {
    peer_->setStallAfter(bytes);
    // Only clearing the budget resumes stalled transfers; setting a new budget does not.
    if (!bytes)
        line_->resume();
}

// line_ is left as it is until the next plugIn replaces it.
void WinsimUsbPrinterClassLink::unplug() { winsim::testing::removeUsbPrinterClassDevice(serial_); }

void WinsimUsbPrinterClassLink::plugIn() {
    // The new line gets the same port number and serial each time.
    std::atomic_store(&line_, winsim::testing::addUsbPrinterClassDevice(portNumber_, serial_, peer_));
}

void WinsimUsbPrinterClassLink::holdOpen(bool held) { line_->holdOpen(held); }

unsigned WinsimUsbPrinterClassLink::resetCount() const { return peer_->resets(); }

} // namespace printersim
