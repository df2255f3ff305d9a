#include "parsed_status.h"

#include <cstring>

void convertParsedStatus(uint32_t version, const ParsedStatus& source, void* destination) {
    switch (version) {
    case 2:
        std::memcpy(destination, &source, sizeof(ParsedStatus));
        break;
    case 1: {
        // Field by field: the callers' buffers keep whatever lies past rawLength.
        auto* out = static_cast<ParsedStatusV1*>(destination);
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
        std::memcpy(out->raw, source.raw, length);
        break;
    }
    case 0: {
        auto* out = static_cast<ParsedStatusV0*>(destination);
        out->coverOpen = source.coverOpen;
        out->offline = source.offline;
        out->receiptPaperEmpty = source.receiptPaperEmpty;
        break;
    }
    default:
        break;
    }
}
