/*
 * Models a receipt printer fed by a host. feed() pulls real-time requests out of the arriving
 * bytes and answers them at once; the remaining bytes queue in a command parser. A printer thread
 * takes one command at a time and updates format, line and status state. It then waits out the
 * simulated print time with the lock released and appends the printed items to a bounded
 * transcript. A second thread hands queued events (status changes, printed items, replies, drops)
 * to subscribed listeners without holding the model lock. Model state sits under m_, and private
 * helpers such as reply, post, changeStatus and clearBuffers are called with it held.
 */
#include "printersim/printer_model.h"

#include "command_parser.h"
#include "realtime_scanner.h"

namespace printersim {
namespace {

// Tab stops fall every eight columns. A Tab whose next stop lies past the paper width does
// nothing.
constexpr int kTabWidth = 8;
// A graphic takes about as long as this many text lines.
constexpr int kGraphicLines = 4;

// Both the binary parameter and its ASCII digit are accepted, so ESC a 1 and ESC a '1' both
// center. Any other value, 0 and '0' included, aligns left.
Alignment alignmentFrom(int n) {
    switch (n) {
    case 1:
    case '1':
        return Alignment::Center;
    case 2:
    case '2':
        return Alignment::Right;
    default:
        return Alignment::Left;
    }
}

} // namespace

PrinterModel::PrinterModel(ModelConfig config)
    : config_(config), parser_(std::make_unique<CommandParser>()), scanner_(std::make_unique<RealtimeScanner>()) {
    // A width of at least one keeps the wrap test in addText and the tab-stop check meaningful;
    // with zero columns every character would print on its own line.
    if (config_.columns < 1)
        config_.columns = 1;
    // Both threads start last, after every member they use has been built.
    printer_ = std::thread([this] { printerLoop(); });
    eventThread_ = std::thread([this] { eventLoop(); });
}

PrinterModel::~PrinterModel() {
    {
        std::lock_guard<std::mutex> lk(m_);
        // stop_ is set under the lock and every condition variable is woken. This lets each waiter
        // return before the joins: the printer mid-print, the event thread, and any waitIdle or
        // waitReplies caller. Events still queued are not delivered.
        stop_ = true;
    }
    workCv_.notify_all();
    replyCv_.notify_all();
    idleCv_.notify_all();
    eventCv_.notify_all();
    printer_.join();
    eventThread_.join();
}

// --- host side -----------------------------------------------------------------

void PrinterModel::feed(const std::uint8_t* data, std::size_t size) {
    std::lock_guard<std::mutex> lk(m_);
    bytesReceived_ += size;
    // Raw bytes are recorded before real-time requests are removed, so takeFed returns exactly
    // what the host sent.
    if (recordFed_)
        fed_.insert(fed_.end(), data, data + size);
    std::vector<std::uint8_t> queued;
    queued.reserve(size);
    // Real-time requests are answered here, on the host's thread and under the lock, ahead of
    // every queued command. Only the remaining bytes reach the parser.
    scanner_->scan(data, size, queued,
                   [this](const RealtimeScanner::Request& r) { answerOnArrival(static_cast<int>(r.kind), r.n); });
    if (!queued.empty()) {
        parser_->append(queued.data(), queued.size());
        // A new generation lifts a stall on an incomplete command, so the printer thread tries
        // parsing again.
        ++inputGeneration_;
        workCv_.notify_all();
    }
}

void PrinterModel::recordFed(bool on) {
    std::lock_guard<std::mutex> lk(m_);
    recordFed_ = on;
}

Bytes PrinterModel::takeFed() {
    std::lock_guard<std::mutex> lk(m_);
    Bytes out;
    // Swapping hands over the recorded bytes and leaves the record empty for the next take.
    out.swap(fed_);
    return out;
}

std::uint64_t PrinterModel::bytesReceived() const {
    std::lock_guard<std::mutex> lk(m_);
    return bytesReceived_;
}

// A clear request is honoured even when muted, while status requests get no answer then. A DLE EOT
// with n outside 1 to 4 gets no reply because realTimeStatus returns nothing for it.
void PrinterModel::answerOnArrival(int kind, std::uint8_t n) {
    if (kind == static_cast<int>(RealtimeScanner::Request::Kind::ClearBuffers)) {
        clearBuffers();
        return;
    }
    if (muted_)
        return;
    if (kind == static_cast<int>(RealtimeScanner::Request::Kind::Status)) {
        if (auto b = realTimeStatus(status_, n))
            reply(ReplyKind::Plain, Bytes{*b});
        return;
    }
    const auto block = statusBlock(status_);
    reply(ReplyKind::Plain, Bytes(block.begin(), block.end()));
}

void PrinterModel::clearBuffers() {
    // Everything received and not yet printed goes, also while off line; the
    // command being printed finishes. Status, the ETB counter and the
    // completion state stay.
    parser_->clear();
    // Bumping the generation also ends a stall on a partial command that has just been discarded.
    ++inputGeneration_;
    line_.clear();
    lineColumns_ = 0;
    ++clearRequests_;
    // Waiters in waitIdle may now find the model idle.
    idleCv_.notify_all();
    if (!muted_)
        reply(ReplyKind::Plain, Bytes{0x37, 0x25, 0x00});
}

std::uint64_t PrinterModel::clearRequests() const {
    std::lock_guard<std::mutex> lk(m_);
    return clearRequests_;
}

// Replies of every kind are joined in queue order into one buffer; an empty queue gives an empty
// result.
Bytes PrinterModel::takeReplies() {
    std::lock_guard<std::mutex> lk(m_);
    Bytes out;
    for (const auto& r : replies_)
        out.insert(out.end(), r.bytes.begin(), r.bytes.end());
    replies_.clear();
    return out;
}

// Waits up to the timeout for a first reply, then takes all queued ones. On timeout or stop the
// result can be empty.
Bytes PrinterModel::waitReplies(std::chrono::milliseconds timeout) {
    {
        Lock lk(m_);
        replyCv_.wait_for(lk, timeout, [this] { return stop_ || !replies_.empty(); });
    }
    return takeReplies();
}

// Discards the queues, format, automatic status mode and completion block state, and zeroes the
// ETB counter. Other status flags and the fault settings stay. changeStatus announces the change
// only if the counter was not already 0.
void PrinterModel::reset() {
    std::lock_guard<std::mutex> lk(m_);
    parser_->clear();
    scanner_->clear();
    ++inputGeneration_;
    replies_.clear();
    format_ = Format{};
    line_.clear();
    lineColumns_ = 0;
    autoStatusMode_ = 0;
    blockOpen_ = false;
    endMark_ = false;
    ignoredBeginPolls_ = ignoredEndPolls_ = 0;
    Status next = status_;
    next.etbCounter = 0;
    changeStatus(next);
    idleCv_.notify_all();
}

int PrinterModel::subscribe(Listener listener) {
    std::lock_guard<std::mutex> lk(listenersMutex_);
    // Each call gets the next id in sequence; unsubscribing an id that is not subscribed removes
    // nothing.
    const int id = nextListenerId_++;
    listeners_.emplace(id, std::move(listener));
    return id;
}

void PrinterModel::unsubscribe(int id) {
    std::lock_guard<std::mutex> lk(listenersMutex_);
    listeners_.erase(id);
}

// --- status --------------------------------------------------------------------

Status PrinterModel::status() const {
    std::lock_guard<std::mutex> lk(m_);
    return status_;
}

void PrinterModel::setFlag(Flag flag, bool on) {
    std::lock_guard<std::mutex> lk(m_);
    Status next = status_;
    next.set(flag, on);
    changeStatus(next);
}

void PrinterModel::setPresenterState(int state) {
    std::lock_guard<std::mutex> lk(m_);
    Status next = status_;
    // Only the low three bits are kept: state 9 stores 1.
    next.presenterState = static_cast<std::uint8_t>(state & 0x07);
    changeStatus(next);
}

void PrinterModel::setEtbCounter(int count) {
    std::lock_guard<std::mutex> lk(m_);
    Status next = status_;
    // Only five bits are kept: count 33 stores 1.
    next.etbCounter = static_cast<std::uint8_t>(count & 0x1F);
    changeStatus(next);
}

void PrinterModel::changeStatus(const Status& next) {
    // An unchanged status posts no event and sends no automatic status.
    if (next == status_)
        return;
    const bool wasOffline = status_.offline();
    status_ = next;
    Event e;
    e.kind = Event::Kind::StatusChanged;
    e.status = status_;
    post(e);

    // Automatic status goes out only when a bit chosen by the GS a mode differs from the last one
    // computed. lastAutoStatus_ is updated even while muted, so unmuting does not replay old
    // changes.
    if (autoStatusMode_ != 0) {
        const auto now = automaticStatus(status_);
        const auto mask = automaticStatusWatchMask(autoStatusMode_);
        bool watchedChange = false;
        for (std::size_t i = 0; i < now.size(); ++i)
            watchedChange |= ((now[i] ^ lastAutoStatus_[i]) & mask[i]) != 0;
        lastAutoStatus_ = now;
        if (watchedChange && !muted_)
            reply(ReplyKind::Plain, Bytes(now.begin(), now.end()));
    }
    // Coming back on line wakes the printer thread, which skipped work while canProcess was false.
    if (wasOffline && !status_.offline())
        workCv_.notify_all();
}

// --- printing ------------------------------------------------------------------

void PrinterModel::setLineTime(std::chrono::microseconds t) {
    std::lock_guard<std::mutex> lk(m_);
    config_.lineTime = t;
}

void PrinterModel::setCutTime(std::chrono::microseconds t) {
    std::lock_guard<std::mutex> lk(m_);
    config_.cutTime = t;
}

std::vector<PrintedItem> PrinterModel::transcript() const {
    std::lock_guard<std::mutex> lk(m_);
    return {transcript_.begin(), transcript_.end()};
}

void PrinterModel::clearTranscript() {
    std::lock_guard<std::mutex> lk(m_);
    transcript_.clear();
}

bool PrinterModel::waitIdle(std::chrono::milliseconds timeout) const {
    Lock lk(m_);
    // Returns false on timeout. It returns true once nothing is printing and the queue is empty or
    // stuck on an incomplete command.
    return idleCv_.wait_for(lk, timeout, [this] { return stop_ || idle(); });
}

std::size_t PrinterModel::queuedBytes() const {
    std::lock_guard<std::mutex> lk(m_);
    return parser_->buffered();
}

bool PrinterModel::canProcess() const {
    // The generation test keeps the printer thread from re-parsing the same incomplete command
    // until new bytes arrive or the queue is cleared.
    return !status_.offline() && !parser_->empty() && stalledGeneration_ != inputGeneration_;
}

// A stall counts as idle, so waitIdle does not hang on a truncated command.
bool PrinterModel::idle() const { return !busy_ && (parser_->empty() || stalledGeneration_ == inputGeneration_); }

void PrinterModel::printerLoop() {
    Lock lk(m_);
    for (;;) {
        workCv_.wait(lk, [this] { return stop_ || canProcess(); });
        if (stop_)
            return;
        const std::optional<Command> cmd = parser_->next();
        if (!cmd) {
            // Incomplete command: wait for more bytes.
            stalledGeneration_ = inputGeneration_;
            idleCv_.notify_all();
            continue;
        }
        busy_ = true;
        // execute changes format and line state at once. Its printed items reach the transcript
        // only after the work's duration has passed.
        const Work work = execute(*cmd);
        if (work.duration.count() > 0) {
            // Printing takes time; the lock is free meanwhile, so requests
            // that are answered on arrival still get their answers.
            workCv_.wait_for(lk, work.duration, [this] { return stop_; });
            if (stop_)
                return;
        }
        // Items are committed and their events posted in print order after the wait, so listeners
        // see a line only once its print time is over.
        commit(work.items);
        busy_ = false;
        idleCv_.notify_all();
    }
}

PrinterModel::Work PrinterModel::execute(const Command& c) {
    Work w;
    switch (c.kind) {
    case Command::Kind::Text:
        addText(w, c.text);
        break;
    case Command::Kind::Tab: {
        // Example: with 10 columns used the stop is 16, a gap of 6 columns. At double width that
        // gap is 3 spaces of 2 columns each.
        const int stop = (lineColumns_ / kTabWidth + 1) * kTabWidth;
        if (stop <= config_.columns)
            addText(w, std::string(static_cast<std::size_t>(stop - lineColumns_) /
                                       static_cast<std::size_t>(format_.widthScale),
                                   ' '));
        break;
    }
    case Command::Kind::LineFeed:
        printLine(w);
        break;
    case Command::Kind::FeedLines: {
        int lines = c.value;
        // A buffered line counts as the first of the n lines. ESC d 3 with text pending prints the
        // line and feeds 2 more; with n 0 the line still prints.
        if (!line_.empty()) {
            printLine(w);
            --lines;
        }
        if (lines > 0) {
            PrintedItem feed;
            feed.kind = PrintedItem::Kind::Feed;
            feed.lines = lines;
            w.items.push_back(feed);
            w.duration += config_.lineTime * lines;
        }
        break;
    }
    case Command::Kind::Initialize:
        format_ = Format{};
        line_.clear();
        lineColumns_ = 0;
        break;
    case Command::Kind::Align:
        format_.alignment = alignmentFrom(c.value);
        break;
    case Command::Kind::Emphasize:
        format_.emphasized = (c.value & 1) != 0;
        break;
    case Command::Kind::PrintMode:
        // ESC ! sets emphasis and both scales together: bit 3 is emphasis, bit 4 double height and
        // bit 5 double width.
        format_.emphasized = (c.value & 0x08) != 0;
        format_.heightScale = (c.value & 0x10) ? 2 : 1;
        format_.widthScale = (c.value & 0x20) ? 2 : 1;
        break;
    case Command::Kind::CharacterSize:
        // Example: GS ! 0x11 gives width 2 and height 2. Each scale ranges from 1 to 8.
        format_.widthScale = ((c.value >> 4) & 0x07) + 1;
        format_.heightScale = (c.value & 0x07) + 1;
        break;
    case Command::Kind::Cut: {
        // A pending line prints before the cut, and likewise before a graphic, so the transcript
        // keeps paper order.
        flushLine(w);
        PrintedItem cut;
        cut.kind = PrintedItem::Kind::Cut;
        cut.partial = c.partial;
        w.items.push_back(cut);
        w.duration += config_.cutTime;
        break;
    }
    case Command::Kind::Graphic: {
        flushLine(w);
        PrintedItem g;
        g.kind = PrintedItem::Kind::Graphic;
        g.text = c.text;
        g.alignment = format_.alignment;
        w.items.push_back(g);
        w.duration += config_.lineTime * kGraphicLines;
        break;
    }
    case Command::Kind::AutoStatus:
        // A nonzero mode sends the current automatic status at once and makes it the base for
        // later change checks. Mode 0 turns it off and sends nothing.
        autoStatusMode_ = static_cast<std::uint8_t>(c.value);
        lastAutoStatus_ = automaticStatus(status_);
        if (autoStatusMode_ != 0 && !muted_)
            reply(ReplyKind::Plain, Bytes(lastAutoStatus_.begin(), lastAutoStatus_.end()));
        break;
    case Command::Kind::Completion:
        executeCompletion(c.params);
        break;
    case Command::Kind::Etb: {
        // A flag armed for the next ETB is set instead of counting. The ETB goes back in front of
        // the queue and, with the flag now consumed, counts when it comes round again. That
        // happens only once the new flag no longer keeps the printer off line.
        if (flagAtNextEtb_) {
            Status next = status_;
            next.set(*flagAtNextEtb_, true);
            flagAtNextEtb_.reset();
            const std::uint8_t etb = 0x17;
            parser_->unread(&etb, 1);
            changeStatus(next);
            break;
        }
        Status next = status_;
        next.etbCounter = static_cast<std::uint8_t>((next.etbCounter + 1) & 0x1F);
        changeStatus(next);
        break;
    }
    case Command::Kind::EtbClear: {
        Status next = status_;
        next.etbCounter = 0;
        changeStatus(next);
        break;
    }
    case Command::Kind::StatusRequest:
        // An ESC RS a 2 that reached the queue is answered here, in order, the same way as one
        // caught on arrival.
        answerOnArrival(static_cast<int>(RealtimeScanner::Request::Kind::StatusBlock), 0);
        break;
    case Command::Kind::Ignored:
        break;
    }
    return w;
}

void PrinterModel::executeCompletion(const std::uint8_t p[3]) {
    // Requests are matched on all three parameters, and unknown triples do nothing. Replies,
    // unless muted, echo the triple and carry the result byte, replaced by resultOverride_ when
    // that is set.
    auto is = [p](std::uint8_t a, std::uint8_t b, std::uint8_t c) { return p[0] == a && p[1] == b && p[2] == c; };
    auto answer = [this](std::uint8_t x, std::uint8_t y, std::uint8_t z, std::uint8_t result) {
        if (muted_)
            return;
        const std::uint8_t r = resultOverride_.value_or(result);
        reply(ReplyKind::Completion, Bytes{0x1B, 0x1D, 0x03, x, y, z, r, 0x00});
    };

    if (is(0x04, 0x00, 0x00)) {
        // Answers not yet sent are dropped; the block state stays.
        for (auto it = replies_.begin(); it != replies_.end();) {
            it = it->kind == ReplyKind::Completion ? replies_.erase(it) : it + 1;
        }
    } else if (is(0x02, 0x00, 0x00)) {
        blockOpen_ = true;
        endMark_ = false;
        // Opening a block rearms the number of begin and end polls to leave unanswered.
        ignoredBeginPolls_ = ignoredEndPolls_ = ignoredPolls_;
    } else if (is(0x00, 0x00, 0x00)) {
        if (ignoredBeginPolls_ > 0) {
            --ignoredBeginPolls_;
            return;
        }
        // 0 while a block is open; a poll outside a block gets the failing value.
        answer(0x00, 0x00, 0x00, blockOpen_ ? 0 : 1);
    } else if (is(0x01, 0x01, 0x01)) {
        // Reached in order: everything written before it has been printed.
        endMark_ = true;
        // The end mark itself is answered only when endCommandAnswered_ is set.
        if (endCommandAnswered_)
            answer(0x01, 0x01, 0x01, 1);
    } else if (is(0x00, 0x01, 0x01)) {
        if (ignoredEndPolls_ > 0) {
            --ignoredEndPolls_;
            return;
        }
        // Processing is in order, so reaching this poll after the end mark
        // means everything before the mark has been printed.
        answer(0x00, 0x01, 0x01, endMark_ ? 1 : 0);
    } else if (is(0x03, 0x00, 0x00)) {
        blockOpen_ = false;
        endMark_ = false;
    }
}

void PrinterModel::addText(Work& w, const std::string& text) {
    for (char ch : text) {
        // A character joins an empty line even when it is wider than the paper, so every character
        // is placed and the loop always advances.
        if (lineColumns_ + format_.widthScale > config_.columns && !line_.empty())
            printLine(w); // the line is full: the printer wraps
        if (line_.empty())
            lineFormat_ = format_;
        line_.push_back(ch);
        lineColumns_ += format_.widthScale;
    }
}

void PrinterModel::printLine(Work& w) {
    // An empty line from a bare LF uses the current format, so a double-height feed takes twice
    // the line time.
    const Format& f = line_.empty() ? format_ : lineFormat_;
    PrintedItem item;
    item.kind = PrintedItem::Kind::Line;
    item.text = line_;
    item.alignment = f.alignment;
    item.emphasized = f.emphasized;
    item.widthScale = f.widthScale;
    item.heightScale = f.heightScale;
    w.items.push_back(std::move(item));
    w.duration += config_.lineTime * f.heightScale;
    line_.clear();
    lineColumns_ = 0;
}

void PrinterModel::flushLine(Work& w) {
    if (!line_.empty())
        printLine(w);
}

void PrinterModel::commit(const std::vector<PrintedItem>& items) {
    for (const auto& item : items) {
        transcript_.push_back(item);
        // The transcript holds at most transcriptLimit items, dropping the oldest first.
        if (transcript_.size() > config_.transcriptLimit)
            transcript_.pop_front();
        Event e;
        e.kind = Event::Kind::Printed;
        e.item = item;
        post(e);
    }
}

// --- replies and events --------------------------------------------------------

void PrinterModel::reply(ReplyKind kind, Bytes bytes) {
    // Wakes waitReplies and queues an event for the listeners.
    replies_.push_back(Reply{kind, std::move(bytes)});
    replyCv_.notify_all();
    post(Event{});
}

void PrinterModel::post(Event e) {
    events_.push_back(std::move(e));
    // Only the event thread waits here, so notify_one reaches it.
    eventCv_.notify_one();
}

void PrinterModel::eventLoop() {
    Lock lk(m_);
    for (;;) {
        eventCv_.wait(lk, [this] { return stop_ || !events_.empty(); });
        if (stop_)
            return;
        const Event e = std::move(events_.front());
        events_.pop_front();
        // The model lock is dropped while listeners run so they can call back into the model, as
        // forwardReplies does with takeReplies. listenersMutex_ stays held, so subscribe and
        // unsubscribe wait for the round to finish.
        lk.unlock();
        {
            std::lock_guard<std::mutex> g(listenersMutex_);
            for (auto& entry : listeners_)
                entry.second(e);
        }
        lk.lock();
    }
}

// --- faults --------------------------------------------------------------------

void PrinterModel::setMuted(bool muted) {
    std::lock_guard<std::mutex> lk(m_);
    muted_ = muted;
}

bool PrinterModel::muted() const {
    std::lock_guard<std::mutex> lk(m_);
    return muted_;
}

void PrinterModel::setResultOverride(std::optional<std::uint8_t> result) {
    std::lock_guard<std::mutex> lk(m_);
    resultOverride_ = result;
}

void PrinterModel::setIgnoredPolls(unsigned n) {
    std::lock_guard<std::mutex> lk(m_);
    ignoredPolls_ = n;
    // Applies to the current block at once and to each block opened later.
    ignoredBeginPolls_ = ignoredEndPolls_ = n;
}

void PrinterModel::setEndCommandAnswered(bool answered) {
    std::lock_guard<std::mutex> lk(m_);
    endCommandAnswered_ = answered;
}

bool PrinterModel::endCommandAnswered() const {
    std::lock_guard<std::mutex> lk(m_);
    return endCommandAnswered_;
}

void PrinterModel::setFlagAtNextEtb(std::optional<Flag> flag) {
    std::lock_guard<std::mutex> lk(m_);
    flagAtNextEtb_ = flag;
}

void PrinterModel::injectGarbage(const Bytes& bytes) {
    std::lock_guard<std::mutex> lk(m_);
    // The bytes are queued unchanged as a plain reply, even while muted.
    if (!bytes.empty())
        reply(ReplyKind::Plain, bytes);
}

void PrinterModel::requestDrop() {
    std::lock_guard<std::mutex> lk(m_);
    dropRequested_ = true;
    Event e;
    e.kind = Event::Kind::Drop;
    post(e);
}

bool PrinterModel::takeDropRequest() {
    std::lock_guard<std::mutex> lk(m_);
    // The request is consumed: a second call returns false until requestDrop is called again.
    const bool requested = dropRequested_;
    dropRequested_ = false;
    return requested;
}

} // namespace printersim
