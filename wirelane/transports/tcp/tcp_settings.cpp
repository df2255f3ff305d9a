/*
 * Turns a settings string into the TCP record's three flags and its status port. Each letter
 * counts wherever it appears in the string, and the port comes from the first of two digit groups
 * found.
 */
#include "tcp_context.h"

namespace {

bool containsChar(LPCWSTR text, WCHAR c) {
    for (; *text != 0; ++text)
        if (*text == c)
            return true;
    return false;
}

// Tries a match at each start position in turn. An empty `part` matches any non-empty text, and an
// empty text matches nothing.
bool containsText(LPCWSTR text, LPCWSTR part) {
    for (; *text != 0; ++text) {
        int i = 0;
        while (part[i] != 0 && text[i] == part[i])
            ++i;
        if (part[i] == 0)
            return true;
    }
    return false;
}

} // namespace

void readTcpSettings(LPCWSTR settings, TcpContext& context) {
    // 'z' clears zeroSendBuffer, 'n' sets keepNagle and 'a' clears keepAlive. With none of these
    // letters, the three values are 1, 0 and 1.
    context.zeroSendBuffer = containsChar(settings, TEXT('z')) ? 0 : 1;
    context.keepNagle = containsChar(settings, TEXT('n')) ? 1 : 0;
    context.keepAlive = containsChar(settings, TEXT('a')) ? 0 : 1;
    // "9100" is checked first, so a string holding both groups picks the in-band port. A string
    // holding neither leaves 0.
    if (containsText(settings, TEXT("9100")))
        context.statusPort = kInBandStatusPort;
    else if (containsText(settings, TEXT("9101")))
        context.statusPort = kStatusServicePort;
    else
        context.statusPort = 0;
}
