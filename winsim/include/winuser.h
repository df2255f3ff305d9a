// User services (user32) of winsim: the string calls product code uses.
#pragma once

#include <windef.h>

extern "C" {
DWORD WINAPI CharUpperBuffW(LPWSTR lpsz, DWORD cchLength);
DWORD WINAPI CharLowerBuffW(LPWSTR lpsz, DWORD cchLength);
// Formats into at most 1024 characters, as the system call does. Supports
// %s %c %d %i %u %x %X with flags, width, precision and the l/h/ls/hs forms.
int WINAPIV wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...);
}
