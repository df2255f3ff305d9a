/*
 * Wirelane: one small C interface to receipt and slip printers on serial,
 * parallel, USB, network and plug-in ports.
 *
 * Every function returns 1 for success and 0 for failure, except the opens,
 * which return a handle or NULL. After a failed open, the last-error value
 * tells why (183, ERROR_ALREADY_EXISTS: the port is in use elsewhere).
 */
#ifndef WIRELANE_H
#define WIRELANE_H

#ifdef WIRELANE_PORT_LIBRARY_H
#error "a port library includes <wirelane_port_library.h> only: its status functions take other records"
#endif

/* The version of this header and of the library built with it. The loaded
 * library tells its own through its file: the version resource of
 * Wirelane.dll (GetFileVersionInfoW), an ELF note of owner "Wirelane" in
 * libwirelane.so (docs/api.md, "Versions"). */
#define WIRELANE_VERSION_MAJOR 0
#define WIRELANE_VERSION_MINOR 1
#define WIRELANE_VERSION_PATCH 0
#define WIRELANE_VERSION_STRING "0.1.0"
/* MAJOR * 10000 + MINOR * 100 + PATCH, for comparisons in #if. */
#define WIRELANE_VERSION (WIRELANE_VERSION_MAJOR * 10000 + WIRELANE_VERSION_MINOR * 100 + WIRELANE_VERSION_PATCH)

#include "wirelane_types.h"

#ifdef __cplusplus
extern "C" {
#endif

/* Opens a port by name ("COM1", "TCP:192.168.1.50", "USBPRN:Receipt", ...).
 * settings is the transport's settings string (may be empty, never NULL);
 * timeoutMs bounds the wait for the port and every later I/O. */
WirelanePort WIRELANE_CALL OpenPortW(const WirelaneChar* portName, const WirelaneChar* portSettings,
                                     uint32_t timeoutMs);
/* As OpenPortW, with names in the ANSI code page. OpenPort is the same entry. */
WirelanePort WIRELANE_CALL OpenPortA(const char* portName, const char* portSettings, uint32_t timeoutMs);
WirelanePort WIRELANE_CALL OpenPort(const char* portName, const char* portSettings, uint32_t timeoutMs);
int32_t WIRELANE_CALL ClosePort(WirelanePort port);
int32_t WIRELANE_CALL ReadPort(WirelanePort port, void* buffer, uint32_t bytesWanted, uint32_t* bytesRead);
/* May write fewer bytes than asked (even 0); write the rest with later calls. */
int32_t WIRELANE_CALL WritePort(WirelanePort port, const void* bytes, uint32_t count, uint32_t* bytesWritten);
int32_t WIRELANE_CALL GetParsedStatus(WirelanePort port, ParsedStatusV0* status);
/* version 0, 1 or 2 picks the record status points to. */
int32_t WIRELANE_CALL GetParsedStatusEx(WirelanePort port, void* status, uint32_t version);
int32_t WIRELANE_CALL GetOnlineStatus(WirelanePort port, uint32_t* online);
/* Checked block: success with offline = 0 from the end means the printer
 * confirmed it processed everything written since the begin. */
int32_t WIRELANE_CALL BeginCheckedBlock(WirelanePort port, ParsedStatusV0* status);
int32_t WIRELANE_CALL BeginCheckedBlockEx(WirelanePort port, void* status, uint32_t version);
int32_t WIRELANE_CALL EndCheckedBlock(WirelanePort port, ParsedStatusV0* status);
int32_t WIRELANE_CALL EndCheckedBlockEx(WirelanePort port, void* status, uint32_t version);
int32_t WIRELANE_CALL ResetDevice(WirelanePort port);

#ifdef __cplusplus
}
#endif

#endif /* WIRELANE_H */
