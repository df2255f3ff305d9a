// Serial communications devices (COM ports). Windows declares these in
// winbase.h; here they have a header of their own, reached through windows.h.
#pragma once

#include <winbase.h>

#ifndef MAXDWORD
// Defined only when no earlier header did, so one definition wins; it is the largest DWORD, with
// all 32 bits set.
#define MAXDWORD 0xFFFFFFFFu
#endif

// Values for the Parity byte of DCB, used one at a time and never combined.
#define NOPARITY 0
#define ODDPARITY 1
#define EVENPARITY 2
#define MARKPARITY 3
#define SPACEPARITY 4

// Values for DCB::StopBits: 0 means one stop bit and 1 means one and a half, so the value is not
// the count.
#define ONESTOPBIT 0
#define ONE5STOPBITS 1
#define TWOSTOPBITS 2

// Each constant equals its rate in bits per second, so CBR_9600 and 9600 set the same BaudRate.
#define CBR_110 110
#define CBR_300 300
#define CBR_600 600
#define CBR_1200 1200
#define CBR_2400 2400
#define CBR_4800 4800
#define CBR_9600 9600
#define CBR_14400 14400
#define CBR_19200 19200
#define CBR_38400 38400
#define CBR_56000 56000
#define CBR_57600 57600
#define CBR_115200 115200
#define CBR_128000 128000
#define CBR_256000 256000

// Values for the two-bit fDtrControl field, 0 to 2.
#define DTR_CONTROL_DISABLE 0x00
#define DTR_CONTROL_ENABLE 0x01
#define DTR_CONTROL_HANDSHAKE 0x02

// Values for the two-bit fRtsControl field; TOGGLE, 3, is the largest a two-bit field holds.
#define RTS_CONTROL_DISABLE 0x00
#define RTS_CONTROL_ENABLE 0x01
#define RTS_CONTROL_HANDSHAKE 0x02
#define RTS_CONTROL_TOGGLE 0x03

// Bits that PurgeComm takes OR-ed together: PURGE_TXCLEAR | PURGE_RXCLEAR = 0x000C empties both
// queues.
#define PURGE_TXABORT 0x0001u
#define PURGE_RXABORT 0x0002u
#define PURGE_TXCLEAR 0x0004u
#define PURGE_RXCLEAR 0x0008u

// Bits of the word GetCommModemStatus reports; several can be set at once.
#define MS_CTS_ON 0x0010u
#define MS_DSR_ON 0x0020u
#define MS_RING_ON 0x0040u
#define MS_RLSD_ON 0x0080u

// EscapeCommFunction.
#define SETXOFF 1
// Codes count on from SETXOFF at 1 and are taken one per call; they cannot be OR-ed, since 3 is
// also 1 | 2.
#define SETXON 2
#define SETRTS 3
#define CLRRTS 4
#define SETDTR 5
#define CLRDTR 6
#define RESETDEV 7
#define SETBREAK 8
#define CLRBREAK 9

// Line settings; the flags share one DWORD in this order, lowest bit first.
typedef struct _DCB {
    // The caller sets this to sizeof(DCB) before GetCommState or SetCommState.
    DWORD DCBlength;
    DWORD BaudRate;
    DWORD fBinary : 1;
    DWORD fParity : 1;
    DWORD fOutxCtsFlow : 1;
    DWORD fOutxDsrFlow : 1;
    DWORD fDtrControl : 2;
    DWORD fDsrSensitivity : 1;
    DWORD fTXContinueOnXoff : 1;
    DWORD fOutX : 1;
    DWORD fInX : 1;
    DWORD fErrorChar : 1;
    DWORD fNull : 1;
    DWORD fRtsControl : 2;
    DWORD fAbortOnError : 1;
    // Pads the flags to one DWORD: the thirteen fields above take 15 bits, and 15 + 17 = 32;
    // changing any width moves every later member.
    DWORD fDummy2 : 17;
    WORD wReserved;
    WORD XonLim;
    WORD XoffLim;
    BYTE ByteSize;
    BYTE Parity;
    BYTE StopBits;
    char XonChar;
    char XoffChar;
    char ErrorChar;
    char EofChar;
    char EvtChar;
    WORD wReserved1;
} DCB, *LPDCB;

// Time-outs in milliseconds.
typedef struct _COMMTIMEOUTS {
    DWORD ReadIntervalTimeout;
    DWORD ReadTotalTimeoutMultiplier;
    // A read's total limit is the multiplier times the bytes asked for plus this constant: 10 ms
    // per byte for 50 bytes plus 100 ms gives 600 ms.
    DWORD ReadTotalTimeoutConstant;
    DWORD WriteTotalTimeoutMultiplier;
    DWORD WriteTotalTimeoutConstant;
} COMMTIMEOUTS, *LPCOMMTIMEOUTS;

// What ClearCommError reports of the port's queues; the flags share one
// DWORD, lowest bit first.
typedef struct _COMSTAT {
    DWORD fCtsHold : 1;
    DWORD fDsrHold : 1;
    DWORD fRlsdHold : 1;
    DWORD fXoffHold : 1;
    DWORD fXoffSent : 1;
    DWORD fEof : 1;
    DWORD fTxim : 1;
    // Pads the seven flags to one DWORD: 7 + 25 = 32.
    DWORD fReserved : 25;
    // Bytes received but not yet read; cbOutQue counts bytes still waiting to be sent.
    DWORD cbInQue;
    DWORD cbOutQue;
} COMSTAT, *LPCOMSTAT;

extern "C" {
BOOL WINAPI SetupComm(HANDLE hFile, DWORD dwInQueue, DWORD dwOutQueue);
BOOL WINAPI PurgeComm(HANDLE hFile, DWORD dwFlags);
BOOL WINAPI GetCommState(HANDLE hFile, LPDCB lpDCB);
// Takes a whole DCB, so a caller reads the current one with GetCommState and changes only the
// fields it needs.
BOOL WINAPI SetCommState(HANDLE hFile, LPDCB lpDCB);
BOOL WINAPI GetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts);
BOOL WINAPI SetCommTimeouts(HANDLE hFile, LPCOMMTIMEOUTS lpCommTimeouts);
BOOL WINAPI GetCommModemStatus(HANDLE hFile, LPDWORD lpModemStat);
BOOL WINAPI EscapeCommFunction(HANDLE hFile, DWORD dwFunc);
BOOL WINAPI ClearCommError(HANDLE hFile, LPDWORD lpErrors, LPCOMSTAT lpStat);
}
