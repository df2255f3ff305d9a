// libFuzzer target: the port-name rules, which pick a port's type and the part
// of its name the port lock is taken on, over any UTF-16 name.
#include "port/ascii_case.h"
#include "port/port_names.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<WCHAR> name(size / sizeof(WCHAR) + 1, 0);
    std::memcpy(name.data(), data, size / sizeof(WCHAR) * sizeof(WCHAR));
    size_t length = 0;
    while (name[length] != 0)
        ++length;

    const PortNameRule& rule = choosePortNameRule(name.data());
    if (rule.portType < 0 || rule.portType >= kPortTypeCount)
        __builtin_trap();
    const int prefix = prefixLength(rule);
    // The rule's prefix begins the name, ignoring ASCII case only, so the lock
    // part after it lies inside the name.
    if (prefix < 0 || static_cast<size_t>(prefix) > length)
        __builtin_trap();
    for (int i = 0; i < prefix; ++i)
        if (asciiUpper(name[i]) != asciiUpper(rule.prefix[i]))
            __builtin_trap();
    if (rule.prefix == nullptr && rule.lock != LockRule::None)
        __builtin_trap();
    // The same name in other ASCII case picks the same rule.
    std::vector<WCHAR> folded(name);
    for (size_t i = 0; i < length; ++i)
        folded[i] = asciiUpper(name[i]);
    if (&choosePortNameRule(folded.data()) != &rule)
        __builtin_trap();
    return 0;
}
