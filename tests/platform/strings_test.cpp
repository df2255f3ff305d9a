/*
 * Checks the string helpers the program relies on: length, ordinal comparison with and without
 * case folding, upper-casing limited to a count, wsprintf formatting, and a security descriptor
 * built from SDDL text, applied to a named mutex and released with LocalFree.
 */
#include "conformance.h"

#include <sddl.h>

#include <cstring>

namespace {
// Reads the WCHAR buffer as char16_t, so gtest can compare it with u"" literals; the copy stops at
// the first zero unit.
std::u16string text(const WCHAR* s) { return reinterpret_cast<const char16_t*>(s); }
} // namespace

TEST(Strings, LengthsAndOrdinalComparison) {
    EXPECT_EQ(lstrlenW(TEXT("abc")), 3);
    EXPECT_EQ(CompareStringOrdinal(TEXT("com1"), -1, TEXT("COM1"), -1, TRUE), CSTR_EQUAL);
    // With case kept, lowercase 'c' (0x63) sorts above 'C' (0x43), so the first string is greater.
    EXPECT_EQ(CompareStringOrdinal(TEXT("com1"), -1, TEXT("COM1"), -1, FALSE), CSTR_GREATER_THAN);
    // A count of 3 cuts COM1 to COM, which then equals the whole of COM; -1 means up to the
    // terminator.
    EXPECT_EQ(CompareStringOrdinal(TEXT("COM"), -1, TEXT("COM1"), 3, FALSE), CSTR_EQUAL);
    EXPECT_EQ(CompareStringOrdinal(TEXT("A"), -1, TEXT("B"), -1, TRUE), CSTR_LESS_THAN);
}

TEST(Strings, CharUpperBuffConvertsTheCountGiven) {
    WCHAR buffer[] = TEXT("usb001-\u00e9t\u00e9");
    // Only the first three characters change, and the return value is that count.
    EXPECT_EQ(CharUpperBuffW(buffer, 3), 3u);
    EXPECT_EQ(text(buffer), u"USB001-\u00e9t\u00e9");
    // Over the full length é (U+00E9) becomes É (U+00C9), so upper-casing goes beyond ASCII.
    CharUpperBuffW(buffer, static_cast<DWORD>(lstrlenW(buffer)));
    EXPECT_EQ(text(buffer), u"USB001-\u00c9T\u00c9");
}

TEST(Strings, WsprintfFormats) {
    WCHAR out[1100];
    // The result counts characters without the terminator: 8 for Global\A, 1 for the dot and 4 for
    // COM1 make 13.
    EXPECT_EQ(wsprintfW(out, TEXT("%s.%s"), TEXT("Global\\A"), TEXT("COM1")), 13);
    EXPECT_EQ(text(out), u"Global\\A.COM1");
    // %5d pads -42 on the left, %-4u pads 7 on the right, %04X gives BEEF in upper case, %x gives
    // ff for 255.
    wsprintfW(out, TEXT("[%5d|%-4u|%04X|%x|%c]"), -42, 7u, 0xBEEFu, 255u, 'z');
    EXPECT_EQ(text(out), u"[  -42|7   |BEEF|ff|z]");
    // In the wide form, %hs takes a narrow char string.
    wsprintfW(out, TEXT("%hs"), "narrow");
    EXPECT_EQ(text(out), u"narrow");
}

TEST(Security, DescriptorFromTextIsFreedWithLocalFree) {
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    // The call allocates the descriptor and returns it through the pointer.
    EXPECT_TRUE(CALL(ConvertStringSecurityDescriptorToSecurityDescriptorW(TEXT("D:(A;;0x00100001;;;WD)"),
                                                                          SDDL_REVISION_1, &descriptor, nullptr)));
    ASSERT_NE(descriptor, nullptr);
    SECURITY_ATTRIBUTES attributes{sizeof attributes, descriptor, FALSE};
    const std::u16string name = u"Local\\" + uniqueName("wirelane.conformance.sd");
    HANDLE mutex =
        CALL(CreateMutexExW(&attributes, reinterpret_cast<LPCWSTR>(name.c_str()), 0, SYNCHRONIZE | MUTEX_MODIFY_STATE));
    ASSERT_NE(mutex, nullptr);
    // Opening it again with the access the descriptor grants works.
    HANDLE again =
        CALL(CreateMutexExW(&attributes, reinterpret_cast<LPCWSTR>(name.c_str()), 0, SYNCHRONIZE | MUTEX_MODIFY_STATE));
    ASSERT_NE(again, nullptr);
    // Creating under an existing name returns a handle to the same mutex and sets
    // ERROR_ALREADY_EXISTS.
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
    // The mutex was created without initial ownership, so the second handle acquires it at once;
    // it is the same object, so ReleaseMutex through the first handle succeeds.
    EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
    EXPECT_TRUE(ReleaseMutex(mutex));
    CloseHandle(again);
    CloseHandle(mutex);
    // LocalFree returns null on success.
    EXPECT_EQ(LocalFree(descriptor), nullptr);
    // Malformed SDDL text makes the conversion fail.
    EXPECT_FALSE(CALL(ConvertStringSecurityDescriptorToSecurityDescriptorW(TEXT("D:(A;;bogus"), SDDL_REVISION_1,
                                                                           &descriptor, nullptr)));
}
