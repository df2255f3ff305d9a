// The library's version where a program reads it without a symbol: an ELF
// note (owner "Wirelane", type 1, the version as text) in the loaded image.
// Windows has the version resource for this (Wirelane.rc).
#include <cstdint>

namespace {

constexpr char kVersion[] = WIRELANE_VERSION_TEXT;

// Name and description are padded to four bytes, as notes are.
struct VersionNote {
    uint32_t nameSize;
    uint32_t descriptionSize;
    uint32_t type;
    char name[12];
    char description[(sizeof kVersion + 3) / 4 * 4];
};

// "used": nothing references it; the note section keeps it in the image.
[[gnu::used, gnu::section(".note.wirelane.version"), gnu::aligned(4)]] const VersionNote kVersionNote = {
    sizeof "Wirelane", sizeof kVersion, 1, "Wirelane", WIRELANE_VERSION_TEXT};

} // namespace
