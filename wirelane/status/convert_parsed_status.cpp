/*
 * Writes a filled version-2 status into a caller's record of the version it asked for. Version 2
 * is one copy of 180 bytes. Version 1 and version 0 are each read into a local record, given their
 * fields, then written back whole. The destination must hold at least the record of that version,
 * as no size is passed. An unknown version leaves the destination untouched and reports nothing.
 */
#include "parsed_status.h"

#include <cstring>

void convertParsedStatus(uint32_t version, const ParsedStatus& source, void* destination) {
    switch (version) {
    case 2:
        // Valid only because ParsedStatus is ParsedStatusV2 itself.
        std::memcpy(destination, &source, sizeof(ParsedStatus));
        break;
    case 1: {
        // Field by field: the callers' buffers keep whatever lies past
        // rawLength. Through an aligned copy, as the caller's record need not
        // be aligned.
        ParsedStatusV1 record;
        // Loading the caller's bytes first means the whole-record write below changes only the
        // fields set here. It also leaves the padding after presenterState as the caller had it.
        std::memcpy(&record, destination, sizeof record);
        ParsedStatusV1* out = &record;
        // headThermistorError and voltageError have no place in version 1 and are dropped.
        out->coverOpen = source.coverOpen;
        out->offline = source.offline;
        out->compulsionSwitch = source.compulsionSwitch;
        out->overTemp = source.overTemp;
        out->unrecoverableError = source.unrecoverableError;
        out->cutterError = source.cutterError;
        out->mechError = source.mechError;
        out->receiveBufferOverflow = source.receiveBufferOverflow;
        out->pageModeCmdError = source.pageModeCmdError;
        out->blackMarkError = source.blackMarkError;
        out->presenterPaperJamError = source.presenterPaperJamError;
        out->headUpError = source.headUpError;
        out->receiptBlackMarkDetection = source.receiptBlackMarkDetection;
        out->receiptPaperEmpty = source.receiptPaperEmpty;
        out->receiptPaperNearEmptyInner = source.receiptPaperNearEmptyInner;
        out->receiptPaperNearEmptyOuter = source.receiptPaperNearEmptyOuter;
        out->presenterPaperPresent = source.presenterPaperPresent;
        out->peelerPaperPresent = source.peelerPaperPresent;
        out->stackerFull = source.stackerFull;
        out->slipTOF = source.slipTOF;
        out->slipCOF = source.slipCOF;
        out->slipBOF = source.slipBOF;
        out->validationPaperPresent = source.validationPaperPresent;
        out->slipPaperPresent = source.slipPaperPresent;
        out->etbAvailable = source.etbAvailable;
        out->etbCounter = source.etbCounter;
        out->presenterState = source.presenterState;
        out->rawLength = source.rawLength;
        // rawLength never exceeds the record's 64 bytes; clamp in case a
        // transport stored more than the record holds.
        const uint32_t length = source.rawLength <= sizeof(out->raw) ? source.rawLength : sizeof(out->raw);
        // With rawLength 10, only raw[0..9] change and the rest keep the caller's bytes.
        std::memcpy(out->raw, source.raw, length);
        std::memcpy(destination, &record, sizeof record);
        break;
    }
    case 0: {
        ParsedStatusV0 record;
        // Only the three flags of the 12-byte record are carried over.
        std::memcpy(&record, destination, sizeof record);
        record.coverOpen = source.coverOpen;
        record.offline = source.offline;
        record.receiptPaperEmpty = source.receiptPaperEmpty;
        std::memcpy(destination, &record, sizeof record);
        break;
    }
    default:
        break;
    }
}
