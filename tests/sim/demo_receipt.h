// The demo's sample receipt (scripts/demo.sh) in the printer's own commands:
// a centred bold header, items, a feed, the total and a cut.
#pragma once

#include <string>

inline std::string demoReceipt() {
    // Arrays, not C strings: the commands hold zero bytes.
    static const char kHead[] = "\x1b@\x1b"
                                "a\x01\x1b"
                                "E\x01WIRELANE CAFE\n\x1b"
                                "E\x00Harbour Street 7\n\x1b"
                                "a\x00\n";
    static const char kItems[] = "1 x Espresso                        2.40\n"
                                 "1 x Croissant                       1.90\n"
                                 "2 x Orange juice                    6.20\n";
    static const char kTail[] = "\x1b"
                                "d\x01\x1b"
                                "E\x01TOTAL                              10.50\x1b"
                                "E\x00\n\x1b"
                                "a\x01Thank you!\n\x1b"
                                "d\x03\x1dV\x01";
    return std::string(kHead, sizeof kHead - 1) + std::string(kItems, sizeof kItems - 1) +
           std::string(kTail, sizeof kTail - 1);
}
