// Wirelane.dll as an application loads it, for the tests that drive
// printersim under Wine.
#pragma once

#include <windows.h>

#include <wirelane.h>

#include <gtest/gtest.h>

#include <cstring>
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

// Everything in a file so far; empty when it cannot be read. Others may
// have it open for writing.
inline std::string fileText(const std::wstring& path) {
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return {};
    std::string text;
    char buffer[4096];
    DWORD got = 0;
    while (ReadFile(file, buffer, sizeof buffer, &got, nullptr) && got > 0)
        text.append(buffer, got);
    CloseHandle(file);
    return text;
}

// A status query of a printer on line, its reply `rawLength` bytes long; the
// record in `got` when given.
inline void expectOnLineStatus(WirelanePort port, uint32_t rawLength, ParsedStatusV2* got = nullptr) {
    ParsedStatusV2 status;
    std::memset(&status, 0xFF, sizeof status);
    ASSERT_EQ(WIRELANE(GetParsedStatusEx)(port, &status, 2), 1);
    EXPECT_EQ(status.offline, 0u);
    EXPECT_EQ(status.coverOpen, 0u);
    EXPECT_EQ(status.receiptPaperEmpty, 0u);
    EXPECT_EQ(status.rawLength, rawLength);
    if (got != nullptr)
        *got = status;
}

// "WINE <name> PLAIN" written plainly, then "WINE <name> CHECKED" in a
// checked block the printer confirms (the run script finds both in the
// transcript); `end` is the end's record.
inline void printPlainAndChecked(WirelanePort port, const std::string& name, ParsedStatusV1& end) {
    ASSERT_NO_FATAL_FAILURE(writeAll(port, "WINE " + name + " PLAIN\n"));
    ParsedStatusV0 block{};
    ASSERT_EQ(WIRELANE(BeginCheckedBlock)(port, &block), 1);
    EXPECT_EQ(block.offline, 0u);
    ASSERT_NO_FATAL_FAILURE(writeAll(port, "WINE " + name + " CHECKED\n"));
    end = ParsedStatusV1{};
    ASSERT_EQ(WIRELANE(EndCheckedBlockEx)(port, &end, 1), 1);
    EXPECT_EQ(end.offline, 0u) << "the printer did not confirm the block";
}

// DLE EOT 1 written as data: the printer's one-byte answer (on line) is read back.
inline void expectRealTimeAnswer(WirelanePort port) {
    ASSERT_NO_FATAL_FAILURE(writeAll(port, "\x10\x04\x01"));
    uint8_t reply[4];
    uint32_t count = 0;
    ASSERT_EQ(WIRELANE(ReadPort)(port, reply, 1, &count), 1);
    ASSERT_EQ(count, 1u);
    EXPECT_EQ(reply[0], 0x12);
}

} // namespace wine_tests
