/*
 * What a port library exports: the functions Wirelane looks up by name in a
 * library registered for a port-name prefix, with the records Wirelane hands
 * them. Include this header instead of <wirelane.h> (never both): the plain
 * status functions take the whole 180-byte ParsedStatusV2 here.
 *
 * Export every function by its plain name (no @n decoration) with the
 * standard-call convention; WIRELANE_PORT_LIBRARY_EXPORT on these
 * declarations exports them, and a 32-bit Windows build links with
 * --kill-at (or a .def file) to keep the names plain.
 */
#ifndef WIRELANE_PORT_LIBRARY_H
#define WIRELANE_PORT_LIBRARY_H

#ifdef WIRELANE_H
#error "a port library includes <wirelane_port_library.h> only: its status functions take other records"
#endif

#include "wirelane_types.h"

#if defined(_WIN32)
#define WIRELANE_PORT_LIBRARY_EXPORT __declspec(dllexport)
#else
#define WIRELANE_PORT_LIBRARY_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* The open: OpenPortW, or else OpenPortA (or OpenPort, the same entry). A
 * library needs one of them; Wirelane calls the wide one when it is there.
 * portName is the part of the name after the prefix's colon. */
WIRELANE_PORT_LIBRARY_EXPORT WirelanePort WIRELANE_CALL OpenPortW(const WirelaneChar* portName,
                                                                  const WirelaneChar* portSettings, uint32_t timeoutMs);
WIRELANE_PORT_LIBRARY_EXPORT WirelanePort WIRELANE_CALL OpenPortA(const char* portName, const char* portSettings,
                                                                  uint32_t timeoutMs);
WIRELANE_PORT_LIBRARY_EXPORT WirelanePort WIRELANE_CALL OpenPort(const char* portName, const char* portSettings,
                                                                 uint32_t timeoutMs);

/* Its result is ignored: the port counts as closed either way. */
WIRELANE_PORT_LIBRARY_EXPORT int32_t WIRELANE_CALL ClosePort(WirelanePort port);
WIRELANE_PORT_LIBRARY_EXPORT int32_t WIRELANE_CALL ReadPort(WirelanePort port, void* buffer, uint32_t bytesWanted,
                                                            uint32_t* bytesRead);
WIRELANE_PORT_LIBRARY_EXPORT int32_t WIRELANE_CALL WritePort(WirelanePort port, const void* bytes, uint32_t count,
                                                             uint32_t* bytesWritten);
WIRELANE_PORT_LIBRARY_EXPORT int32_t WIRELANE_CALL GetOnlineStatus(WirelanePort port, uint32_t* online);
WIRELANE_PORT_LIBRARY_EXPORT int32_t WIRELANE_CALL ResetDevice(WirelanePort port);

/* The status calls Wirelane makes: status points to a zero-filled 180-byte
 * record, which the library fills as version 2 (every flag 0 or 1, the
 * counters, rawLength of at most 64 and the raw reply). Wirelane copies it
 * out in the version its own caller asked for. */
WIRELANE_PORT_LIBRARY_EXPORT int32_t WIRELANE_CALL GetParsedStatus(WirelanePort port, ParsedStatusV2* status);
WIRELANE_PORT_LIBRARY_EXPORT int32_t WIRELANE_CALL BeginCheckedBlock(WirelanePort port, ParsedStatusV2* status);
WIRELANE_PORT_LIBRARY_EXPORT int32_t WIRELANE_CALL EndCheckedBlock(WirelanePort port, ParsedStatusV2* status);

/* Required, never called by Wirelane: version 0, 1 or 2 picks the record
 * status points to, as in <wirelane.h>. */
WIRELANE_PORT_LIBRARY_EXPORT int32_t WIRELANE_CALL GetParsedStatusEx(WirelanePort port, void* status, uint32_t version);
WIRELANE_PORT_LIBRARY_EXPORT int32_t WIRELANE_CALL BeginCheckedBlockEx(WirelanePort port, void* status,
                                                                       uint32_t version);
WIRELANE_PORT_LIBRARY_EXPORT int32_t WIRELANE_CALL EndCheckedBlockEx(WirelanePort port, void* status, uint32_t version);

#ifdef __cplusplus
}
#endif

#endif /* WIRELANE_PORT_LIBRARY_H */
