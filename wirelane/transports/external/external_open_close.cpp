// Opening a port of an external port library: the prefix before the first
// colon names a value of the local machine's registry key, whose text is the
// library's path; the part after the colon is the port the library opens.
// Every failure leaves nothing loaded or allocated; the core reports it with
// last error 0.
#include "external_context.h"
#include "external_operations.h"
#include "library_handles.h"

#include "../../foundation/CLocaleConversion.h"
#include "../../foundation/ObjectHeap.h"

#include <cstdlib>
#include <cstring>

namespace {

const WCHAR kLibrariesKey[] = TEXT("SOFTWARE\\KeloVantrix\\Wirelane");
constexpr DWORD kLibraryPathBytes = 520; // 259 characters and the terminating zero

// The C heap's copy of a text, freed at the end of the scope.
struct HeapText {
    void* text = nullptr;
    ~HeapText() { std::free(text); }
};

// The library path registered for a prefix, into a zero-filled buffer of
// kLibraryPathBytes. False when the key or value is missing, or the data
// does not fit with a terminating zero.
bool registeredLibrary(LPCWSTR prefix, WCHAR* path) {
    HKEY opened = nullptr;
    if (RegOpenKeyExW(HKEY_LOCAL_MACHINE, kLibrariesKey, 0, KEY_READ, &opened) != ERROR_SUCCESS)
        return false;
    UniqueRegistryKey key(opened);
    DWORD size = kLibraryPathBytes;
    if (RegQueryValueExW(key.get(), prefix, nullptr, nullptr, reinterpret_cast<BYTE*>(path), &size) != ERROR_SUCCESS)
        return false;
    // The type is not checked: any data that holds a terminated text will do.
    for (DWORD i = 0; i < kLibraryPathBytes / sizeof(WCHAR); ++i)
        if (path[i] == 0)
            return i > 0;
    return false;
}

bool isPathSeparator(WCHAR c) { return c == TEXT('\\') || c == TEXT('/'); }

// Only a full path names one file: a bare or relative name would be looked
// for along the DLL search path (or from the current folder), where anyone
// who can write to one of its folders chooses what is loaded. Full means a
// drive and its root (C:\Program Files\...), a UNC path (\\server\share\...),
// or on the Linux build a path from the root (/opt/...).
bool isFullPath(const WCHAR* path) {
    const WCHAR first = path[0];
    const bool driveLetter = (first >= TEXT('A') && first <= TEXT('Z')) || (first >= TEXT('a') && first <= TEXT('z'));
    if (driveLetter && path[1] == TEXT(':') && isPathSeparator(path[2]))
        return true;
    if (isPathSeparator(first) && isPathSeparator(path[1]))
        return true;
#if !defined(_WIN32)
    if (first == TEXT('/'))
        return true;
#endif
    return false;
}

// GetProcAddress's result as the entry point's own type (through the generic
// function pointer type, which converts to and from every other).
template <typename Function> Function entryPoint(HMODULE library, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(library, name)));
}

// Resolves every entry point; false when the library lacks one.
bool resolveEntryPoints(HMODULE library, ExternalLibraryContext& entries) {
    entries.openPortW = entryPoint<ExternalOpenW>(library, "OpenPortW");
    entries.openPortA = entryPoint<ExternalOpenA>(library, "OpenPortA");
    if (entries.openPortA == nullptr)
        entries.openPortA = entryPoint<ExternalOpenA>(library, "OpenPort");
    if (entries.openPortW == nullptr && entries.openPortA == nullptr)
        return false;
    return (entries.closePort = entryPoint<ExternalClose>(library, "ClosePort")) != nullptr &&
           (entries.readPort = entryPoint<ExternalRead>(library, "ReadPort")) != nullptr &&
           (entries.writePort = entryPoint<ExternalWrite>(library, "WritePort")) != nullptr &&
           (entries.getParsedStatus = entryPoint<ExternalStatus>(library, "GetParsedStatus")) != nullptr &&
           (entries.getParsedStatusEx = entryPoint<ExternalStatusEx>(library, "GetParsedStatusEx")) != nullptr &&
           (entries.getOnlineStatus = entryPoint<ExternalOnline>(library, "GetOnlineStatus")) != nullptr &&
           (entries.beginCheckedBlock = entryPoint<ExternalStatus>(library, "BeginCheckedBlock")) != nullptr &&
           (entries.beginCheckedBlockEx = entryPoint<ExternalStatusEx>(library, "BeginCheckedBlockEx")) != nullptr &&
           (entries.endCheckedBlock = entryPoint<ExternalStatus>(library, "EndCheckedBlock")) != nullptr &&
           (entries.endCheckedBlockEx = entryPoint<ExternalStatusEx>(library, "EndCheckedBlockEx")) != nullptr &&
           (entries.resetDevice = entryPoint<ExternalReset>(library, "ResetDevice")) != nullptr;
}

// A narrow copy on the C heap (U+0000..U+00FF become their byte), or null
// when a character has no byte or memory runs out.
char* narrowCopy(LPCWSTR text) {
    using com::KeloVantrix::conversionFailed;
    const UINT32 length = com::KeloVantrix::wideToNarrow(nullptr, text, 0);
    if (length == conversionFailed)
        return nullptr;
    auto* narrow = static_cast<char*>(std::calloc(static_cast<size_t>(length) + 1, 1));
    if (narrow != nullptr)
        com::KeloVantrix::wideToNarrow(narrow, text, length + 1);
    return narrow;
}

// The library's open: wide when it has OpenPortW, else narrow.
void* openLibraryPort(const ExternalLibraryContext& entries, LPCWSTR port, LPCWSTR settings, DWORD timeoutMs) {
    if (entries.openPortW != nullptr)
        return entries.openPortW(port, settings, timeoutMs);
    HeapText narrowPort{narrowCopy(port)};
    if (narrowPort.text == nullptr)
        return nullptr;
    HeapText narrowSettings{narrowCopy(settings)};
    if (narrowSettings.text == nullptr)
        return nullptr;
    return entries.openPortA(static_cast<const char*>(narrowPort.text), static_cast<const char*>(narrowSettings.text),
                             timeoutMs);
}

} // namespace

PortHandle* externalOpen(LPCWSTR settings, LPCWSTR portName, PortHandle* handle, DWORD timeoutMs) {
    const size_t nameLength = static_cast<size_t>(lstrlenW(portName));
    HeapText copy{std::calloc(nameLength + 1, sizeof(WCHAR))};
    if (copy.text == nullptr)
        return nullptr;
    auto* prefix = static_cast<WCHAR*>(copy.text);
    std::memcpy(prefix, portName, nameLength * sizeof(WCHAR));
    WCHAR* colon = prefix;
    while (*colon != 0 && *colon != TEXT(':'))
        ++colon;
    if (*colon == 0 || colon == prefix || colon[1] == 0)
        return nullptr;
    *colon = 0;
    LPCWSTR port = colon + 1;

    WCHAR path[kLibraryPathBytes / sizeof(WCHAR)] = {};
    if (!registeredLibrary(prefix, path) || !isFullPath(path))
        return nullptr;
    // Its own dependencies are looked for beside it first.
    UniqueLibrary library(LoadLibraryExW(path, nullptr, LOAD_WITH_ALTERED_SEARCH_PATH));
    if (!library.valid())
        return nullptr;
    ExternalLibraryContext entries{};
    if (!resolveEntryPoints(library.get(), entries))
        return nullptr;
    entries.libraryHandle = openLibraryPort(entries, port, settings, timeoutMs);
    if (entries.libraryHandle == nullptr)
        return nullptr;
    // From the object heap, whose allocator tests can make fail.
    auto* context =
        static_cast<ExternalLibraryContext*>(com::KeloVantrix::allocateObjectMemory(sizeof(ExternalLibraryContext)));
    if (context == nullptr) {
        entries.closePort(entries.libraryHandle);
        return nullptr;
    }
    *context = entries;
    context->library = library.release();
    handle->transportContext = context;
    return handle;
}

int externalClose(PortHandle* handle) {
    auto* context = externalContextOf(handle);
    // The library's own close may fail; the port is closed on our side all
    // the same, and the library goes.
    context->closePort(context->libraryHandle);
    FreeLibrary(context->library);
    com::KeloVantrix::freeObjectMemory(context);
    handle->transportContext = nullptr;
    return 1;
}
