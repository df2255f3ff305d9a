// Wirelane.dll as an application loads it, for the tests that drive
// printersim under Wine.
#pragma once

#include <windows.h>

#include <wirelane.h>

#include <gtest/gtest.h>

#include <string>

namespace wine_tests {

// The library as an application loads it: from its own folder, by name.
struct Library {
    Library() : module(LoadLibraryW(TEXT("Wirelane.dll"))) {}
    template <typename Function> Function get(const char* name) const {
        return reinterpret_cast<Function>(reinterpret_cast<void*>(GetProcAddress(module, name)));
    }
    HMODULE module;
};

inline const Library& library() {
    static Library instance;
    return instance;
}

#define WIRELANE(name) library().get<decltype(&name)>(#name)

inline void writeAll(WirelanePort port, const std::string& text) {
    size_t at = 0;
    for (int calls = 0; at < text.size() && calls < 10; ++calls) {
        uint32_t written = 0;
        ASSERT_EQ(WIRELANE(WritePort)(port, text.data() + at, static_cast<uint32_t>(text.size() - at), &written), 1);
        at += written;
    }
    ASSERT_EQ(at, text.size());
}

} // namespace wine_tests
