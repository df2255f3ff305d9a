// The subcommands. Each returns the command's exit code (exit_codes.h).
#pragma once

#include "session.h"

#include <cstdint>
#include <vector>

int runStatus(Session& session);
int runOnline(Session& session);
int runPrint(Session& session);
int runRead(Session& session);
int runReset(Session& session);
int runWatch(Session& session);
int runProbe(Session& session);
int runDoctor(Session& session);
int runJob(Session& session);
// print --journal: the job through the job layer, reported with its verdict.
int printJob(Session& session, WirelanePort port, const std::vector<uint8_t>& data);
int runList(Session& session);
