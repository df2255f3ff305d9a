// libFuzzer target: the narrow opens' conversion of a port name or settings
// string from the ANSI code page (Windows-1252 on winsim's machine): every
// byte becomes one character, the copy is terminated, and converting it back
// gives the bytes again.
#include "api/ansi_argument.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::vector<char> text(data, data + size);
    text.push_back(0);
    const size_t length = std::strlen(text.data());
    LPWSTR wide = wideCopyOfAnsi(text.data());
    if (wide == nullptr)
        __builtin_trap();
    size_t wideLength = 0;
    while (wide[wideLength] != 0)
        ++wideLength;
    if (wideLength != length)
        __builtin_trap();
    std::vector<char> back(length + 1, 0);
    const int converted =
        WideCharToMultiByte(CP_ACP, 0, wide, -1, back.data(), static_cast<int>(back.size()), nullptr, nullptr);
    if (converted != static_cast<int>(length + 1) || std::memcmp(back.data(), text.data(), length + 1) != 0)
        __builtin_trap();
    std::free(wide);
    return 0;
}
