// LPT devices whose printer lives in another process: a program started with
// WINSIM_PARALLEL_DEVICES="LPT1=/path/of/socket[;NAME=/path...]" finds each
// named device plugged in at load, its far end reached over a Unix stream
// socket (see testing.h for the frames). This is how a separate program, such
// as the wirelane command, meets a printer a test runs. Vendor-USB COM
// devices come the same way from WINSIM_VENDOR_USB_DEVICES="COM5=/path[;...]",
// over the same frames: a write, the status byte asked, the reset as INIT.
#include "parallel_device.h"
#include "vendor_usb_device.h"

#include "../parallel_frames.h"

#include <ntddpar.h>

#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace winsim {
namespace {

// Where the printer's data frames go: the host's input queue of the device.
using DataSink = std::function<void(const std::uint8_t*, std::size_t)>;

class RemoteParallelPeer final : public testing::ParallelPeer {
  public:
    explicit RemoteParallelPeer(std::string path) : path_(std::move(path)) {}

    void attach(DataSink sink) {
        std::lock_guard<std::mutex> lock(mutex_);
        sink_ = std::move(sink);
    }

    std::size_t received(const std::uint8_t* data, std::size_t size) override {
        std::vector<std::uint8_t> frame =
            testing::frameHead(testing::kParallelFrameWrite, static_cast<std::uint32_t>(size));
        frame.insert(frame.end(), data, data + size);
        const std::optional<std::uint32_t> taken = request(frame, testing::kParallelFrameTaken);
        return taken ? *taken : 0; // a printer out of reach takes nothing
    }

    std::uint8_t status() override {
        const std::optional<std::uint32_t> status =
            request({testing::kParallelFrameQuery}, testing::kParallelFrameStatus);
        return status ? static_cast<std::uint8_t>(*status) : static_cast<std::uint8_t>(PARALLEL_NOT_CONNECTED);
    }

    void init() override { request({testing::kParallelFrameInit}, testing::kParallelFrameInitDone); }

  private:
    // Sends one request and waits for its answer; nullopt when the far end
    // cannot be reached or went away.
    std::optional<std::uint32_t> request(const std::vector<std::uint8_t>& frame, std::uint8_t answerKind) {
        std::lock_guard<std::mutex> one(requestMutex_);
        std::unique_lock<std::mutex> lock(mutex_);
        if (!connect(lock))
            return std::nullopt;
        answer_.reset();
        const int fd = fd_;
        lock.unlock();
        const bool sent = testing::sendFrameBytes(fd, frame.data(), frame.size());
        lock.lock();
        if (!sent)
            return std::nullopt;
        answered_.wait(lock, [&] { return answer_.has_value() || closed_; });
        if (!answer_ || answer_->first != answerKind)
            return std::nullopt;
        return answer_->second;
    }

    bool connect(std::unique_lock<std::mutex>& lock) {
        if (fd_ >= 0 && !closed_)
            return true;
        if (fd_ >= 0)
            return false; // the far end went away: the printer stays out of reach
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        if (path_.size() >= sizeof address.sun_path)
            return false;
        std::memcpy(address.sun_path, path_.c_str(), path_.size() + 1);
        const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0)
            return false;
        if (::connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
            ::close(fd);
            return false;
        }
        fd_ = fd;
        lock.unlock();
        // Lives as long as the connection, to the end of the process.
        std::thread([this, fd] { readFrames(fd); }).detach();
        lock.lock();
        return true;
    }

    void readFrames(int fd) {
        for (;;) {
            std::uint8_t kind = 0;
            if (!testing::receiveFrameBytes(fd, &kind, 1))
                break;
            if (kind == testing::kParallelFrameData) {
                std::vector<std::uint8_t> bytes;
                if (!testing::receiveFramePayload(fd, bytes))
                    break;
                DataSink sink;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    sink = sink_;
                }
                if (sink)
                    sink(bytes.data(), bytes.size());
                continue;
            }
            std::uint32_t value = 0;
            if (kind == testing::kParallelFrameTaken) {
                if (!testing::receiveFrameLength(fd, value))
                    break;
            } else if (kind == testing::kParallelFrameStatus) {
                std::uint8_t status = 0;
                if (!testing::receiveFrameBytes(fd, &status, 1))
                    break;
                value = status;
            } else if (kind != testing::kParallelFrameInitDone) {
                break; // not a frame of this link
            }
            std::lock_guard<std::mutex> lock(mutex_);
            answer_ = std::make_pair(kind, value);
            answered_.notify_all();
        }
        std::lock_guard<std::mutex> lock(mutex_);
        closed_ = true;
        answered_.notify_all();
    }

    const std::string path_;
    DataSink sink_;
    std::mutex requestMutex_; // one request at a time
    std::mutex mutex_;
    std::condition_variable answered_;
    int fd_ = -1; // kept open to the end of the process, as its reader uses it
    bool closed_ = false;
    std::optional<std::pair<std::uint8_t, std::uint32_t>> answer_;
};

// A vendor-USB printer over the same frames; a printer out of reach reports
// status byte 0.
class RemoteVendorUsbPeer final : public testing::VendorUsbPeer {
  public:
    explicit RemoteVendorUsbPeer(std::string path) : remote_(std::make_shared<RemoteParallelPeer>(std::move(path))) {}
    void attach(DataSink sink) { remote_->attach(std::move(sink)); }
    void received(const std::uint8_t* data, std::size_t size) override { remote_->received(data, size); }
    std::uint8_t statusByte() override {
        const std::uint8_t status = remote_->status();
        return status == static_cast<std::uint8_t>(PARALLEL_NOT_CONNECTED) ? 0 : status;
    }
    void reset() override { remote_->init(); }

  private:
    std::shared_ptr<RemoteParallelPeer> remote_;
};

// Each NAME=PATH of the variable, in order.
template <typename Plug> void forEachEntry(const char* variable, Plug plug) {
    const char* devices = std::getenv(variable);
    if (devices == nullptr)
        return;
    std::string text(devices);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find(';', start);
        if (end == std::string::npos)
            end = text.size();
        const std::string entry = text.substr(start, end - start);
        const std::size_t equals = entry.find('=');
        if (equals != std::string::npos && equals > 0) {
            const std::string name = entry.substr(0, equals);
            plug(std::u16string(name.begin(), name.end()), entry.substr(equals + 1));
        }
        start = end + 1;
    }
}

// Plugs in the devices the environment names, once, at load. The sink holds
// the line weakly: the line owns the peer.
struct RemoteDevicesFromEnvironment {
    RemoteDevicesFromEnvironment() {
        forEachEntry("WINSIM_PARALLEL_DEVICES", [](const std::u16string& name, const std::string& path) {
            auto peer = std::make_shared<RemoteParallelPeer>(path);
            std::weak_ptr<testing::ParallelLine> line = testing::addParallelDevice(name, peer);
            peer->attach([line](const std::uint8_t* data, std::size_t size) {
                if (auto plugged = line.lock())
                    plugged->send(data, size);
            });
        });
        forEachEntry("WINSIM_VENDOR_USB_DEVICES", [](const std::u16string& name, const std::string& path) {
            auto peer = std::make_shared<RemoteVendorUsbPeer>(path);
            std::weak_ptr<testing::VendorUsbLine> line = testing::addVendorUsbDevice(name, u"", peer);
            peer->attach([line](const std::uint8_t* data, std::size_t size) {
                if (auto plugged = line.lock())
                    plugged->send(data, size);
            });
        });
    }
};

const RemoteDevicesFromEnvironment remoteDevices;

} // namespace
} // namespace winsim
