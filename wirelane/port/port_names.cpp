/*
 * Holds the ordered table of port-name rules and the lookups over it. choosePortNameRule and
 * matchPortName go from a name to its first matching row, and findPortNameRule goes from port type
 * and lock rule back to a row. The mutex name prefix defined here is the part every port lock's
 * name shares.
 */
#include "port_names.h"

#include "port_name_prefix.h"

const WCHAR kPortLockNamePrefix[] = TEXT("Global\\KeloVantrix.Wirelane.dll.");

// The first match decides, so a longer prefix stands above a shorter one it begins with.
const PortNameRule kPortNameRules[] = {
    {TEXT("USBPRN:"), LockRule::QueuePortName, PortTypeUsbPrinterClass},
    {TEXT("USBVEN:KELO_NONSPOOLED_"), LockRule::None, PortTypeUsbVendor},
    {TEXT("USBVEN:"), LockRule::None, PortTypeUsbVendor},
    {TEXT("USB"), LockRule::WholeName, PortTypeUsbPrinterClass},
    {TEXT("COM"), LockRule::WholeName, PortTypeSerial},
    {TEXT("SERIAL:KELO_NONSPOOLED_"), LockRule::AfterPrefix, PortTypeSerial},
    {TEXT("LPT"), LockRule::WholeName, PortTypeParallel},
    {TEXT("PARALLEL:KELO_NONSPOOLED_"), LockRule::AfterPrefix, PortTypeParallel},
    {TEXT("TCP:"), LockRule::AfterPrefix, PortTypeTcp},
    {nullptr, LockRule::None, PortTypeExternal},
};

const int kPortNameRuleCount = static_cast<int>(sizeof(kPortNameRules) / sizeof(kPortNameRules[0]));

// "USBVEN:KELO_NONSPOOLED_1" stops at the second row, before "USBVEN:" is tried; "COM3" reaches
// the COM row, and matchPortName then gives afterPrefix "3".
const PortNameRule& choosePortNameRule(LPCWSTR portName) {
    for (const PortNameRule& rule : kPortNameRules) {
        if (rule.prefix == nullptr || hasPrefixIgnoringCase(portName, rule.prefix))
            return rule;
    }
    // Not reached while the last row keeps a null prefix, which every name matches.
    return kPortNameRules[kPortNameRuleCount - 1];
}

int prefixLength(const PortNameRule& rule) {
    int length = 0;
    if (rule.prefix != nullptr) {
        while (rule.prefix[length] != 0)
            ++length;
    }
    return length;
}

PortNameMatch matchPortName(LPCWSTR portName) {
    const PortNameRule& rule = choosePortNameRule(portName);
    return {&rule, portName + prefixLength(rule)};
}

// Table order decides here too: PortTypeUsbVendor with None returns the "USBVEN:KELO_NONSPOOLED_"
// row, not "USBVEN:".
const PortNameRule* findPortNameRule(int32_t portType, LockRule lock) {
    for (const PortNameRule& rule : kPortNameRules) {
        if (rule.portType == portType && rule.lock == lock)
            return &rule;
    }
    return nullptr;
}
