/*
 * The types Wirelane's interfaces share: the calling convention, the text
 * type, the port handle and the status records. Included by <wirelane.h>
 * (programs that use Wirelane) and <wirelane_port_library.h> (port libraries
 * that Wirelane loads); not meant to be included on its own.
 */
#ifndef WIRELANE_TYPES_H
#define WIRELANE_TYPES_H

#include <stdint.h>

#if defined(_WIN32)
#include <wchar.h>
#define WIRELANE_CALL __stdcall
typedef wchar_t WirelaneChar; /* UTF-16 */
#else
#define WIRELANE_CALL
#ifdef __cplusplus
typedef char16_t WirelaneChar; /* UTF-16 */
#else
#include <uchar.h>
typedef char16_t WirelaneChar; /* UTF-16 */
#endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* An open port; opaque to callers. */
typedef void* WirelanePort;

/* Status as version 0 (12 bytes). Flags are 0 or 1. */
typedef struct ParsedStatusV0 {
    uint32_t coverOpen;
    uint32_t offline;
    uint32_t receiptPaperEmpty;
} ParsedStatusV0;

/* Status as version 1 (172 bytes). */
typedef struct ParsedStatusV1 {
    uint32_t coverOpen;
    uint32_t offline;
    uint32_t compulsionSwitch;
    uint32_t overTemp;
    uint32_t unrecoverableError;
    uint32_t cutterError;
    uint32_t mechError;
    uint32_t receiveBufferOverflow;
    uint32_t pageModeCmdError;
    uint32_t blackMarkError;
    uint32_t presenterPaperJamError;
    uint32_t headUpError;
    uint32_t receiptBlackMarkDetection;
    uint32_t receiptPaperEmpty;
    uint32_t receiptPaperNearEmptyInner;
    uint32_t receiptPaperNearEmptyOuter;
    uint32_t presenterPaperPresent;
    uint32_t peelerPaperPresent;
    uint32_t stackerFull;
    uint32_t slipTOF;
    uint32_t slipCOF;
    uint32_t slipBOF;
    uint32_t validationPaperPresent;
    uint32_t slipPaperPresent;
    uint32_t etbAvailable;
    uint8_t etbCounter;
    uint8_t presenterState;
    uint8_t reserved[2];
    uint32_t rawLength;
    uint8_t raw[64];
} ParsedStatusV1;

/* Status as version 2 (180 bytes): every flag, the ETB counter and the raw reply. */
typedef struct ParsedStatusV2 {
    uint32_t coverOpen;
    uint32_t offline;
    uint32_t compulsionSwitch;
    uint32_t overTemp;
    uint32_t unrecoverableError;
    uint32_t cutterError;
    uint32_t mechError;
    uint32_t headThermistorError;
    uint32_t receiveBufferOverflow;
    uint32_t pageModeCmdError;
    uint32_t blackMarkError;
    uint32_t presenterPaperJamError;
    uint32_t headUpError;
    uint32_t voltageError;
    uint32_t receiptBlackMarkDetection;
    uint32_t receiptPaperEmpty;
    uint32_t receiptPaperNearEmptyInner;
    uint32_t receiptPaperNearEmptyOuter;
    uint32_t presenterPaperPresent;
    uint32_t peelerPaperPresent;
    uint32_t stackerFull;
    uint32_t slipTOF;
    uint32_t slipCOF;
    uint32_t slipBOF;
    uint32_t validationPaperPresent;
    uint32_t slipPaperPresent;
    uint32_t etbAvailable;
    uint8_t etbCounter;     /* ETB bytes the printer processed, 0-31 */
    uint8_t presenterState; /* 0-7 */
    uint8_t reserved[2];
    uint32_t rawLength; /* valid bytes in raw */
    uint8_t raw[64];    /* the last status reply read */
} ParsedStatusV2;

#ifdef __cplusplus
}
#endif

#endif /* WIRELANE_TYPES_H */
