// The serial transport's open and operations, each under its own name and
// with its own arguments; serialTransport describes them to the core.
#pragma once

#include "../../port/transport.h"

PortHandle* serialOpen(LPCWSTR portName, LPCWSTR settings, PortHandle* handle, DWORD timeoutMs);
int serialApplyLineSettings(HANDLE file, DWORD baudRate, WCHAR parity, BYTE dataBits, BYTE stopBits);
int serialClose(PortHandle* handle);
int serialRead(PortHandle* handle, void* buffer, uint32_t bytesWanted, uint32_t* bytesRead);
int serialWrite(PortHandle* handle, const void* bytes, uint32_t count, uint32_t* bytesWritten);
int serialGetParsedStatus(PortHandle* handle, ParsedStatus* status);
int serialGetOnlineStatus(PortHandle* handle, uint32_t* online);
int serialBeginCheckedBlock(PortHandle* handle, ParsedStatus* status);
int serialEndCheckedBlock(PortHandle* handle, ParsedStatus* status);
int serialResetDevice(PortHandle* handle);
// Examines the reply held in the record's raw bytes during an end block.
int serialCheckEndReply(ParsedStatus* status, HANDLE file);
