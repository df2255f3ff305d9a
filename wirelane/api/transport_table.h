// The transport table: which transport serves a port name, what its port lock
// is taken on, and the transport of an open handle's port type. Adding a
// transport adds its rows here and nothing else in the core.
#pragma once

#include "../port/port_name_prefix.h"
#include "../port/transport.h"

enum class LockRule {
    None,          // no lock (external libraries), or the transport locks its own device
    WholeName,     // the whole port name
    AfterPrefix,   // the name after the matched prefix
    QueuePortName, // the port name of the print queue after the prefix
};

struct PortNameRule {
    LPCWSTR prefix; // compared without case over its own length; null matches every name
    LockRule lock;
    const Transport* transport;
};

// The first rule that matches the name; the last rule matches every name.
const PortNameRule& choosePortNameRule(LPCWSTR portName);

// Length of a rule's prefix in characters.
int prefixLength(const PortNameRule& rule);

// The transport of a port type; null for a type no transport has.
const Transport* transportFor(int32_t portType);
