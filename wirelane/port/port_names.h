// The port-name rules, as data: which port type a name is, and what the port
// lock of an open is taken on. The library joins a rule to its transport by
// port type; the wirelane command and the fuzz targets read the same rules.
// Adding a transport adds its port type and its rows here.
#pragma once

#include <windows.h>

#include <cstdint>

enum PortType : int32_t {
    PortTypeSerial = 0,
    PortTypeParallel = 1,
    PortTypeUsbPrinterClass = 2,
    PortTypeUsbVendor = 3,
    PortTypeTcp = 4,
    PortTypeExternal = 5,
    kPortTypeCount // a new port type goes above this line
};

enum class LockRule {
    None,          // no lock (external libraries), or the transport locks its own device
    WholeName,     // the whole port name
    AfterPrefix,   // the name after the matched prefix
    QueuePortName, // the port name of the print queue after the prefix
};

struct PortNameRule {
    LPCWSTR prefix; // compared without ASCII case over its own length; null matches every name
    LockRule lock;
    int32_t portType; // a PortType
};

// The port lock's mutex name is this and the lock name part in ASCII upper
// case. Other processes and other builds meet the same lock by it.
extern const WCHAR kPortLockNamePrefix[];

// The rules in the order the names are tested; the last matches every name.
extern const PortNameRule kPortNameRules[];
extern const int kPortNameRuleCount;

// The first rule that matches the name.
const PortNameRule& choosePortNameRule(LPCWSTR portName);

// Length of a rule's prefix in characters.
int prefixLength(const PortNameRule& rule);

// The rule a name matches and what follows the rule's prefix in the name, so
// that a transport reads its own part of a name without knowing the prefix.
struct PortNameMatch {
    const PortNameRule* rule;
    LPCWSTR afterPrefix; // within the name; the whole name for the rule without a prefix
};
PortNameMatch matchPortName(LPCWSTR portName);

// The first rule in table order with this port type and lock rule, or null.
const PortNameRule* findPortNameRule(int32_t portType, LockRule lock);
