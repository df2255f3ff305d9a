// Stock objects as values a window class can name; nothing is ever drawn.
#include <windows.h>

extern "C" HGDIOBJ WINAPI GetStockObject(int i) {
    // 0..19 are the stock objects, 9 is not one.
    if (i < 0 || i > 19 || i == 9)
        return nullptr;
    return reinterpret_cast<HGDIOBJ>(static_cast<ULONG_PTR>(0x00B00000 + i));
}
