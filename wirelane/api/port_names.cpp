/*
 * Picks a port name's rule by trying the table's prefixes in order, ignoring ASCII case; the first
 * match supplies the port type and lock rule. It also finds the no-preamble flag in a settings
 * string.
 */
#include "port_names.h"

namespace {

WCHAR asciiUpper(WCHAR c) { return (c >= 'a' && c <= 'z') ? static_cast<WCHAR>(c - 'a' + 'A') : c; }

// Order matters: each longer prefix sits before any shorter one it begins with, so "USBVEN:" and
// "USBPRN:" names never fall to the "USB" rule.
const PortNameRule kRules[] = {
    {TEXT("USBPRN:"), PortTypeUsbPrinterClass, LockRule::QueuePortName},
    {TEXT("USBVEN:KELO_NONSPOOLED_"), PortTypeUsbVendor, LockRule::None},
    {TEXT("USBVEN:"), PortTypeUsbVendor, LockRule::None},
    {TEXT("USB"), PortTypeUsbPrinterClass, LockRule::WholeName},
    {TEXT("COM"), PortTypeSerial, LockRule::WholeName},
    {TEXT("SERIAL:KELO_NONSPOOLED_"), PortTypeSerial, LockRule::AfterPrefix},
    {TEXT("LPT"), PortTypeParallel, LockRule::WholeName},
    {TEXT("PARALLEL:KELO_NONSPOOLED_"), PortTypeParallel, LockRule::AfterPrefix},
    {TEXT("TCP:"), PortTypeTcp, LockRule::AfterPrefix},
    {nullptr, PortTypeExternal, LockRule::None},
};

} // namespace

bool hasPrefixIgnoringCase(LPCWSTR name, LPCWSTR prefix) {
    for (int i = 0; prefix[i] != 0; ++i) {
        if (name[i] == 0 || asciiUpper(name[i]) != asciiUpper(prefix[i]))
            return false;
    }
    return true;
}

const PortNameRule& choosePortNameRule(LPCWSTR portName) {
    for (const PortNameRule& rule : kRules) {
        if (rule.prefix == nullptr || hasPrefixIgnoringCase(portName, rule.prefix))
            return rule;
    }
    return kRules[sizeof(kRules) / sizeof(kRules[0]) - 1];
}

int prefixLength(const PortNameRule& rule) { return rule.prefix == nullptr ? 0 : lstrlenW(rule.prefix); }

int hasNoPreambleFlag(LPCWSTR settings) {
    LPCWSTR p = settings;
    // Five commas are skipped so p lands on the sixth field; for "a,b,c,d,e,np" it stops on "np".
    for (int commas = 0; commas < 5; ++commas) {
        while (*p != 0 && *p != ',')
            ++p;
        if (*p == 0)
            return 0;
        ++p;
    }
    return (p[0] == 'n' && p[1] == 'p') ? 1 : 0;
}
