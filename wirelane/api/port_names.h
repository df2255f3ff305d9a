// What a port name says: the transport, and the name its port lock is taken on.
#pragma once

#include "port_handle.h"

enum class LockRule {
    None,          // no lock (external libraries), or the transport locks its own device
    WholeName,     // the whole port name
    AfterPrefix,   // the name after the matched prefix
    QueuePortName, // the port name of the print queue after the prefix
};

struct PortNameRule {
    LPCWSTR prefix; // compared without case over its own length; null matches every name
    int32_t portType;
    LockRule lock;
};

// The first rule that matches the name; the last rule matches every name.
const PortNameRule& choosePortNameRule(LPCWSTR portName);

// Length of a rule's prefix in characters.
int prefixLength(const PortNameRule& rule);

// True when the name begins with prefix, ignoring the case of ASCII letters.
bool hasPrefixIgnoringCase(LPCWSTR name, LPCWSTR prefix);

// 1 when the sixth comma-separated field of the settings begins with "np".
int hasNoPreambleFlag(LPCWSTR settings);
