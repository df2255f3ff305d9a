// The registry calls, each against a key of its own below HKEY_LOCAL_MACHINE
// (writable for a test under Wine), removed again at the end.
#include "conformance.h"

#include <cstring>
#include <set>
#include <vector>

namespace {

// text reads a zero-terminated WCHAR string; w gives a WCHAR pointer into a u16string's own
// buffer.
std::u16string text(const WCHAR* s) { return reinterpret_cast<const char16_t*>(s); }
LPCWSTR w(const std::u16string& s) { return reinterpret_cast<LPCWSTR>(s.c_str()); }

// The bytes a REG_SZ holds, with its terminating zero unless told otherwise.
std::vector<BYTE> textBytes(const std::u16string& s, bool withZero = true) {
    // The vector starts zeroed and one more char16_t is allocated than copied, which leaves the
    // terminating zero in place; "abc" gives 8 bytes with it and 6 without.
    std::vector<BYTE> bytes((s.size() + (withZero ? 1 : 0)) * sizeof(char16_t), 0);
    std::memcpy(bytes.data(), s.data(), s.size() * sizeof(char16_t));
    return bytes;
}

class Registry : public testing::Test {
  protected:
    void SetUp() override {
        // The process id in the name gives each run a key of its own; a key left behind by an
        // earlier run with the same id would make the disposition check fail.
        base = u"SOFTWARE\\" + uniqueName("Wirelane.Conformance");
        DWORD disposition = 0;
        ASSERT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, w(base + u"\\Inner"), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                  KEY_ALL_ACCESS, nullptr, &writable, &disposition),
                  ERROR_SUCCESS);
        EXPECT_EQ(disposition, static_cast<DWORD>(REG_CREATED_NEW_KEY));
    }
    // Inner is deleted first without checking the result, since a test may have deleted it
    // already; base can go only once it has no subkey.
    void TearDown() override {
        if (writable != nullptr) {
            EXPECT_EQ(RegCloseKey(writable), ERROR_SUCCESS);
        }
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, w(base + u"\\Inner"));
        EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, w(base)), ERROR_SUCCESS);
    }
    // Values are always written through the KEY_ALL_ACCESS handle, never through a reading one.
    LSTATUS set(const std::u16string& name, DWORD type, const std::vector<BYTE>& data) {
        return RegSetValueExW(writable, w(name), 0, type, data.data(), static_cast<DWORD>(data.size()));
    }
    HKEY openForReading() {
        HKEY key = nullptr;
        // Names are compared without regard to case.
        std::u16string path = base + u"\\INNER";
        for (char16_t& c : path)
            if (c >= u'a' && c <= u'z')
                c = static_cast<char16_t>(c - 0x20);
        // On failure this records the error and returns nullptr, which the calling test then uses.
        EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, w(path), 0, KEY_READ, &key), ERROR_SUCCESS);
        return key;
    }

    std::u16string base;
    HKEY writable = nullptr;
};

TEST_F(Registry, CreateOpensWhatIsThereAndMissingKeysAreNotFound) {
    HKEY again = nullptr;
    DWORD disposition = 0;
    // Creating the existing key again opens it and reports REG_OPENED_EXISTING_KEY.
    EXPECT_EQ(RegCreateKeyExW(HKEY_LOCAL_MACHINE, w(base + u"\\Inner"), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_READ,
                              nullptr, &again, &disposition),
              ERROR_SUCCESS);
    EXPECT_EQ(disposition, static_cast<DWORD>(REG_OPENED_EXISTING_KEY));
    EXPECT_EQ(RegCloseKey(again), ERROR_SUCCESS);

    // Preset to a non-null value to show a failed open writes nullptr to the result.
    HKEY missing = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x1234));
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, w(base + u"\\Absent"), 0, KEY_READ, &missing), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(missing, nullptr);
    // A null result pointer is refused before any lookup.
    EXPECT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, w(base), 0, KEY_READ, nullptr), ERROR_INVALID_PARAMETER);
    // A relative open below an open key.
    HKEY outer = nullptr;
    ASSERT_EQ(RegOpenKeyExW(HKEY_LOCAL_MACHINE, w(base), 0, KEY_READ, &outer), ERROR_SUCCESS);
    HKEY inner = nullptr;
    // "inner" in lower case, opened relative to outer.
    EXPECT_EQ(RegOpenKeyExW(outer, TEXT("inner"), 0, KEY_READ, &inner), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(inner), ERROR_SUCCESS);
    EXPECT_EQ(RegCloseKey(outer), ERROR_SUCCESS);
    // Closing a predefined key is harmless; a closed handle is gone.
    EXPECT_EQ(RegCloseKey(HKEY_LOCAL_MACHINE), ERROR_SUCCESS);
    // inner was closed just above, so this second close finds no handle.
    EXPECT_EQ(RegCloseKey(inner), ERROR_INVALID_HANDLE);
}

TEST_F(Registry, QueryValueFollowsItsSizeRules) {
    const std::u16string path = u"C:\\Program Files\\Ports\\bt.dll";
    ASSERT_EQ(set(u"BT", REG_SZ, textBytes(path)), ERROR_SUCCESS);
    HKEY key = openForReading();
    // The path is 29 characters, so stored is (29 + 1) * 2 = 60 bytes.
    const DWORD stored = static_cast<DWORD>(textBytes(path).size());

    // Size only.
    DWORD type = 0xAA, size = 0;
    // A null buffer with a size pointer asks only for the type and size.
    EXPECT_EQ(RegQueryValueExW(key, TEXT("bt"), nullptr, &type, nullptr, &size), ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
    EXPECT_EQ(size, stored);
    // An exact fit.
    std::vector<BYTE> buffer(stored + 8, 0xFF);
    size = stored;
    EXPECT_EQ(RegQueryValueExW(key, TEXT("BT"), nullptr, &type, buffer.data(), &size), ERROR_SUCCESS);
    EXPECT_EQ(size, stored);
    EXPECT_EQ(text(reinterpret_cast<const WCHAR*>(buffer.data())), path);
    EXPECT_EQ(buffer[stored], 0xFF) << "written past the size given";
    // Too small: ERROR_MORE_DATA with the size needed.
    size = stored - 2;
    EXPECT_EQ(RegQueryValueExW(key, TEXT("BT"), nullptr, &type, buffer.data(), &size), ERROR_MORE_DATA);
    EXPECT_EQ(size, stored);
    // A buffer without a place for its size.
    EXPECT_EQ(RegQueryValueExW(key, TEXT("BT"), nullptr, &type, buffer.data(), nullptr), ERROR_INVALID_PARAMETER);
    size = stored;
    EXPECT_EQ(RegQueryValueExW(key, TEXT("Absent"), nullptr, &type, buffer.data(), &size), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(Registry, TextStoredWithoutItsZeroGetsOneWhenThereIsRoom) {
    // "abc" stored as 6 bytes with no terminating zero.
    ASSERT_EQ(set(u"Bare", REG_SZ, textBytes(u"abc", false)), ERROR_SUCCESS);
    HKEY key = openForReading();
    std::vector<BYTE> buffer(16, 0xFF);
    DWORD size = static_cast<DWORD>(buffer.size()), type = 0;
    EXPECT_EQ(RegQueryValueExW(key, TEXT("Bare"), nullptr, &type, buffer.data(), &size), ERROR_SUCCESS);
    // A zero is added in the buffer but not counted: the size stays 6.
    EXPECT_EQ(size, 6u) << "the size stays what was stored";
    EXPECT_EQ(text(reinterpret_cast<const WCHAR*>(buffer.data())), u"abc");
    // Exactly the stored size: no room, nothing past it.
    std::fill(buffer.begin(), buffer.end(), 0xFF);
    size = 6;
    EXPECT_EQ(RegQueryValueExW(key, TEXT("Bare"), nullptr, &type, buffer.data(), &size), ERROR_SUCCESS);
    // Bytes 6 and 7 are where an added zero would go; with a size of 6 they stay 0xFF.
    EXPECT_EQ(buffer[6], 0xFF);
    EXPECT_EQ(buffer[7], 0xFF);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(Registry, DwordValuesAndDeletion) {
    const DWORD answer = 0x01020304;
    std::vector<BYTE> bytes(4);
    // The bytes are copied in the machine's own order, so the value read back must equal answer.
    std::memcpy(bytes.data(), &answer, 4);
    ASSERT_EQ(set(u"Count", REG_DWORD, bytes), ERROR_SUCCESS);
    DWORD value = 0, size = sizeof value, type = 0;
    EXPECT_EQ(RegQueryValueExW(writable, TEXT("Count"), nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
    EXPECT_EQ(value, answer);
    // Setting again replaces the value.
    std::memset(bytes.data(), 0, 4);
    // "COUNT" names the same value as "Count", so this replaces it.
    ASSERT_EQ(set(u"COUNT", REG_DWORD, bytes), ERROR_SUCCESS);
    EXPECT_EQ(RegQueryValueExW(writable, TEXT("Count"), nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(value, 0u);
    EXPECT_EQ(RegDeleteValueW(writable, TEXT("count")), ERROR_SUCCESS);
    // The value is gone after the first delete, so the second finds nothing.
    EXPECT_EQ(RegDeleteValueW(writable, TEXT("count")), ERROR_FILE_NOT_FOUND);
    EXPECT_EQ(RegQueryValueExW(writable, TEXT("Count"), nullptr, &type, nullptr, &size), ERROR_FILE_NOT_FOUND);
}

TEST_F(Registry, AReadingHandleCannotWrite) {
    ASSERT_EQ(set(u"Kept", REG_SZ, textBytes(u"x")), ERROR_SUCCESS);
    HKEY key = openForReading();
    const std::vector<BYTE> data = textBytes(u"y");
    EXPECT_EQ(RegSetValueExW(key, TEXT("Kept"), 0, REG_SZ, data.data(), static_cast<DWORD>(data.size())),
              ERROR_ACCESS_DENIED);
    EXPECT_EQ(RegDeleteValueW(key, TEXT("Kept")), ERROR_ACCESS_DENIED);
    WCHAR stored[4] = {};
    // 8 bytes is room for "x" and its zero, 4 bytes in all.
    DWORD size = sizeof stored;
    EXPECT_EQ(RegQueryValueExW(key, TEXT("Kept"), nullptr, nullptr, reinterpret_cast<LPBYTE>(stored), &size),
              ERROR_SUCCESS);
    EXPECT_EQ(text(stored), u"x");
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(Registry, EnumerationListsEveryValueOnceThenNoMoreItems) {
    ASSERT_EQ(set(u"BT", REG_SZ, textBytes(u"bt.dll")), ERROR_SUCCESS);
    ASSERT_EQ(set(u"TRACE", REG_SZ, textBytes(u"trace.dll")), ERROR_SUCCESS);
    ASSERT_EQ(set(u"Raw", REG_BINARY, {1, 2, 3}), ERROR_SUCCESS);
    HKEY key = openForReading();
    std::set<std::u16string> seen;
    DWORD index = 0;
    // Indices run from 0 until ERROR_NO_MORE_ITEMS; the order is not assumed, only that each name
    // comes once.
    for (;; ++index) {
        WCHAR name[32];
        DWORD nameLength = 32, type = 0;
        BYTE data[64];
        DWORD size = sizeof data;
        const LSTATUS status = RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data, &size);
        if (status == ERROR_NO_MORE_ITEMS)
            break;
        ASSERT_EQ(status, ERROR_SUCCESS) << "index " << index;
        // The returned name length counts the characters without the terminating zero.
        EXPECT_EQ(static_cast<int>(nameLength), lstrlenW(name));
        const std::u16string got = text(name);
        seen.insert(got);
        if (got == u"TRACE") {
            EXPECT_EQ(type, static_cast<DWORD>(REG_SZ));
            EXPECT_EQ(text(reinterpret_cast<const WCHAR*>(data)), u"trace.dll");
        } else if (got == u"Raw") {
            EXPECT_EQ(type, static_cast<DWORD>(REG_BINARY));
            ASSERT_EQ(size, 3u);
            EXPECT_EQ(data[2], 3);
        }
    }
    // Three values give indices 0 to 2, and index 3 ends the loop.
    EXPECT_EQ(index, 3u);
    EXPECT_EQ(seen, (std::set<std::u16string>{u"BT", u"TRACE", u"Raw"}));

    // A name buffer without room for the name and its zero.
    WCHAR shortName[5];
    // Five WCHARs hold "TRACE" but not its zero as well, so the name does not fit.
    DWORD shortLength = 5;
    // Starts at ERROR_SUCCESS, so the check after the loop shows whether TRACE was met at all.
    LSTATUS status = ERROR_SUCCESS;
    for (DWORD i = 0; i < 3; ++i) {
        WCHAR name[32];
        DWORD nameLength = 32;
        // Indices are expected to name the same values as in the loop above, so each is looked up
        // again to find TRACE.
        ASSERT_EQ(RegEnumValueW(key, i, name, &nameLength, nullptr, nullptr, nullptr, nullptr), ERROR_SUCCESS);
        if (text(name) == u"TRACE") {
            status = RegEnumValueW(key, i, shortName, &shortLength, nullptr, nullptr, nullptr, nullptr);
            EXPECT_EQ(status, ERROR_MORE_DATA);
            // Data that does not fit: ERROR_MORE_DATA and the size needed.
            BYTE small[4];
            DWORD size = sizeof small;
            nameLength = 32;
            EXPECT_EQ(RegEnumValueW(key, i, name, &nameLength, nullptr, nullptr, small, &size), ERROR_MORE_DATA);
            // "trace.dll" is 9 characters, so the size needed is (9 + 1) * 2 = 20 bytes.
            EXPECT_EQ(size, static_cast<DWORD>(textBytes(u"trace.dll").size()));
        }
    }
    EXPECT_EQ(status, ERROR_MORE_DATA) << "TRACE was not met";
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
}

TEST_F(Registry, AKeyWithSubkeysStaysAndADeletedKeysHandleSaysSo) {
    // base still has Inner below it, so the delete is refused and both keys remain.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, w(base)), ERROR_ACCESS_DENIED);
    HKEY key = openForReading();
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, w(base + u"\\Inner")), ERROR_SUCCESS);
    DWORD size = 0;
    // The open handle now reports its key deleted, and not the missing value.
    EXPECT_EQ(RegQueryValueExW(key, TEXT("BT"), nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);
    EXPECT_EQ(RegCloseKey(key), ERROR_SUCCESS);
    // The key was deleted above, so a second delete finds nothing; TearDown's own delete of Inner
    // ignores this result.
    EXPECT_EQ(RegDeleteKeyW(HKEY_LOCAL_MACHINE, w(base + u"\\Inner")), ERROR_FILE_NOT_FOUND);
}

} // namespace
