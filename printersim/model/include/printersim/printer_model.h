// The emulated receipt printer, independent of the link it hangs on.
//
// A link adapter feeds the bytes the host sends (`feed`) and hands the
// printer's replies back to the host (`takeReplies` / `waitReplies`, or a
// listener for `Event::Kind::Replies`). Requests the printer answers on
// arrival (DLE EOT n, ESC RS a 2, the clear DLE DC4 8) are handled inside `feed`, ahead of any
// queued print data; everything else is processed in order by the printer's
// own thread at the configured print speed, and only while it is on line.
//
// Every member function is thread-safe.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "printersim/status.h"
#include "printersim/transcript.h"

namespace printersim {

class CommandParser;
class RealtimeScanner;
struct Command;

struct ModelConfig {
    // Time to print (or feed) one line; the default is fast but never instant.
    std::chrono::microseconds lineTime{2000};
    // Time to cut the paper.
    std::chrono::microseconds cutTime{10000};
    // Characters per line at normal width before the printer wraps.
    int columns = 48;
    // Items kept in the transcript; the oldest are dropped beyond this.
    std::size_t transcriptLimit = 100000;
};

struct Event {
    enum class Kind {
        Replies,       // bytes for the host are waiting (`takeReplies`)
        StatusChanged, // `status` holds the new status
        Printed,       // `item` came out of the printer
        Drop,          // a dropped connection was asked for
    };
    Kind kind = Kind::Replies;
    Status status;
    PrintedItem item;
};

class PrinterModel {
  public:
    using Listener = std::function<void(const Event&)>;

    explicit PrinterModel(ModelConfig config = {});
    ~PrinterModel();
    PrinterModel(const PrinterModel&) = delete;
    PrinterModel& operator=(const PrinterModel&) = delete;

    // --- host side ---------------------------------------------------------
    void feed(const std::uint8_t* data, std::size_t size);
    void feed(const Bytes& data) { feed(data.data(), data.size()); }
    // Bytes fed so far over the model's life, whatever became of them: what a
    // test counts to bound how much a host sent (polls, requests) in a while.
    std::uint64_t bytesReceived() const;
    // Keeps every byte fed from now on (off by default), for tests that pin
    // what a host sent byte for byte; `takeFed` hands them over.
    void recordFed(bool on);
    Bytes takeFed();
    // All bytes for the host so far, in order; empty when there are none.
    Bytes takeReplies();
    // Waits up to `timeout` for at least one byte for the host.
    Bytes waitReplies(std::chrono::milliseconds timeout);
    // Power-on reset (DTR pulse, INIT line): drops queued data, replies,
    // formatting, the completion state and automatic status back, and clears
    // the ETB counter. The status conditions stay.
    void reset();
    // Clear requests (DLE DC4 8) received so far.
    std::uint64_t clearRequests() const;

    // Listeners run on the model's own event thread, in event order. They may
    // call any member function except subscribe/unsubscribe. `unsubscribe`
    // waits for a running listener to return.
    int subscribe(Listener listener);
    void unsubscribe(int id);

    // --- status ------------------------------------------------------------
    Status status() const;
    void setFlag(Flag flag, bool on);
    void setPresenterState(int state); // 0..7
    void setEtbCounter(int count);     // 0..31

    // --- printing ----------------------------------------------------------
    void setLineTime(std::chrono::microseconds t);
    void setCutTime(std::chrono::microseconds t);
    std::vector<PrintedItem> transcript() const;
    void clearTranscript();
    // Waits until everything queued that can be processed has been printed.
    // Returns false on time-out (for example while the printer is off line).
    bool waitIdle(std::chrono::milliseconds timeout) const;
    std::size_t queuedBytes() const;

    // --- faults ------------------------------------------------------------
    // A printer that stops answering: no reply of any kind is produced.
    void setMuted(bool muted);
    bool muted() const;
    // Every completion answer carries this result byte instead of the right one.
    void setResultOverride(std::optional<std::uint8_t> result);
    // The first `n` polls of each kind in a block go unanswered.
    void setIgnoredPolls(unsigned n);
    // Whether the end command itself is answered (the default) once
    // processing reaches it. Off, only the end poll confirms a block.
    void setEndCommandAnswered(bool answered);
    bool endCommandAnswered() const;
    // The condition comes on just as processing reaches the next ETB, which
    // then waits, unprocessed, for the printer to come back on line (paper
    // running out between two jobs). Once only.
    void setFlagAtNextEtb(std::optional<Flag> flag);
    // Bytes sent to the host at once, as if the printer had sent them.
    void injectGarbage(const Bytes& bytes);
    // Asks the link to drop its connection (Event::Kind::Drop).
    void requestDrop();
    // True once after each `requestDrop`, for links that poll instead.
    bool takeDropRequest();

  private:
    enum class ReplyKind { Plain, Completion };
    struct Reply {
        ReplyKind kind;
        Bytes bytes;
    };
    struct Format {
        Alignment alignment = Alignment::Left;
        bool emphasized = false;
        int widthScale = 1;
        int heightScale = 1;
    };
    struct Work {
        std::vector<PrintedItem> items;
        std::chrono::microseconds duration{0};
    };
    using Lock = std::unique_lock<std::mutex>;

    void printerLoop();
    void eventLoop();
    bool canProcess() const;
    bool idle() const;
    Work execute(const Command& c);
    void executeCompletion(const std::uint8_t p[3]);
    void answerOnArrival(int kind, std::uint8_t n);
    void clearBuffers();
    void reply(ReplyKind kind, Bytes bytes);
    void changeStatus(const Status& next);
    void post(Event e);
    void flushLine(Work& w);
    void printLine(Work& w);
    void addText(Work& w, const std::string& text);
    void commit(const std::vector<PrintedItem>& items);

    mutable std::mutex m_;
    mutable std::condition_variable workCv_;  // printer thread
    mutable std::condition_variable replyCv_; // waitReplies
    mutable std::condition_variable idleCv_;  // waitIdle
    std::condition_variable eventCv_;

    ModelConfig config_;
    std::unique_ptr<CommandParser> parser_;
    std::unique_ptr<RealtimeScanner> scanner_;
    std::uint64_t inputGeneration_ = 0;
    std::uint64_t bytesReceived_ = 0;
    std::uint64_t clearRequests_ = 0;
    bool recordFed_ = false;
    Bytes fed_;
    std::uint64_t stalledGeneration_ = 0;
    bool busy_ = false;
    bool stop_ = false;

    Status status_;
    std::uint8_t autoStatusMode_ = 0;
    std::array<std::uint8_t, 4> lastAutoStatus_{};
    bool blockOpen_ = false;
    bool endMark_ = false;
    unsigned ignoredBeginPolls_ = 0;
    unsigned ignoredEndPolls_ = 0;

    Format format_;
    Format lineFormat_;
    std::string line_;
    int lineColumns_ = 0;
    std::deque<PrintedItem> transcript_;

    std::deque<Reply> replies_;
    bool muted_ = false;
    std::optional<std::uint8_t> resultOverride_;
    unsigned ignoredPolls_ = 0;
    bool endCommandAnswered_ = true;
    bool dropRequested_ = false;
    std::optional<Flag> flagAtNextEtb_;

    std::deque<Event> events_;
    std::mutex listenersMutex_;
    std::map<int, Listener> listeners_;
    int nextListenerId_ = 1;

    std::thread printer_;
    std::thread eventThread_;
};

} // namespace printersim
