// Checked blocks over the parallel port.
#include "parallel_operations.h"

#include "../common/checked_block_polling.h"

namespace {

// Plugs the parallel device into the shared checked-block polling: each command goes out in one
// whole write, and replies wait for their first bytes. dropUnasked keeps the base class's no-op.
class ParallelCheckedBlockSteps : public CheckedBlockSteps {
  public:
    explicit ParallelCheckedBlockSteps(PortHandle* handle) : handle_(handle), context_(parallelContextOf(handle)) {}
    bool send(const CompletionCommand& command) override {
        return parallelWriteWhole(context_, command, kCompletionCommandLength);
    }
    // TimeoutsLost and Failed both count as a failed read, so the block ends with the printer
    // reported off line.
    bool readReply(ParsedStatus* status) override {
        return parallelReadReply(context_, status, ReplyWait::FirstBytes) == ReplyRead::Read;
    }
    int getParsedStatus(ParsedStatus* status) override { return parallelGetParsedStatus(handle_, status); }

  private:
    PortHandle* handle_;
    ParallelContext* context_;
};

} // namespace

int parallelBeginCheckedBlock(PortHandle* handle, ParsedStatus* status) {
    ParallelCheckedBlockSteps steps(handle);
    // Polling is bounded by a deadline built from the device's time-out and the bytes sent since
    // the block began.
    return runBeginCheckedBlock(steps, parallelContextOf(handle)->timeoutMs, handle->bytesSinceBegin, status);
}

int parallelEndCheckedBlock(PortHandle* handle, ParsedStatus* status) {
    ParallelCheckedBlockSteps steps(handle);
    return runEndCheckedBlock(steps, parallelContextOf(handle)->timeoutMs, handle->bytesSinceBegin, status);
}
