// The status record the transports fill, and the copy into the versions
// callers ask for. The records themselves are the public ones.
#pragma once

#include <wirelane.h>

#include <cstddef>
#include <cstdint>

// The record every transport fills; its layout is the published version 2.
typedef ParsedStatusV2 ParsedStatus;

// These asserts pin the public records to the offsets the conversion writes to. If the public
// header changes a layout, the build stops here instead of handing callers shifted fields. Version
// 0 is three four-byte flags back to back.
static_assert(sizeof(ParsedStatusV0) == 12, "ParsedStatusV0 is 12 bytes");
static_assert(offsetof(ParsedStatusV0, coverOpen) == 0, "layout");
static_assert(offsetof(ParsedStatusV0, offline) == 4, "layout");
static_assert(offsetof(ParsedStatusV0, receiptPaperEmpty) == 8, "layout");

// Version 1 has 25 four-byte flags at offsets 0 to 96. Then come etbCounter and presenterState as
// single bytes, rawLength, and 64 raw bytes.
static_assert(sizeof(ParsedStatusV1) == 172, "ParsedStatusV1 is 172 bytes");
static_assert(offsetof(ParsedStatusV1, coverOpen) == 0, "layout");
static_assert(offsetof(ParsedStatusV1, offline) == 4, "layout");
static_assert(offsetof(ParsedStatusV1, compulsionSwitch) == 8, "layout");
static_assert(offsetof(ParsedStatusV1, overTemp) == 12, "layout");
static_assert(offsetof(ParsedStatusV1, unrecoverableError) == 16, "layout");
static_assert(offsetof(ParsedStatusV1, cutterError) == 20, "layout");
static_assert(offsetof(ParsedStatusV1, mechError) == 24, "layout");
static_assert(offsetof(ParsedStatusV1, receiveBufferOverflow) == 28, "layout");
static_assert(offsetof(ParsedStatusV1, pageModeCmdError) == 32, "layout");
static_assert(offsetof(ParsedStatusV1, blackMarkError) == 36, "layout");
static_assert(offsetof(ParsedStatusV1, presenterPaperJamError) == 40, "layout");
static_assert(offsetof(ParsedStatusV1, headUpError) == 44, "layout");
static_assert(offsetof(ParsedStatusV1, receiptBlackMarkDetection) == 48, "layout");
static_assert(offsetof(ParsedStatusV1, receiptPaperEmpty) == 52, "layout");
static_assert(offsetof(ParsedStatusV1, receiptPaperNearEmptyInner) == 56, "layout");
static_assert(offsetof(ParsedStatusV1, receiptPaperNearEmptyOuter) == 60, "layout");
static_assert(offsetof(ParsedStatusV1, presenterPaperPresent) == 64, "layout");
static_assert(offsetof(ParsedStatusV1, peelerPaperPresent) == 68, "layout");
static_assert(offsetof(ParsedStatusV1, stackerFull) == 72, "layout");
static_assert(offsetof(ParsedStatusV1, slipTOF) == 76, "layout");
static_assert(offsetof(ParsedStatusV1, slipCOF) == 80, "layout");
static_assert(offsetof(ParsedStatusV1, slipBOF) == 84, "layout");
static_assert(offsetof(ParsedStatusV1, validationPaperPresent) == 88, "layout");
static_assert(offsetof(ParsedStatusV1, slipPaperPresent) == 92, "layout");
static_assert(offsetof(ParsedStatusV1, etbAvailable) == 96, "layout");
static_assert(offsetof(ParsedStatusV1, etbCounter) == 100, "layout");
// presenterState is one byte after etbCounter. rawLength at 104 leaves bytes 102 and 103 as
// padding that no field copy writes.
static_assert(offsetof(ParsedStatusV1, presenterState) == 101, "layout");
static_assert(offsetof(ParsedStatusV1, rawLength) == 104, "layout");
// raw runs from 108 to the record's end at 172, so it holds 64 bytes, the size the version-1 copy
// clamps to.
static_assert(offsetof(ParsedStatusV1, raw) == 108, "layout");

// Version 2 is 180 bytes and inserts two flags that version 1 lacks. So version-1 fields from
// receiveBufferOverflow on sit 4 bytes later here, and from receiptBlackMarkDetection on 8 bytes
// later. For example, rawLength is at 104 in version 1 but at 112 here. That shift is why version
// 1 is filled field by field.
static_assert(sizeof(ParsedStatus) == 180, "ParsedStatus is 180 bytes");
static_assert(offsetof(ParsedStatus, coverOpen) == 0, "layout");
static_assert(offsetof(ParsedStatus, offline) == 4, "layout");
static_assert(offsetof(ParsedStatus, compulsionSwitch) == 8, "layout");
static_assert(offsetof(ParsedStatus, overTemp) == 12, "layout");
static_assert(offsetof(ParsedStatus, unrecoverableError) == 16, "layout");
static_assert(offsetof(ParsedStatus, cutterError) == 20, "layout");
static_assert(offsetof(ParsedStatus, mechError) == 24, "layout");
// The first inserted field; it pushes receiveBufferOverflow from 28 to 32.
static_assert(offsetof(ParsedStatus, headThermistorError) == 28, "layout");
static_assert(offsetof(ParsedStatus, receiveBufferOverflow) == 32, "layout");
static_assert(offsetof(ParsedStatus, pageModeCmdError) == 36, "layout");
static_assert(offsetof(ParsedStatus, blackMarkError) == 40, "layout");
static_assert(offsetof(ParsedStatus, presenterPaperJamError) == 44, "layout");
static_assert(offsetof(ParsedStatus, headUpError) == 48, "layout");
// The second inserted field; it pushes receiptBlackMarkDetection from 48 to 56.
static_assert(offsetof(ParsedStatus, voltageError) == 52, "layout");
static_assert(offsetof(ParsedStatus, receiptBlackMarkDetection) == 56, "layout");
static_assert(offsetof(ParsedStatus, receiptPaperEmpty) == 60, "layout");
static_assert(offsetof(ParsedStatus, receiptPaperNearEmptyInner) == 64, "layout");
static_assert(offsetof(ParsedStatus, receiptPaperNearEmptyOuter) == 68, "layout");
static_assert(offsetof(ParsedStatus, presenterPaperPresent) == 72, "layout");
static_assert(offsetof(ParsedStatus, peelerPaperPresent) == 76, "layout");
static_assert(offsetof(ParsedStatus, stackerFull) == 80, "layout");
static_assert(offsetof(ParsedStatus, slipTOF) == 84, "layout");
static_assert(offsetof(ParsedStatus, slipCOF) == 88, "layout");
static_assert(offsetof(ParsedStatus, slipBOF) == 92, "layout");
static_assert(offsetof(ParsedStatus, validationPaperPresent) == 96, "layout");
static_assert(offsetof(ParsedStatus, slipPaperPresent) == 100, "layout");
static_assert(offsetof(ParsedStatus, etbAvailable) == 104, "layout");
static_assert(offsetof(ParsedStatus, etbCounter) == 108, "layout");
static_assert(offsetof(ParsedStatus, presenterState) == 109, "layout");
static_assert(offsetof(ParsedStatus, rawLength) == 112, "layout");
// raw runs from 116 to 180, also 64 bytes, so one raw length fits both versions.
static_assert(offsetof(ParsedStatus, raw) == 116, "layout");

// Copies a filled status into the caller's record of version 0, 1 or 2; any
// other version copies nothing.
void convertParsedStatus(uint32_t version, const ParsedStatus& source, void* destination);
