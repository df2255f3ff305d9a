#include "printersim/winsim_serial_link.h"

#include "printersim/reply_forwarding.h"

#include <mutex>

namespace printersim {

class WinsimSerialLink::Peer : public winsim::testing::SerialPeer {
  public:
    explicit Peer(PrinterModel& model) : model_(model) {}

    void attach(winsim::testing::SerialLine* line) {
        std::lock_guard<std::mutex> lk(mutex_);
        line_ = line;
    }

    void received(const std::uint8_t* data, std::size_t size) override { model_.feed(data, size); }

    void dtrChanged(bool on) override {
        bool reset = false;
        {
            std::lock_guard<std::mutex> lk(mutex_);
            // Closing drops DTR after the port stopped counting as open, so
            // only a drop while open starts a pulse.
            const bool open = line_ != nullptr && line_->isOpen();
            reset = dtr_.changed(on, open);
            if (reset)
                ++resets_;
        }
        if (reset)
            model_.reset();
    }

    unsigned resets() const {
        std::lock_guard<std::mutex> lk(mutex_);
        return resets_;
    }

  private:
    PrinterModel& model_;
    mutable std::mutex mutex_;
    winsim::testing::SerialLine* line_ = nullptr;
    winsim::testing::DtrPulse dtr_;
    unsigned resets_ = 0;
};

WinsimSerialLink::WinsimSerialLink(PrinterModel& model, std::u16string deviceName)
    : model_(model), deviceName_(std::move(deviceName)), peer_(std::make_shared<Peer>(model)) {
    plugIn();
    // A serial line has no connection to drop: only replies matter.
    subscription_ = forwardReplies(model_, [this](const Bytes& replies) {
        std::lock_guard<std::mutex> lk(lineMutex_);
        // Unplugged, the replies go nowhere, as on a pulled cable.
        if (plugged_)
            line_->send(replies.data(), replies.size());
    });
}

WinsimSerialLink::~WinsimSerialLink() {
    model_.unsubscribe(subscription_);
    unplug();
}

void WinsimSerialLink::plugIn() {
    line_ = winsim::testing::addSerialDevice(deviceName_, peer_);
    peer_->attach(line_.get());
    line_->setCts(true);
    line_->setDsr(true);
    plugged_ = true;
}

void WinsimSerialLink::unplug() {
    std::lock_guard<std::mutex> lk(lineMutex_);
    if (!plugged_)
        return;
    // Returns once the host's calls in progress have left the peer; the peer
    // only feeds the model, so holding the line's mutex here cannot block them.
    winsim::testing::removeSerialDevice(deviceName_);
    plugged_ = false;
}

void WinsimSerialLink::replug() {
    std::lock_guard<std::mutex> lk(lineMutex_);
    if (!plugged_)
        plugIn();
}

bool WinsimSerialLink::plugged() const {
    std::lock_guard<std::mutex> lk(lineMutex_);
    return plugged_;
}

unsigned WinsimSerialLink::resetCount() const { return peer_->resets(); }

} // namespace printersim
