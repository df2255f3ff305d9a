// The registry calls over the hive. Key handles live in a table of their own,
// apart from kernel handles (CloseHandle does not know them), each with the
// access it was opened for; a handle to a key deleted since answers
// ERROR_KEY_DELETED. The calls return their error and leave the last error
// alone.
#include "registry_hive.h"

#include <cstring>

namespace winsim::registry {
namespace {

// Holding the key by shared_ptr keeps a deleted key alive while handles to it remain, so resolve
// can still read its deleted flag.
struct OpenKey {
    std::shared_ptr<Key> key;
    REGSAM access = 0;
};

// Handle values start at nextValue and step by 4; a value is never handed out twice in one run.
struct KeyTable {
    std::map<std::uintptr_t, OpenKey> open; // guarded by the hive lock
    std::uintptr_t nextValue = 0x40000000;
};

KeyTable& keyTable() {
    // Never freed, so key handles still resolve during static destruction.
    static auto* instance = new KeyTable; // outlives every static destructor
    return *instance;
}

// These view flags are stripped from stored access, so access checks compare only rights.
constexpr REGSAM kViewFlags = KEY_WOW64_32KEY | KEY_WOW64_64KEY;

// The key behind a handle, if the handle was opened with `needed`. Called
// with the hive lock held.
LSTATUS resolve(HKEY handle, REGSAM needed, std::shared_ptr<Key>& key) {
    if (std::shared_ptr<Key> root = rootKey(handle)) {
        key = root;
        return ERROR_SUCCESS;
    }
    auto found = keyTable().open.find(reinterpret_cast<std::uintptr_t>(handle));
    if (found == keyTable().open.end())
        return ERROR_INVALID_HANDLE;
    if (found->second.key->deleted)
        return ERROR_KEY_DELETED;
    // Every needed bit must be present: a handle opened with KEY_QUERY_VALUE alone is refused
    // KEY_SET_VALUE.
    if ((found->second.access & needed) != needed)
        return ERROR_ACCESS_DENIED;
    key = found->second.key;
    return ERROR_SUCCESS;
}

// Needs the hive lock held by the caller, as openHandle and the Reg calls do.
HKEY insert(std::shared_ptr<Key> key, REGSAM access) {
    KeyTable& table = keyTable();
    const std::uintptr_t value = table.nextValue;
    table.nextValue += 4;
    table.open[value] = OpenKey{std::move(key), access & ~kViewFlags};
    return reinterpret_cast<HKEY>(value);
}

// A null name becomes the empty name.
std::u16string textOf(LPCWSTR text) { return text == nullptr ? std::u16string() : std::u16string(text); }

bool isText(DWORD type) { return type == REG_SZ || type == REG_EXPAND_SZ || type == REG_MULTI_SZ; }

// Copies a value's data into a caller's buffer of `room` bytes, adding the
// terminating zero a text was stored without when there is room for it.
void copyData(const Value& value, LPBYTE data, DWORD room) {
    if (!value.data.empty())
        std::memcpy(data, value.data.data(), value.data.size());
    const std::size_t size = value.data.size();
    if (isText(value.type) && size + sizeof(WCHAR) <= room && size % 2 == 0 &&
        (size == 0 || value.data[size - 1] != 0 || value.data[size - 2] != 0)) {
        data[size] = 0;
        data[size + 1] = 0;
    }
}

} // namespace

// Takes the hive lock itself, for callers outside this file that hold a key and need a handle to
// it.
HKEY openHandle(std::shared_ptr<Key> key, REGSAM access) {
    std::lock_guard<std::mutex> guard(hiveLock());
    return insert(std::move(key), access);
}

// The number of key handles not yet closed, not counting root handles.
std::size_t openHandleCount() {
    std::lock_guard<std::mutex> guard(hiveLock());
    return keyTable().open.size();
}

} // namespace winsim::registry

using namespace winsim::registry;

// Opening needs no right on the parent handle. The new handle gets samDesired as asked, without a
// check against the parent's rights. *phkResult is nulled first, so every failure leaves it null.
extern "C" LSTATUS WINAPI RegOpenKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD, REGSAM samDesired, PHKEY phkResult) {
    if (phkResult == nullptr)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::lock_guard<std::mutex> guard(hiveLock());
    std::shared_ptr<Key> parent;
    LSTATUS status = resolve(hKey, 0, parent);
    if (status != ERROR_SUCCESS)
        return status;
    std::shared_ptr<Key> key = findKey(parent, textOf(lpSubKey));
    if (key == nullptr)
        return ERROR_FILE_NOT_FOUND;
    *phkResult = insert(std::move(key), samDesired);
    return ERROR_SUCCESS;
}

// An existing key opens through any handle to its parent. KEY_CREATE_SUB_KEY is checked only when
// the key has to be made.
extern "C" LSTATUS WINAPI RegCreateKeyExW(HKEY hKey, LPCWSTR lpSubKey, DWORD Reserved, LPWSTR, DWORD, REGSAM samDesired,
                                          LPSECURITY_ATTRIBUTES, PHKEY phkResult, LPDWORD lpdwDisposition) {
    if (phkResult == nullptr || Reserved != 0)
        return ERROR_INVALID_PARAMETER;
    *phkResult = nullptr;
    std::lock_guard<std::mutex> guard(hiveLock());
    std::shared_ptr<Key> parent;
    LSTATUS status = resolve(hKey, 0, parent);
    if (status != ERROR_SUCCESS)
        return status;
    const std::u16string path = textOf(lpSubKey);
    std::shared_ptr<Key> key = findKey(parent, path);
    const bool created = key == nullptr;
    if (created) {
        status = resolve(hKey, KEY_CREATE_SUB_KEY, parent);
        if (status != ERROR_SUCCESS)
            return status;
        bool made = false;
        key = createKey(parent, path, made);
    }
    *phkResult = insert(std::move(key), samDesired);
    if (lpdwDisposition != nullptr)
        *lpdwDisposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
}

// Closing a root handle succeeds and leaves it usable. A handle to a deleted key is still in the
// table, so closing it succeeds too.
extern "C" LSTATUS WINAPI RegCloseKey(HKEY hKey) {
    std::lock_guard<std::mutex> guard(hiveLock());
    if (rootKey(hKey) != nullptr)
        return ERROR_SUCCESS;
    return keyTable().open.erase(reinterpret_cast<std::uintptr_t>(hKey)) == 1 ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// With lpData null, only the type and size are returned. When the buffer is too small, the type
// and needed size are still set, so the caller can retry with a larger buffer.
extern "C" LSTATUS WINAPI RegQueryValueExW(HKEY hKey, LPCWSTR lpValueName, LPDWORD lpReserved, LPDWORD lpType,
                                           LPBYTE lpData, LPDWORD lpcbData) {
    if (lpReserved != nullptr || (lpData != nullptr && lpcbData == nullptr))
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(hiveLock());
    std::shared_ptr<Key> key;
    LSTATUS status = resolve(hKey, KEY_QUERY_VALUE, key);
    if (status != ERROR_SUCCESS)
        return status;
    const Value* value = findValue(*key, textOf(lpValueName));
    if (value == nullptr)
        return ERROR_FILE_NOT_FOUND;
    const DWORD size = static_cast<DWORD>(value->data.size());
    if (lpData != nullptr) {
        if (size > *lpcbData)
            status = ERROR_MORE_DATA;
        else
            copyData(*value, lpData, *lpcbData);
    }
    if (lpType != nullptr)
        *lpType = value->type;
    if (lpcbData != nullptr)
        *lpcbData = size;
    return status;
}

extern "C" LSTATUS WINAPI RegSetValueExW(HKEY hKey, LPCWSTR lpValueName, DWORD, DWORD dwType, const BYTE* lpData,
                                         DWORD cbData) {
    if (lpData == nullptr && cbData != 0)
        return ERROR_NOACCESS;
    std::lock_guard<std::mutex> guard(hiveLock());
    std::shared_ptr<Key> key;
    LSTATUS status = resolve(hKey, KEY_SET_VALUE, key);
    if (status != ERROR_SUCCESS)
        return status;
    setValue(*key, textOf(lpValueName), dwType,
             lpData == nullptr ? std::vector<std::uint8_t>() : std::vector<std::uint8_t>(lpData, lpData + cbData));
    return ERROR_SUCCESS;
}

// Values are enumerated in stored order. The name buffer must hold the name plus its zero: a
// 5-character name needs a count of at least 6. On success the count is set to 5. When the name
// does not fit, the count is left unchanged.
extern "C" LSTATUS WINAPI RegEnumValueW(HKEY hKey, DWORD dwIndex, LPWSTR lpValueName, LPDWORD lpcchValueName,
                                        LPDWORD lpReserved, LPDWORD lpType, LPBYTE lpData, LPDWORD lpcbData) {
    if (lpValueName == nullptr || lpcchValueName == nullptr || lpReserved != nullptr ||
        (lpData != nullptr && lpcbData == nullptr))
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(hiveLock());
    std::shared_ptr<Key> key;
    LSTATUS status = resolve(hKey, KEY_QUERY_VALUE, key);
    if (status != ERROR_SUCCESS)
        return status;
    if (dwIndex >= key->values.size())
        return ERROR_NO_MORE_ITEMS;
    const Value& value = key->values[dwIndex];
    if (value.name.size() >= *lpcchValueName)
        return ERROR_MORE_DATA;
    std::memcpy(lpValueName, value.name.data(), value.name.size() * sizeof(WCHAR));
    lpValueName[value.name.size()] = 0;
    *lpcchValueName = static_cast<DWORD>(value.name.size());
    const DWORD size = static_cast<DWORD>(value.data.size());
    if (lpData != nullptr) {
        if (size > *lpcbData)
            status = ERROR_MORE_DATA;
        else
            copyData(value, lpData, *lpcbData);
    }
    if (lpType != nullptr)
        *lpType = value.type;
    if (lpcbData != nullptr)
        *lpcbData = size;
    return status;
}

extern "C" LSTATUS WINAPI RegDeleteValueW(HKEY hKey, LPCWSTR lpValueName) {
    std::lock_guard<std::mutex> guard(hiveLock());
    std::shared_ptr<Key> key;
    LSTATUS status = resolve(hKey, KEY_SET_VALUE, key);
    if (status != ERROR_SUCCESS)
        return status;
    const Value* value = findValue(*key, textOf(lpValueName));
    if (value == nullptr)
        return ERROR_FILE_NOT_FOUND;
    // Values live in a contiguous vector, so the pointer's distance from data() gives the element
    // to erase.
    key->values.erase(key->values.begin() + (value - key->values.data()));
    return ERROR_SUCCESS;
}

// Deleting needs no right on the handle, and a key that still has subkeys is refused. Trailing
// backslashes are dropped, and an empty path is rejected, so the handle's own key cannot be
// deleted this way.
extern "C" LSTATUS WINAPI RegDeleteKeyW(HKEY hKey, LPCWSTR lpSubKey) {
    std::u16string path = textOf(lpSubKey);
    while (!path.empty() && path.back() == u'\\')
        path.pop_back();
    if (path.empty())
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(hiveLock());
    std::shared_ptr<Key> from;
    LSTATUS status = resolve(hKey, 0, from);
    if (status != ERROR_SUCCESS)
        return status;
    std::shared_ptr<Key> key = findKey(from, path);
    if (key == nullptr)
        return ERROR_FILE_NOT_FOUND;
    if (!key->subkeys.empty())
        return ERROR_ACCESS_DENIED;
    const auto split = path.find_last_of(u'\\');
    // The parent is found again from the path's prefix: "A\B\C" gives "A\B" under `from`, and a
    // single-part path gives `from` itself.
    std::shared_ptr<Key> parent = split == std::u16string::npos ? from : findKey(from, path.substr(0, split));
    for (auto sub = parent->subkeys.begin(); sub != parent->subkeys.end(); ++sub) {
        if (sub->second == key) {
            parent->subkeys.erase(sub);
            break;
        }
    }
    // Open handles to the key stay in the table but now answer ERROR_KEY_DELETED, until they are
    // closed.
    key->deleted = true;
    return ERROR_SUCCESS;
}
