// Asking the real-time status requests in their order, one reply byte each.
// How a request goes out and its reply comes back, and what an invalid reply
// or an unrecoverable error makes of the query, is each transport's own.
#pragma once

#include "../../port/port_handle.h"
#include "../../status/realtime_status.h"

enum class RealTimeAsked {
    Reply,    // the reply byte was read
    Failed,   // the query returns 0
    Answered, // the query returns 1 with the record as the transport left it
};

struct RealTimeStatusAsking {
    // Sends one request and reads its reply byte.
    RealTimeAsked (*ask)(PortHandle* handle, RealTimeStatusRequest request, ParsedStatus* status, uint8_t* reply);
    // The query's result, and what it leaves in the record, when a reply is
    // not one to its request or reports an unrecoverable error.
    int (*invalidReply)(ParsedStatus* status);
    int (*unrecoverableError)(ParsedStatus* status);
};

// 1 once a reply settles the status (or every request was answered), else
// what the transport's steps decide.
int askRealTimeStatus(PortHandle* handle, ParsedStatus* status, const RealTimeStatusAsking& asking);

// What one reply read after a request comes to: nothing (or a failed read)
// fails the query; several bytes are the status back the printer sent
// meanwhile, or nothing to trust; one byte is the reply.
RealTimeAsked takeRealTimeReply(bool read, ParsedStatus* status, uint8_t* reply);

// A status back among the record's raw bytes, parsed into it.
bool foundStatusBack(ParsedStatus* status);

// Outcomes for RealTimeStatusAsking: the query returns 0; the printer is
// reported off line and the query returns 1.
int realTimeQueryFails(ParsedStatus* status);
int realTimeReportsOffline(ParsedStatus* status);
