// The version of the Wirelane library this process loaded, read the way
// docs/api.md ("Versions") tells: the DLL's version resource on Windows, the
// library's ELF note on Linux. Neither needs an export of the library's own.
#include "loaded_version.h"

#include <cstdio>
#include <cstring>

#if defined(_WIN32)
#include <windows.h>

#include <vector>

// Looks up the already-loaded module and never loads one. Builds MAJOR.MINOR.PATCH from the fixed
// file version and leaves out its fourth part. For example, MS 0x00010002 and LS 0x00030000 give
// "1.2.3". snprintf cuts the text to size.
bool wirelaneLoadedVersion(char* text, size_t size) {
    HMODULE module = GetModuleHandleW(L"Wirelane.dll");
    WCHAR path[MAX_PATH];
    if (module == nullptr || GetModuleFileNameW(module, path, MAX_PATH) == 0)
        return false;
    DWORD ignored = 0;
    // Zero means the file has no version resource.
    const DWORD length = GetFileVersionInfoSizeW(path, &ignored);
    if (length == 0)
        return false;
    std::vector<unsigned char> info(length);
    VS_FIXEDFILEINFO* fixed = nullptr;
    UINT fixedLength = 0;
    if (!GetFileVersionInfoW(path, 0, length, info.data()) ||
        !VerQueryValueW(info.data(), L"\\", reinterpret_cast<void**>(&fixed), &fixedLength) || fixed == nullptr)
        return false;
    std::snprintf(text, size, "%lu.%lu.%lu", static_cast<unsigned long>(HIWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned long>(LOWORD(fixed->dwFileVersionMS)),
                  static_cast<unsigned long>(HIWORD(fixed->dwFileVersionLS)));
    return true;
}

#else
#include <elf.h>
#include <link.h>

namespace {

// Carries the caller's buffer and the result through the void* of dl_iterate_phdr.
struct Search {
    char* text;
    size_t size;
    bool found;
};

// Notes are laid out as header, name and description, each padded to 4 bytes.
int searchNotes(struct dl_phdr_info* info, size_t, void* data) {
    auto* search = static_cast<Search*>(data);
    for (int i = 0; i < info->dlpi_phnum && !search->found; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type != PT_NOTE)
            continue;
        // The segment's address in memory is the object's load base plus p_vaddr.
        const auto* at = reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr);
        const unsigned char* end = at + segment.p_memsz;
        while (at + sizeof(ElfW(Nhdr)) <= end) {
            ElfW(Nhdr) header;
            std::memcpy(&header, at, sizeof header);
            const unsigned char* name = at + sizeof header;
            // The name "Wirelane" with its NUL is 9 bytes, padded to 12 before the description
            // starts.
            const unsigned char* description = name + ((header.n_namesz + 3) & ~3u);
            at = description + ((header.n_descsz + 3) & ~3u);
            // A note that runs past its segment ends the walk of that segment.
            if (at > end)
                break;
            // Only a note of type 1 is taken, with the name "Wirelane" and its NUL. The
            // description must be non-empty, fit the buffer and end in NUL, so the copied text is
            // terminated.
            if (header.n_type == 1 && header.n_namesz == sizeof "Wirelane" &&
                std::memcmp(name, "Wirelane", sizeof "Wirelane") == 0 && header.n_descsz > 0 &&
                header.n_descsz <= search->size && description[header.n_descsz - 1] == 0) {
                std::memcpy(search->text, description, header.n_descsz);
                search->found = true;
            }
        }
    }
    // A non-zero return stops dl_iterate_phdr from visiting further objects.
    return search->found ? 1 : 0;
}

} // namespace

bool wirelaneLoadedVersion(char* text, size_t size) {
    Search search{text, size, false};
    dl_iterate_phdr(searchNotes, &search);
    return search.found;
}
#endif
