// Print spooler (winspool.drv) calls of winsim: print queues and their ports.
#pragma once

#include <windows.h>

typedef struct _PRINTER_INFO_5W {
    LPWSTR pPrinterName;
    LPWSTR pPortName;
    DWORD Attributes;
    DWORD DeviceNotSelectedTimeout;
    DWORD TransmissionRetryTimeout;
} PRINTER_INFO_5W, *PPRINTER_INFO_5W, *LPPRINTER_INFO_5W;

typedef struct _PRINTER_DEFAULTSW PRINTER_DEFAULTSW, *LPPRINTER_DEFAULTSW;

#define ERROR_INVALID_PRINTER_NAME 1801L
#define ERROR_INVALID_LEVEL 124L

extern "C" {
BOOL WINAPI OpenPrinterW(LPWSTR pPrinterName, LPHANDLE phPrinter, LPPRINTER_DEFAULTSW pDefault);
BOOL WINAPI GetPrinterW(HANDLE hPrinter, DWORD Level, LPBYTE pPrinter, DWORD cbBuf, LPDWORD pcbNeeded);
BOOL WINAPI ClosePrinter(HANDLE hPrinter);
}
