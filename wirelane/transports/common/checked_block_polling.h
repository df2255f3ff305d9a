// A checked block's steps in their order: the completion commands, and
// polling every 100 ms until the printer answers, reports itself off line in
// a status back, or the polling limit is reached. How a command goes out and
// a reply comes back is each transport's own.
#pragma once

#include "../../status/parsed_status.h"
#include "completion_commands.h"

#include <cstdint>

class CheckedBlockSteps {
  public:
    virtual ~CheckedBlockSteps() = default;
    // All of the command went out.
    virtual bool send(const CompletionCommand& command) = 0;
    // Fills the record's raw bytes with what the printer sent; false when the
    // port failed.
    virtual bool readReply(ParsedStatus* status) = 0;
    // Whatever came before a poll is not its answer: a transport that can
    // tell drops it here.
    virtual void dropUnasked() {}
    virtual int getParsedStatus(ParsedStatus* status) = 0;
};

int runBeginCheckedBlock(CheckedBlockSteps& steps, uint32_t timeoutMs, uint64_t bytesAhead, ParsedStatus* status);
int runEndCheckedBlock(CheckedBlockSteps& steps, uint32_t timeoutMs, uint64_t bytesAhead, ParsedStatus* status);
