/*
 * Serves a named pipe as the printer's device, with several overlapped instances that each track a
 * connect, a read and a write through their own manual-reset event. `serve` waits on the stop
 * handles, the printer's signal and every pending event. After each wake it polls all instances
 * with `advance`, tops up the listening ones with `keepListening` and offers the front reply with
 * `offerReply`. Data read from a client goes to the printer at once. A reply leaves the printer's
 * queue only when a write completes, so one that is cancelled or fails is offered again. The
 * `order` of each instance comes from the shared `connections_` counter and picks the newest
 * client for replies.
 */
#include "pipe_device.h"

#include <algorithm>
#include <stdexcept>

namespace usb_printer_class_host {

namespace {

// Clients open the device for every transfer, and a read that waits for
// nothing opens, cancels and closes before this host has run again: a pipe
// instance reconnects only once the host has seen its client go. So this many
// wait for clients at all times, more than a client opens in a row without
// needing the host (the transport's status query opens three times).
constexpr size_t kListeningInstances = 4;

} // namespace

PipeDevice::PipeDevice(std::wstring pipeName, PrinterLink& printer)
    : pipeName_(std::move(pipeName)), printer_(printer) {
    keepListening();
}

// Every pending operation is cancelled and then awaited before the Instance destructors close the
// pipe and events, because the system still writes into each OVERLAPPED and buffer until the
// operation ends.
PipeDevice::~PipeDevice() {
    for (auto& instance : instances_) {
        CancelIo(instance->pipe);
        for (Operation* operation : {&instance->connect, &instance->read, &instance->write}) {
            DWORD count = 0;
            if (operation->pending)
                GetOverlappedResult(instance->pipe, &operation->overlapped, &count, TRUE);
        }
    }
}

std::unique_ptr<PipeDevice::Instance> PipeDevice::newInstance() {
    // Only the first instance claims the name exclusively, so the device fails to start when
    // another process already serves this pipe. Later instances join it.
    const DWORD first = instances_.empty() ? FILE_FLAG_FIRST_PIPE_INSTANCE : 0;
    // Buffers of 0: a write ends only when the other side has read it.
    HANDLE pipe = CreateNamedPipeW(pipeName_.c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED | first,
                                   PIPE_TYPE_BYTE | PIPE_READMODE_BYTE | PIPE_WAIT | PIPE_REJECT_REMOTE_CLIENTS,
                                   PIPE_UNLIMITED_INSTANCES, 0, 0, 0, nullptr);
    if (pipe == INVALID_HANDLE_VALUE)
        throw std::runtime_error("CreateNamedPipeW failed with " + std::to_string(GetLastError()));
    return std::unique_ptr<Instance>(new Instance(pipe));
}

void PipeDevice::listen(Instance& instance) {
    instance.connect.reset();
    // An overlapped connect normally reports ERROR_IO_PENDING and completes through the event,
    // which `advance` sees later.
    if (ConnectNamedPipe(instance.pipe, &instance.connect.overlapped) || GetLastError() == ERROR_IO_PENDING) {
        instance.connect.pending = true;
        return;
    }
    // The client connected between creation and this call. No completion will signal the event, so
    // the instance is marked connected and reads start here.
    if (GetLastError() == ERROR_PIPE_CONNECTED) {
        instance.connected = true;
        instance.order = ++connections_;
        startRead(instance);
        return;
    }
    // A client that came and went before the wait: listen afresh.
    DisconnectNamedPipe(instance.pipe);
    instance.connect.reset();
    // If this retry fails too, the instance stays idle, with nothing pending. It then no longer
    // counts as listening, and keepListening adds a fresh instance in its place.
    instance.connect.pending =
        ConnectNamedPipe(instance.pipe, &instance.connect.overlapped) || GetLastError() == ERROR_IO_PENDING;
}

void PipeDevice::keepListening() {
    // Only instances with a pending connect count; connected or idle ones do not. Instances are
    // never removed, so the vector grows to the peak number of clients plus four.
    size_t listening = static_cast<size_t>(std::count_if(
        instances_.begin(), instances_.end(), [](const std::unique_ptr<Instance>& i) { return i->connect.pending; }));
    for (; listening < kListeningInstances; ++listening) {
        instances_.push_back(newInstance());
        listen(*instances_.back());
    }
}

void PipeDevice::startRead(Instance& instance) {
    instance.read.reset();
    // Reads at most sizeof in (4096) bytes per completion. A read that cannot start, such as when
    // the client is already gone, ends the connection and the instance listens again.
    if (ReadFile(instance.pipe, instance.in, sizeof instance.in, nullptr, &instance.read.overlapped) ||
        GetLastError() == ERROR_IO_PENDING) {
        instance.read.pending = true;
        return;
    }
    disconnect(instance);
}

void PipeDevice::disconnect(Instance& instance) {
    // Cancelling first makes the blocking waits below return at once instead of waiting for a
    // client that is gone.
    if (instance.read.pending || instance.write.pending)
        CancelIo(instance.pipe);
    DWORD count = 0;
    if (instance.read.pending)
        GetOverlappedResult(instance.pipe, &instance.read.overlapped, &count, TRUE);
    instance.read.pending = false;
    if (instance.write.pending && GetOverlappedResult(instance.pipe, &instance.write.overlapped, &count, TRUE))
        printer_.popFront(); // read just before the client went
    // A write that was cancelled leaves the packet at the printer's front for the next client.
    instance.write.pending = false;
    instance.connected = false;
    DisconnectNamedPipe(instance.pipe);
    listen(instance);
}

PipeDevice::Outcome PipeDevice::finished(Instance& instance, Operation& operation, DWORD& count) {
    if (!operation.pending)
        return Outcome::Running;
    count = 0;
    // The FALSE argument polls without blocking; `count` receives the bytes moved when the
    // operation is done.
    if (GetOverlappedResult(instance.pipe, &operation.overlapped, &count, FALSE)) {
        operation.pending = false;
        return Outcome::Done;
    }
    if (GetLastError() == ERROR_IO_INCOMPLETE)
        return Outcome::Running;
    // Any other error, such as a broken pipe, ends the operation as failed.
    operation.pending = false;
    return Outcome::Failed;
}

bool PipeDevice::advance(Instance& instance) {
    DWORD count = 0;
    // A failed connect just listens again. A completed one gets the next order number and starts
    // reading.
    switch (finished(instance, instance.connect, count)) {
    case Outcome::Done:
        instance.connected = true;
        instance.order = ++connections_;
        startRead(instance);
        break;
    case Outcome::Failed:
        listen(instance);
        break;
    case Outcome::Running:
        break;
    }
    switch (finished(instance, instance.write, count)) {
    case Outcome::Done:
        printer_.popFront();
        break;
    case Outcome::Failed: // left unread: the packet stays for the next read
    case Outcome::Running:
        break;
    }
    switch (finished(instance, instance.read, count)) {
    case Outcome::Done:
        // The printer refusing data is the only case that returns false, and serve then stops.
        if (!printer_.send(instance.in, count))
            return false;
        startRead(instance);
        break;
    case Outcome::Failed:
        disconnect(instance);
        break;
    case Outcome::Running:
        break;
    }
    return true;
}

// At most one write is outstanding across all instances. It goes to the connected instance with
// the highest order, that is, the client that connected last.
void PipeDevice::offerReply() {
    for (auto& instance : instances_) {
        if (instance->write.pending)
            return; // one packet at a time: a read takes one
    }
    Instance* latest = nullptr;
    for (auto& instance : instances_) {
        if (instance->connected && (!latest || instance->order > latest->order))
            latest = instance.get();
    }
    if (!latest)
        return;
    // The packet is copied into the instance so its buffer stays valid until the overlapped write
    // ends. An empty front means no reply is waiting.
    latest->out = printer_.front();
    if (latest->out.empty())
        return;
    latest->write.reset();
    if (WriteFile(latest->pipe, latest->out.data(), static_cast<DWORD>(latest->out.size()), nullptr,
                  &latest->write.overlapped) ||
        GetLastError() == ERROR_IO_PENDING)
        latest->write.pending = true;
}

bool PipeDevice::serve(const std::vector<HANDLE>& stops) {
    for (;;) {
        // The stop handles come first, so an index below stops.size() identifies a stop. For
        // example, with two stops, index 1 returns true and index 2 or higher goes on to process
        // the instances.
        std::vector<HANDLE> waits(stops);
        // Replies matter once a client could take one.
        const bool writing = std::any_of(instances_.begin(), instances_.end(),
                                         [](const std::unique_ptr<Instance>& i) { return i->write.pending; });
        const bool connected = std::any_of(instances_.begin(), instances_.end(),
                                           [](const std::unique_ptr<Instance>& i) { return i->connected; });
        // The printer's signal is left out while a write is pending or no client is connected, so
        // a queued reply does not wake the loop over and over.
        if (connected && !writing)
            waits.push_back(printer_.signal());
        for (auto& instance : instances_) {
            for (Operation* operation : {&instance->connect, &instance->read, &instance->write}) {
                if (operation->pending)
                    waits.push_back(operation->event);
            }
        }
        const DWORD woken = WaitForMultipleObjects(static_cast<DWORD>(waits.size()), waits.data(), FALSE, INFINITE);
        if (woken < WAIT_OBJECT_0 + stops.size())
            return true;
        // WAIT_FAILED is above every valid index, so it passes the stop check and is caught here.
        if (woken == WAIT_FAILED)
            throw std::runtime_error("WaitForMultipleObjects failed with " + std::to_string(GetLastError()));
        // The woken index is not mapped back to an operation; every instance is polled, and those
        // with nothing finished stay Running.
        for (auto& instance : instances_) {
            if (!advance(*instance))
                return false;
        }
        keepListening();
        offerReply();
        // Checked after this round's work, so data already read has reached the printer before
        // serve reports the closed connection.
        if (printer_.closed())
            return false;
    }
}

} // namespace usb_printer_class_host
