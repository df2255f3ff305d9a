// Events with manual or automatic reset (unnamed; named events are not part
// of what the product uses).
#include "kernel_object.h"

namespace winsim {
namespace {

class Event : public Waitable {
public:
    Event(bool manualReset, bool signalled) : manualReset_(manualReset), signalled_(signalled) {}
    bool tryTake(bool&) override {
        if (!signalled_)
            return false;
        if (!manualReset_)
            signalled_ = false;
        return true;
    }
    void untake() override {
        if (!manualReset_)
            signalled_ = true;
    }
    void set(bool signalled) {
        {
            std::lock_guard<std::mutex> guard(waitLock());
            signalled_ = signalled;
        }
        if (signalled)
            notifyWaiters();
    }

private:
    const bool manualReset_;
    bool signalled_; // guarded by waitLock()
};

BOOL setEventState(HANDLE handle, bool signalled) {
    auto event = lookupHandleAs<Event>(handle);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    event->set(signalled);
    return TRUE;
}

} // namespace
} // namespace winsim

extern "C" HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState,
                                      LPCWSTR lpName) {
    if (lpName != nullptr && lpName[0] != 0) {
        SetLastError(ERROR_CALL_NOT_IMPLEMENTED);
        return nullptr;
    }
    HANDLE handle = winsim::insertHandle(std::make_shared<winsim::Event>(bManualReset != FALSE, bInitialState != FALSE));
    SetLastError(ERROR_SUCCESS);
    return handle;
}

extern "C" BOOL WINAPI SetEvent(HANDLE hEvent) { return winsim::setEventState(hEvent, true); }

extern "C" BOOL WINAPI ResetEvent(HANDLE hEvent) { return winsim::setEventState(hEvent, false); }
