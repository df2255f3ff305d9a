// Printer data by key: GetPrinterDataExW and SetPrinterDataExW. A key is named
// by its whole path ("PrinterDriverData", "DsSpooler\Sub"); names of keys and
// values compare without regard to case.
#include "spooler.h"

#include <cstring>

using namespace winsim::spool;

namespace {

// Linear search that returns the first key whose whole path matches under sameName. It returns
// null when the queue has no such key, including when it has no keys at all.
PrinterKey* findKey(Queue& queue, const std::u16string& name) {
    for (auto& key : queue.data) {
        if (sameName(key.name, name))
            return &key;
    }
    return nullptr;
}

// The same search over one key's values, returning the first value whose name matches.
PrinterValue* findValue(PrinterKey& key, const std::u16string& name) {
    for (auto& value : key.values) {
        if (sameName(value.name, name))
            return &value;
    }
    return nullptr;
}

// The checks run in a fixed order: the handle, then the arguments, then access under the spooler
// lock. A bad handle therefore reports ERROR_INVALID_HANDLE even when pcbNeeded is null.
DWORD getPrinterDataEx(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType, LPBYTE pData, DWORD nSize,
                       LPDWORD pcbNeeded) {
    auto printer = printerOf(hPrinter);
    if (!printer)
        return ERROR_INVALID_HANDLE;
    if (pKeyName == nullptr || pKeyName[0] == 0 || pcbNeeded == nullptr)
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(spooler().lock);
    if (!permits(*printer, PRINTER_ACCESS_USE))
        return GetLastError();
    PrinterKey* key = findKey(*printer->queue, pKeyName);
    // A missing key and a missing value both end in ERROR_FILE_NOT_FOUND.
    PrinterValue* value = key != nullptr ? findValue(*key, textOf(pValueName)) : nullptr;
    if (value == nullptr)
        return ERROR_FILE_NOT_FOUND;
    // Type and size are reported also when the caller's buffer is too small.
    if (pType != nullptr)
        *pType = value->type;
    *pcbNeeded = static_cast<DWORD>(value->bytes.size());
    // A null pData fails even when nSize is big enough. For a 12-byte value, nSize 8 or a null
    // pData both set pcbNeeded to 12, return ERROR_MORE_DATA and leave the buffer untouched.
    if (pData == nullptr || nSize < value->bytes.size())
        return ERROR_MORE_DATA;
    if (!value->bytes.empty())
        std::memcpy(pData, value->bytes.data(), value->bytes.size());
    return ERROR_SUCCESS;
}

} // namespace

extern "C" DWORD WINAPI GetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, LPDWORD pType,
                                          LPBYTE pData, DWORD nSize, LPDWORD pcbNeeded) {
    const DWORD status = getPrinterDataEx(hPrinter, pKeyName, pValueName, pType, pData, nSize, pcbNeeded);
    // Only ERROR_MORE_DATA is passed on to answeredTooSmall; every other status is returned
    // without it.
    if (status == ERROR_MORE_DATA)
        answeredTooSmall(winsim::testing::SpoolerCall::GetPrinterDataEx);
    return status;
}

extern "C" DWORD WINAPI SetPrinterDataExW(HANDLE hPrinter, LPCWSTR pKeyName, LPCWSTR pValueName, DWORD Type,
                                          LPBYTE pData, DWORD cbData) {
    auto printer = printerOf(hPrinter);
    if (!printer)
        return ERROR_INVALID_HANDLE;
    // A null pData is accepted only when cbData is 0, and that stores an empty value.
    if (pKeyName == nullptr || pKeyName[0] == 0 || (pData == nullptr && cbData != 0))
        return ERROR_INVALID_PARAMETER;
    std::lock_guard<std::mutex> guard(spooler().lock);
    if (!permits(*printer, PRINTER_ACCESS_ADMINISTER))
        return GetLastError();
    Queue& queue = *printer->queue;
    // A missing key is appended under the spelling given in this call. Later calls that spell it
    // with other casing find and reuse that entry.
    PrinterKey* key = findKey(queue, pKeyName);
    if (key == nullptr) {
        queue.data.push_back(PrinterKey{pKeyName, {}});
        key = &queue.data.back();
    }
    const std::u16string name = textOf(pValueName);
    PrinterValue* value = findValue(*key, name);
    if (value == nullptr) {
        key->values.push_back(PrinterValue{name, Type, {}});
        value = &key->values.back();
    }
    // Type and bytes are replaced whole on every call, so an existing value written with another
    // type takes the new type.
    value->type = Type;
    value->bytes.assign(pData, pData + cbData);
    return ERROR_SUCCESS;
}
