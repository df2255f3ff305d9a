// The subcommands. Each returns the command's exit code (exit_codes.h).
#pragma once

#include "session.h"

int runStatus(Session& session);
int runOnline(Session& session);
int runPrint(Session& session);
int runRead(Session& session);
int runReset(Session& session);
int runWatch(Session& session);
int runProbe(Session& session);
int runDoctor(Session& session);
int runList(Session& session);
