// Event objects, shared with the Winsock event objects of ws2_32.
#pragma once

#include "kernel_object.h"

#include <functional>
#include <vector>

namespace winsim {

class Event : public Waitable {
  public:
    // Called with the wait lock held; true when the event is to be set.
    using Poller = std::function<bool()>;

    Event(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}
    bool tryTake(bool&) override;
    void untake() override;
    bool needsPolling() const override { return !pollers_.empty(); }
    void set(bool signalled);
    // The same with the wait lock already held.
    void setLocked(bool signalled) { signalled_ = signalled; }
    // Something outside the process that can set the event (a socket's
    // network events). Both take the wait lock.
    void addPoller(const void* key, Poller poller);
    void removePoller(const void* key);

  private:
    const bool manualReset_;
    bool signalled_;                                      // guarded by waitLock()
    std::vector<std::pair<const void*, Poller>> pollers_; // guarded by waitLock()
};

} // namespace winsim
