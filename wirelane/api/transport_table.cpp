#include "transport_table.h"

#include "../transports/external/external_transport.h"
#include "../transports/not_built.h"
#include "../transports/parallel/parallel_transport.h"
#include "../transports/serial/serial_transport.h"
#include "../transports/tcp/tcp_transport.h"
#include "../transports/usbprinterclass/usb_printer_class_transport.h"

namespace {

// In the order the names are tested; the first match decides.
const PortNameRule kRules[] = {
    {TEXT("USBPRN:"), LockRule::QueuePortName, &usbPrinterClassTransport},
    {TEXT("USBVEN:KELO_NONSPOOLED_"), LockRule::None, &usbVendorTransport},
    {TEXT("USBVEN:"), LockRule::None, &usbVendorTransport},
    {TEXT("USB"), LockRule::WholeName, &usbPrinterClassTransport},
    {TEXT("COM"), LockRule::WholeName, &serialTransport},
    {TEXT("SERIAL:KELO_NONSPOOLED_"), LockRule::AfterPrefix, &serialTransport},
    {TEXT("LPT"), LockRule::WholeName, &parallelTransport},
    {TEXT("PARALLEL:KELO_NONSPOOLED_"), LockRule::AfterPrefix, &parallelTransport},
    {TEXT("TCP:"), LockRule::AfterPrefix, &tcpTransport},
    {nullptr, LockRule::None, &externalTransport},
};

constexpr size_t kRuleCount = sizeof(kRules) / sizeof(kRules[0]);

} // namespace

const PortNameRule& choosePortNameRule(LPCWSTR portName) {
    for (const PortNameRule& rule : kRules) {
        if (rule.prefix == nullptr || hasPrefixIgnoringCase(portName, rule.prefix))
            return rule;
    }
    return kRules[kRuleCount - 1];
}

int prefixLength(const PortNameRule& rule) { return rule.prefix == nullptr ? 0 : lstrlenW(rule.prefix); }

const Transport* transportFor(int32_t portType) {
    // Every transport has at least one rule, so the rules are the one list of
    // transports there is.
    for (const PortNameRule& rule : kRules) {
        if (rule.transport->portType == portType)
            return rule.transport;
    }
    return nullptr;
}
