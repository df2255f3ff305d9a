/*
 * Checks that the ANSI code page is 1252, with no double-byte lead bytes, and how
 * MultiByteToWideChar and WideCharToMultiByte count, fail and set the last error for 1252 and
 * UTF-8. Each call goes through CALL, so any error a test reads was left by that call.
 */
#include "conformance.h"

#include <cstring>

TEST(CodePage, AnsiIsWindows1252) {
    EXPECT_EQ(GetACP(), 1252u);
    for (int byte = 0; byte < 256; ++byte)
        EXPECT_FALSE(IsDBCSLeadByte(static_cast<BYTE>(byte))) << byte;
    // The explicit code page 932 does report lead bytes, so the all-false loop above reflects code
    // page 1252.
    EXPECT_TRUE(IsDBCSLeadByteEx(932, 0x81));
    EXPECT_FALSE(IsDBCSLeadByteEx(932, 0x41));
}

TEST(CodePage, MultiByteToWideCharOfTheAnsiCodePage) {
    const char text[] = "A\x80\xe9\x9f\x81";
    WCHAR out[8];
    // Filling with 0xAB makes the memcmp below show which units were actually written.
    std::memset(out, 0xAB, sizeof out);
    // Length -1 counts the terminator: five characters plus the terminator gives 6.
    EXPECT_EQ(CALL(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, -1, out, 8)), 6);
    const char16_t expected[] = {u'A', 0x20AC, 0x00E9, 0x0178, 0x0081, 0};
    EXPECT_EQ(std::memcmp(out, expected, sizeof expected), 0);
    // The size asked for with no buffer, with and without the terminator.
    EXPECT_EQ(CALL(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, -1, nullptr, 0)), 6);
    // With an explicit length of 3, no terminator is counted, so the result is 3.
    EXPECT_EQ(CALL(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, 3, nullptr, 0)), 3);
    // Too small a buffer fails.
    EXPECT_EQ(CALL(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, -1, out, 3)), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    // An empty input is refused rather than converted to nothing.
    EXPECT_EQ(CALL(MultiByteToWideChar(CP_ACP, MB_PRECOMPOSED, text, 0, out, 8)), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST(CodePage, WideCharToMultiByteMarksUnmappableCharacters) {
    const WCHAR text[] = {u'x', 0x20AC, 0x4E2D, 0};
    char out[8];
    BOOL usedDefault = FALSE;
    // 4 bytes: 'x', 0x80 for 0x20AC, the default '?' for 0x4E2D, which 1252 cannot map, and the
    // terminator; that default is why usedDefault is set.
    EXPECT_EQ(CALL(WideCharToMultiByte(1252, 0, text, -1, out, sizeof out, nullptr, &usedDefault)), 4);
    EXPECT_EQ(std::string(out), "x\x80?");
    EXPECT_TRUE(usedDefault);
}

TEST(CodePage, Utf8RoundTripAndInvalidInput) {
    const char utf8[] = "caf\xc3\xa9 \xe2\x82\xac";
    WCHAR wide[16];
    const int length = CALL(MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide, 16));
    // 7 units: c, a, f, 0x00E9, the space, 0x20AC and the terminator.
    ASSERT_EQ(length, 7);
    EXPECT_EQ(wide[3], 0x00E9);
    EXPECT_EQ(wide[5], 0x20AC);
    char back[16];
    // 10 bytes: three ASCII, two for 0x00E9, the space, three for 0x20AC and the terminator.
    EXPECT_EQ(CALL(WideCharToMultiByte(CP_UTF8, 0, wide, -1, back, sizeof back, nullptr, nullptr)), 10);
    EXPECT_STREQ(back, utf8);
    const char broken[] = "a\xc3(";
    // A two-byte lead followed by '(' is not valid UTF-8, so MB_ERR_INVALID_CHARS makes the whole
    // call fail rather than substitute a character.
    EXPECT_EQ(CALL(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, broken, -1, wide, 16)), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
}

TEST(CodePage, Utf8RefusesThePrecomposedFlag) {
    KNOWN_WINE_DIFFERENCE("Wine accepts MB_PRECOMPOSED with CP_UTF8");
    const char utf8[] = "abc";
    WCHAR wide[8];
    EXPECT_EQ(CALL(MultiByteToWideChar(CP_UTF8, MB_PRECOMPOSED, utf8, -1, wide, 8)), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_FLAGS));
}
