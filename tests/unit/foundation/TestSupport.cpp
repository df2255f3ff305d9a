/*
 * Implements the shared helpers. A namespace-scope object turns off stdout buffering before any
 * test runs. Wide and byte strings are rendered as printable ASCII, with escapes for everything
 * else. A trace's stored frame names are copied out, and a reference count is read without
 * changing it.
 */
#include "TestSupport.h"

#include <cstdio>

namespace foundation_test {

namespace {
// Unbuffered, so a run that dies (under Wine, say) still shows the test it died in.
struct UnbufferedOutput {
    UnbufferedOutput() { std::setvbuf(stdout, nullptr, _IONBF, 0); }
} unbufferedOutput;
} // namespace

std::string narrow(LPCWSTR text) {
    std::string result;
    for (; *text != 0; ++text) {
        const unsigned c = static_cast<unsigned>(*text) & 0xFFFFu;
        if (c >= 0x20 && c < 0x7F) {
            result += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", c);
            result += escaped;
        }
    }
    return result;
}

std::string narrowBytes(const char* text) {
    std::string result;
    for (; *text != 0; ++text) {
        const unsigned c = static_cast<unsigned char>(*text);
        if (c >= 0x20 && c < 0x7F) {
            result += static_cast<char>(c);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            result += escaped;
        }
    }
    return result;
}

std::vector<std::string> frameNames(const com::KeloVantrix::StackTrace& trace) {
    std::vector<std::string> names;
    for (UINT32 i = 0; i < trace.storedFrameCount(); ++i)
        names.push_back(trace.functionNames[i]);
    return names;
}

INT32 referenceCount(com::KeloVantrix::IRefCounted2* object) {
    // The addRef and release cancel out, so the number release returns is the count the object had
    // before the probe.
    object->addRef();
    return object->release();
}

} // namespace foundation_test
