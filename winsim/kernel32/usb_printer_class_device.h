// A USB printer-class device of the simulated machine: the host's side (the
// overlapped transfers and driver requests on its handles) and the far end's
// side (testing::UsbPrinterClassLine) over one state.
#pragma once

#include "../testing/usb_printer_class.h"
#include "device_namespace.h"
#include "overlapped.h"

#include <cstdint>
#include <deque>
#include <list>
#include <map>
#include <mutex>
#include <set>
#include <vector>

namespace winsim {

class UsbPrinterClassDevice final : public Device,
                                    public testing::UsbPrinterClassLine,
                                    public std::enable_shared_from_this<UsbPrinterClassDevice> {
  public:
    struct Names {
        std::u16string printerInstanceId;
        std::u16string devicePath;
        std::u16string interfaceKeyPath;
    };
    UsbPrinterClassDevice(std::shared_ptr<testing::UsbPrinterClassPeer> peer, Names names);

    // Device
    std::shared_ptr<DeviceChannel> open(DWORD desiredAccess, DWORD& error) override;
    std::shared_ptr<DeviceChannel> openShared(DWORD desiredAccess, DWORD shareMode, DWORD& error) override;
    bool servesOverlapped() const override { return true; }
    void unplug() override;

    // The host's requests, for the open numbered `openNumber`.
    void startRead(std::uint64_t openNumber, const std::shared_ptr<IoRequest>& request, void* buffer, DWORD size);
    void startWrite(std::uint64_t openNumber, const std::shared_ptr<IoRequest>& request, const void* data, DWORD size);
    void startControl(std::uint64_t openNumber, const std::shared_ptr<IoRequest>& request, DWORD code, void* out,
                      DWORD outSize);
    DWORD cancel(std::uint64_t openNumber, std::thread::id thread);
    void close(std::uint64_t openNumber);

    // testing::UsbPrinterClassLine
    void send(const std::uint8_t* data, std::size_t size) override;
    void resume() override;
    void endWritesAfter(std::size_t bytes) override;
    void holdRequests(bool held) override;
    void holdOpen(bool held) override;
    void refuseCancel(bool refused) override;
    unsigned pendingRequests() const override;
    std::u16string printerInstanceId() const override { return names_.printerInstanceId; }
    std::u16string devicePath() const override { return names_.devicePath; }
    std::u16string interfaceKeyPath() const override { return names_.interfaceKeyPath; }
    unsigned openCount() const override;
    unsigned cancelledRequests() const override;
    unsigned softResets() const override;
    unsigned statusRequests() const override;
    bool isOpen() const override;
    std::size_t pendingInput() const override;

  private:
    enum class Kind { Read, Write, Control };
    struct Pending {
        Kind kind;
        std::uint64_t openNumber;
        std::shared_ptr<IoRequest> request;
        std::uint8_t* buffer;     // a read's buffer, a control's output
        const std::uint8_t* data; // a write's bytes
        DWORD size;               // a read's or write's size, a control's output size
        DWORD done;               // bytes moved so far
        DWORD code;               // a control's code
    };
    struct Completion {
        std::shared_ptr<IoRequest> request;
        DWORD error;
        DWORD count;
    };
    using Completions = std::vector<Completion>;

    static void finish(const Completions& completions);
    // Called with mutex_ held: hands queued input to pending reads.
    void serveReads(Completions& done);
    // Called with peerMutex_ held, not mutex_: the driver request, answered.
    DWORD answerControl(DWORD code, std::uint8_t* out, DWORD outSize, DWORD& returned);
    // Called with peerMutex_ held: offers pending writes their rest, in order.
    void feedWrites(Completions& done);
    // Called with mutex_ held: where the write request ends.
    DWORD writeEnd(const Pending& write) const;
    void endPending(const std::function<bool(const Pending&)>& which, DWORD error, bool cancelled);

    const Names names_;
    std::mutex peerMutex_; // one peer call at a time; never taken under mutex_
    std::shared_ptr<testing::UsbPrinterClassPeer> peer_;

    mutable std::mutex mutex_;
    bool unplugged_ = false;
    bool heldElsewhere_ = false;
    bool requestsHeld_ = false;
    bool cancelRefused_ = false;
    std::set<std::uint64_t> closed_;       // opens closed while requests of theirs were kept
    std::size_t writeEnd_ = 0;             // bytes that end a write request; 0: all of them
    std::map<std::uint64_t, DWORD> opens_; // open number -> sharing mode
    std::uint64_t openNumber_ = 0;
    std::deque<std::vector<std::uint8_t>> input_; // packets for the host, oldest first
    std::list<Pending> pending_;
    unsigned opensMade_ = 0;
    unsigned cancelled_ = 0;
    unsigned softResets_ = 0;
    unsigned statusRequests_ = 0;
};

// One open of a UsbPrinterClassDevice, behind the handle CreateFileW returned.
class UsbPrinterClassChannel final : public DeviceChannel {
  public:
    UsbPrinterClassChannel(std::shared_ptr<UsbPrinterClassDevice> device, std::uint64_t openNumber)
        : device_(std::move(device)), openNumber_(openNumber) {}
    DWORD read(void* buffer, DWORD size, DWORD& done) override;
    DWORD write(const void* buffer, DWORD size, DWORD& done) override;
    DWORD control(DWORD code, const void* in, DWORD inSize, void* out, DWORD outSize, DWORD& returned) override;
    void close() override { device_->close(openNumber_); }
    void startRead(const std::shared_ptr<IoRequest>& request, void* buffer, DWORD size) override {
        device_->startRead(openNumber_, request, buffer, size);
    }
    void startWrite(const std::shared_ptr<IoRequest>& request, const void* data, DWORD size) override {
        device_->startWrite(openNumber_, request, data, size);
    }
    void startControl(const std::shared_ptr<IoRequest>& request, DWORD code, const void*, DWORD, void* out,
                      DWORD outSize) override {
        device_->startControl(openNumber_, request, code, out, outSize);
    }
    DWORD cancel(std::thread::id thread) override { return device_->cancel(openNumber_, thread); }

  private:
    const std::shared_ptr<UsbPrinterClassDevice> device_;
    const std::uint64_t openNumber_;
};

} // namespace winsim
