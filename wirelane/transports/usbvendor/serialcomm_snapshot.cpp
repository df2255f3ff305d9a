/*
 * Copies the SERIALCOMM registry values into a heap snapshot, one slot per index, until
 * enumeration fails or a value is not REG_SZ.
 */
#include "serialcomm_snapshot.h"

#include "../../port/unique_handle.h"

#include <new>

std::unique_ptr<SerialCommSnapshot> readSerialCommSnapshot() {
    std::unique_ptr<SerialCommSnapshot> snapshot(new (std::nothrow) SerialCommSnapshot{});
    if (!snapshot)
        return nullptr;
    HKEY opened = nullptr;
    // A key that cannot be opened gives an empty snapshot with count 0, not null.
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, TEXT("HARDWARE\\DEVICEMAP\\SERIALCOMM"), 0, KEY_QUERY_VALUE, &opened) !=
        ERROR_SUCCESS)
        return snapshot;
    UniqueRegistryKey key(opened);
    for (int index = 0; index < kSerialCommValueLimit; ++index) {
        SerialCommValue& value = snapshot->values[index];
        DWORD nameLength = kSerialCommNameCapacity;
        DWORD type = REG_NONE;
        DWORD dataSize = kSerialCommDataLimitBytes;
        // The buffer holds one character more than is read, so the text ends
        // even when the value was stored without its zero.
        if (RegEnumValueW(key.get(), static_cast<DWORD>(index), value.name, &nameLength, nullptr, &type,
                          reinterpret_cast<BYTE*>(value.comName), &dataSize) != ERROR_SUCCESS ||
            type != REG_SZ) {
            // The slot that failed is cleared, and count stays one past the last good index; a
            // failure at index 0 leaves count 0.
            value = SerialCommValue{};
            break;
        }
        value.comName[kUsbVendorComNameCapacity - 1] = 0;
        snapshot->count = index + 1;
    }
    return snapshot;
}
