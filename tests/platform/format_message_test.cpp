/*
 * Checks FormatMessageW's system texts for the errors the product meets, by looking for shared
 * words rather than exact text. It also covers failure on an unknown code or a short buffer, and
 * that an allocated buffer matches a caller-supplied one.
 */
#include "conformance.h"

#include <cctype>
#include <string>

namespace {

constexpr DWORD kSystemText = FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS;
constexpr DWORD kMessageNotFound = 317; // ERROR_MR_MID_NOT_FOUND

// Lower-case ASCII of a system text, to look for words Windows, Wine and
// winsim all use (their wording differs).
std::string lowered(const WCHAR* text, DWORD length) {
    std::string out;
    for (DWORD i = 0; i < length; ++i)
        out += text[i] < 0x80 ? static_cast<char>(std::tolower(static_cast<int>(text[i]))) : '?';
    return out;
}

TEST(FormatMessage, SystemTextsOfTheErrorsTheProductMeets) {
    const struct {
        DWORD code;
        const char* word;
    } cases[] = {
        {ERROR_FILE_NOT_FOUND, "not found"},       {ERROR_ACCESS_DENIED, "denied"},
        {ERROR_INVALID_HANDLE, "handle"},          {ERROR_ALREADY_EXISTS, "already exists"},
        {10054 /* WSAECONNRESET */, "connection"}, {10061 /* WSAECONNREFUSED */, "refused"},
    };
    for (const auto& c : cases) {
        WCHAR text[512];
        const DWORD length = CALL(FormatMessageW(kSystemText, nullptr, c.code, 0, text, 512, nullptr));
        ASSERT_GT(length, 0u) << c.code << " error " << GetLastError();
        // The returned length excludes the terminator, so it must equal lstrlenW of the text.
        EXPECT_EQ(static_cast<int>(length), lstrlenW(text)) << c.code;
        EXPECT_NE(lowered(text, length).find(c.word), std::string::npos) << c.code << ": " << lowered(text, length);
    }
}

TEST(FormatMessage, UnknownCodesAndShortBuffersFail) {
    WCHAR text[512];
    // 0xDEAD has no system message, so the call fails with ERROR_MR_MID_NOT_FOUND.
    EXPECT_EQ(CALL(FormatMessageW(kSystemText, nullptr, 0x0000DEAD, 0, text, 512, nullptr)), 0u);
    EXPECT_EQ(GetLastError(), kMessageNotFound);

    WCHAR small[4];
    // Four units cannot hold the access-denied text, so nothing is returned.
    EXPECT_EQ(CALL(FormatMessageW(kSystemText, nullptr, ERROR_ACCESS_DENIED, 0, small, 4, nullptr)), 0u);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

// The allocated buffer holds the same text and is freed with LocalFree.
TEST(FormatMessage, AllocatedBufferAndEnglishLanguage) {
    WCHAR fixed[512];
    const DWORD fixedLength = CALL(FormatMessageW(kSystemText, nullptr, ERROR_INVALID_PARAMETER,
                                                  MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US), fixed, 512, nullptr));
    ASSERT_GT(fixedLength, 0u) << GetLastError();

    LPWSTR allocated = nullptr;
    // With ALLOCATE_BUFFER the buffer argument is the address of a pointer that receives the
    // allocation, and a size of 0 means no minimum.
    const DWORD length = CALL(FormatMessageW(kSystemText | FORMAT_MESSAGE_ALLOCATE_BUFFER, nullptr,
                                             ERROR_INVALID_PARAMETER, MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT),
                                             reinterpret_cast<LPWSTR>(&allocated), 0, nullptr));
    ASSERT_NE(allocated, nullptr);
    EXPECT_EQ(length, fixedLength);
    EXPECT_EQ(lstrcmpW(allocated, fixed), 0);
    // LocalFree returns null when it succeeds.
    EXPECT_EQ(LocalFree(allocated), nullptr);
}

} // namespace
