// Graphics services (gdi32) of winsim: the stock objects a window class names.
#pragma once

#include <windef.h>

typedef HANDLE HGDIOBJ;

#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5

extern "C" {
// Accepted values only: nothing is drawn.
HGDIOBJ WINAPI GetStockObject(int i);
}
