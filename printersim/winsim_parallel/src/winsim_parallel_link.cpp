/*
 * Connects a printer model to a winsim parallel device. Host calls (writes, status reads, INIT
 * pulses) reach Peer, which feeds, queries or resets the model. The link's setters change Peer's
 * port conditions under Peer's own mutex. The model's replies are forwarded through forwardReplies
 * to line_->send. Construction adds the device before subscribing, and destruction unsubscribes
 * before removing the device.
 */
#include "printersim/winsim_parallel_link.h"

#include "printersim/reply_forwarding.h"

#include <algorithm>
#include <mutex>

namespace printersim {

namespace {

constexpr std::uint8_t kPaperEmpty = 0x04;
constexpr std::uint8_t kOffLine = 0x08;
constexpr std::uint8_t kPowerOff = 0x10;
constexpr std::uint8_t kNotConnected = 0x20;
constexpr std::uint8_t kSelected = 0x80;

} // namespace

// Not connected outranks power off, which outranks the model's state. For example, off line with
// paper end gives 0x08|0x04 = 0x0C, on line with paper end gives 0x84, and both flags set give
// 0x20.
std::uint8_t parallelStatusByte(const Status& status, bool powerOff, bool notConnected) {
    if (notConnected)
        return kNotConnected;
    if (powerOff)
        return kPowerOff;
    std::uint8_t byte = status.offline() ? kOffLine : kSelected;
    if (status.has(Flag::PaperEnd))
        byte |= kPaperEmpty;
    return byte;
}

class WinsimParallelLink::Peer : public winsim::testing::ParallelPeer {
  public:
    explicit Peer(PrinterModel& model) : model_(model) {}

    // The limit applies to each write and is never used up. With busyAfter_ at 3, a 10-byte write
    // feeds 3 bytes and returns 3, and so does the next; at 0 every write returns 0.
    std::size_t received(const std::uint8_t* data, std::size_t size) override {
        std::size_t taken = size;
        {
            std::lock_guard<std::mutex> lk(mutex_);
            if (busyAfter_)
                taken = std::min(size, *busyAfter_);
        }
        model_.feed(data, taken);
        return taken;
    }

    // The flags are copied under the lock and the model is queried after it is released, so Peer's
    // mutex is never held while calling into the model.
    std::uint8_t status() override {
        bool powerOff = false;
        bool notConnected = false;
        {
            std::lock_guard<std::mutex> lk(mutex_);
            powerOff = powerOff_;
            notConnected = notConnected_;
        }
        return parallelStatusByte(model_.status(), powerOff, notConnected);
    }

    // Only the counter is guarded; the model reset runs outside Peer's lock.
    void init() override {
        {
            std::lock_guard<std::mutex> lk(mutex_);
            ++resets_;
        }
        model_.reset();
    }

    void setPowerOff(bool off) {
        std::lock_guard<std::mutex> lk(mutex_);
        powerOff_ = off;
    }
    void setNotConnected(bool notConnected) {
        std::lock_guard<std::mutex> lk(mutex_);
        notConnected_ = notConnected;
    }
    void setBusyAfter(std::optional<std::size_t> bytes) {
        std::lock_guard<std::mutex> lk(mutex_);
        busyAfter_ = bytes;
    }
    unsigned resets() const {
        std::lock_guard<std::mutex> lk(mutex_);
        return resets_;
    }

  private:
    PrinterModel& model_;
    mutable std::mutex mutex_;
    bool powerOff_ = false;
    bool notConnected_ = false;
    std::optional<std::size_t> busyAfter_;
    unsigned resets_ = 0;
};

WinsimParallelLink::WinsimParallelLink(PrinterModel& model, std::u16string deviceName)
    : model_(model), deviceName_(std::move(deviceName)), peer_(std::make_shared<Peer>(model)) {
    // peer_ exists before the device is added, and line_ is set before forwardReplies subscribes,
    // so the reply callback never finds line_ empty.
    line_ = winsim::testing::addParallelDevice(deviceName_, peer_);
    // A parallel port has no connection to drop: only replies matter.
    subscription_ =
        forwardReplies(model_, [this](const Bytes& replies) { line_->send(replies.data(), replies.size()); });
}

WinsimParallelLink::~WinsimParallelLink() {
    // Unsubscribing first means no reply is sent to a line that is being removed.
    model_.unsubscribe(subscription_);
    // Returns once the host's calls in progress have left the peer.
    winsim::testing::removeParallelDevice(deviceName_);
}

void WinsimParallelLink::setPowerOff(bool off) { peer_->setPowerOff(off); }
void WinsimParallelLink::setNotConnected(bool notConnected) { peer_->setNotConnected(notConnected); }
void WinsimParallelLink::setBusyAfter(std::optional<std::size_t> bytes) { peer_->setBusyAfter(bytes); }
unsigned WinsimParallelLink::resetCount() const { return peer_->resets(); }

} // namespace printersim
