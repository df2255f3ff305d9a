/*
 * Checks the table that maps a port name to a transport type and a lock rule, and the helpers
 * built on it. Names are matched against rule prefixes in table order, ignoring case for ASCII
 * letters only, and the first match decides. A last rule with no prefix catches every other name
 * as an external port. The lock rule then says whether the lock is taken on the whole name, on the
 * text after the prefix, or not at all. The transport lookup by port type and the no-preamble flag
 * in a settings string are checked here too.
 */
#include "api/transport_table.h"
#include "api/write_preamble.h"

#include "scripted_transport.h"

#include <gtest/gtest.h>

namespace {

// One expected outcome per name; lockNamePart is written in ASCII, widened with wide before
// comparing, and left empty where no lock is taken.
struct NameCase {
    const char* name;
    int32_t portType;
    LockRule lock;
    const char* lockNamePart; // what the lock is taken on, where the rule names one here
};

// Derives the lock text the way the test expects the core to: either the whole name, or the name
// with the rule's prefix cut off. For example, USBPRN:Receipt Queue under its seven-character
// prefix gives Receipt Queue, and any other rule gives an empty string.
std::u16string lockNamePart(const PortNameRule& rule, const std::u16string& name) {
    switch (rule.lock) {
    case LockRule::WholeName:
        return name;
    case LockRule::AfterPrefix:
    case LockRule::QueuePortName:
        return name.substr(static_cast<size_t>(prefixLength(rule)));
    default:
        return u"";
    }
}

// The rows probe prefix overlap. USBVEN with a colon takes the vendor rule, but without one it
// falls to the plain USB rule. TCP without its colon, and SERIAL: without the full non-spooled
// prefix, reach the catch-all, and lower-case input keeps its case in the lock part.
TEST(PortNameRules, FirstMatchingPrefixDecides) {
    const NameCase cases[] = {
        {"USBPRN:Receipt Queue", PortTypeUsbPrinterClass, LockRule::QueuePortName, "Receipt Queue"},
        {"usbprn:q", PortTypeUsbPrinterClass, LockRule::QueuePortName, "q"},
        {"USBVEN:KELO_NONSPOOLED_X", PortTypeUsbVendor, LockRule::None, ""},
        {"usbven:abc", PortTypeUsbVendor, LockRule::None, ""},
        {"USBVEN", PortTypeUsbPrinterClass, LockRule::WholeName, "USBVEN"}, // no colon: plain USB rule
        {"USB001", PortTypeUsbPrinterClass, LockRule::WholeName, "USB001"},
        {"USBxyz", PortTypeUsbPrinterClass, LockRule::WholeName, "USBxyz"},
        {"COM1", PortTypeSerial, LockRule::WholeName, "COM1"},
        {"com12", PortTypeSerial, LockRule::WholeName, "com12"},
        {"SERIAL:KELO_NONSPOOLED_COM1", PortTypeSerial, LockRule::AfterPrefix, "COM1"},
        {"serial:kelo_nonspooled_com1", PortTypeSerial, LockRule::AfterPrefix, "com1"},
        {"LPT1", PortTypeParallel, LockRule::WholeName, "LPT1"},
        {"PARALLEL:KELO_NONSPOOLED_LPT2", PortTypeParallel, LockRule::AfterPrefix, "LPT2"},
        {"TCP:192.168.0.5", PortTypeTcp, LockRule::AfterPrefix, "192.168.0.5"},
        {"tcp:10.0.0.1", PortTypeTcp, LockRule::AfterPrefix, "10.0.0.1"},
        {"TCP", PortTypeExternal, LockRule::None, ""}, // the colon is part of the prefix
        {"CO", PortTypeExternal, LockRule::None, ""},
        {"MYLIB:port", PortTypeExternal, LockRule::None, ""},
        {"", PortTypeExternal, LockRule::None, ""},
        {"SERIAL:COM1", PortTypeExternal, LockRule::None, ""},
    };
    for (const NameCase& c : cases) {
        const std::u16string name = wide(c.name);
        // The result is a reference into the rule table, so below its address is compared with the
        // rule that matchPortName picks.
        const PortNameRule& rule = choosePortNameRule(reinterpret_cast<LPCWSTR>(name.c_str()));
        EXPECT_EQ(rule.portType, c.portType) << c.name;
        EXPECT_EQ(rule.lock, c.lock) << c.name;
        EXPECT_EQ(lockNamePart(rule, name), wide(c.lockNamePart)) << c.name;
        const PortNameMatch match = matchPortName(reinterpret_cast<LPCWSTR>(name.c_str()));
        EXPECT_EQ(match.rule, &rule) << c.name;
        // afterPrefix points into the caller's string; under the catch-all rule prefixLength is
        // zero, so it points at the first character.
        EXPECT_EQ(match.afterPrefix, reinterpret_cast<LPCWSTR>(name.c_str()) + prefixLength(rule)) << c.name;
    }
}

// The lookup by type and lock rule must land on the same entry that name matching picks, and must
// give null where no rule has that pair.
TEST(PortNameRules, FindsTheFirstRuleOfATypeAndLock) {
    const std::u16string usbPort = u"USB001";
    EXPECT_EQ(findPortNameRule(PortTypeUsbPrinterClass, LockRule::WholeName),
              &choosePortNameRule(reinterpret_cast<LPCWSTR>(usbPort.c_str())));
    const std::u16string nonSpooled = u"USBVEN:KELO_NONSPOOLED_COM1";
    EXPECT_EQ(findPortNameRule(PortTypeUsbVendor, LockRule::None),
              &choosePortNameRule(reinterpret_cast<LPCWSTR>(nonSpooled.c_str())));
    EXPECT_EQ(findPortNameRule(PortTypeTcp, LockRule::WholeName), nullptr);
}

TEST(PortNameRules, CaseIsIgnoredForAsciiLettersOnly) {
    // U+0131 (dotless i) and U+212A (Kelvin sign) fold to ASCII in some case
    // mappings; the prefixes must not match through them.
    const std::u16string lookalike = u"USBVEN:\u212Aelo";
    EXPECT_EQ(choosePortNameRule(reinterpret_cast<LPCWSTR>(lookalike.c_str())).portType, PortTypeUsbVendor);
    const std::u16string notSerial = u"SER\u0130AL:KELO_NONSPOOLED_COM1";
    EXPECT_EQ(choosePortNameRule(reinterpret_cast<LPCWSTR>(notSerial.c_str())).portType, PortTypeExternal);
}

// Only the last entry may have a null prefix, which prefixLength reads as zero: with first match
// deciding, an earlier null prefix would shadow every rule after it.
TEST(PortNameRules, EveryRuleIsOfABuiltTransportAndOnlyTheLastMatchesEveryName) {
    for (int i = 0; i < kPortNameRuleCount; ++i) {
        const PortNameRule& rule = kPortNameRules[i];
        ASSERT_NE(transportFor(rule.portType), nullptr) << i;
        EXPECT_EQ(rule.prefix == nullptr, i == kPortNameRuleCount - 1) << i;
        EXPECT_EQ(prefixLength(rule), rule.prefix == nullptr ? 0 : lstrlenW(rule.prefix)) << i;
    }
}

// Every process taking a port lock must build the same mutex name, so the prefix is pinned
// literally; the lock test counts its characters too.
TEST(PortNameRules, LockNamePrefixIsTheOneEveryProcessAndBuildShares) {
    EXPECT_EQ(std::u16string(reinterpret_cast<const char16_t*>(kPortLockNamePrefix)),
              u"Global\\KeloVantrix.Wirelane.dll.");
}

// Port types run densely from zero, and each must resolve to a transport reporting that same type;
// -1, kPortTypeCount and the largest int32_t give null.
TEST(TransportTable, EachPortTypeFindsItsOwnTransportAndNoOtherTypeFindsOne) {
    for (int32_t portType = 0; portType < kPortTypeCount; ++portType) {
        const Transport* transport = transportFor(portType);
        ASSERT_NE(transport, nullptr) << portType;
        EXPECT_EQ(transport->portType, portType);
    }
    for (int32_t portType : {-1, static_cast<int32_t>(kPortTypeCount), 0x7FFFFFFF})
        EXPECT_EQ(transportFor(portType), nullptr) << portType;
}

// Only the sixth comma-separated field counts, and only when it starts with lower-case np. Upper
// case, a leading space, a seventh field or fewer fields give 0, while npz still counts.
TEST(NoPreambleFlag, SixthFieldBeginsWithLowerCaseNp) {
    const std::pair<const char*, int> cases[] = {
        {"9600,n,8,1,n,np", 1},
        {"9600,n,8,1,n,NP", 0},
        {"9600,n,8,1,n", 0},
        {"a,b,c,d,e,npz", 1},
        {",,,,,np", 1},
        {"9600,n,8,1,n,n", 0},
        {"9600,n,8,1,n,pn", 0},
        {"9600,n,8,1,n, np", 0},
        {"9600,n,8,1,n,x,np", 0},
        {"", 0},
        {"np", 0},
        {"1,2,3,4,5,np,np", 1},
    };
    for (const auto& c : cases) {
        const std::u16string settings = wide(c.first);
        EXPECT_EQ(hasNoPreambleFlag(reinterpret_cast<LPCWSTR>(settings.c_str())), c.second) << c.first;
    }
}

} // namespace
