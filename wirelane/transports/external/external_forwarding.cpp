// Every call on an external port goes to the library with the library's own
// handle in place of ours; its result comes back as it is. The status calls
// hand the library the core's zero-filled ParsedStatus, which the core then
// copies out in the version the caller asked for, so the library's Ex
// functions are never needed.
#include "external_context.h"
#include "external_operations.h"

int externalRead(PortHandle* handle, void* buffer, uint32_t bytesWanted, uint32_t* bytesRead) {
    const ExternalLibraryContext* context = externalContextOf(handle);
    return context->readPort(context->libraryHandle, buffer, bytesWanted, bytesRead);
}

int externalWrite(PortHandle* handle, const void* bytes, uint32_t count, uint32_t* bytesWritten) {
    const ExternalLibraryContext* context = externalContextOf(handle);
    return context->writePort(context->libraryHandle, bytes, count, bytesWritten);
}

int externalGetParsedStatus(PortHandle* handle, ParsedStatus* status) {
    const ExternalLibraryContext* context = externalContextOf(handle);
    return context->getParsedStatus(context->libraryHandle, status);
}

int externalGetOnlineStatus(PortHandle* handle, uint32_t* online) {
    const ExternalLibraryContext* context = externalContextOf(handle);
    return context->getOnlineStatus(context->libraryHandle, online);
}

int externalBeginCheckedBlock(PortHandle* handle, ParsedStatus* status) {
    const ExternalLibraryContext* context = externalContextOf(handle);
    return context->beginCheckedBlock(context->libraryHandle, status);
}

int externalEndCheckedBlock(PortHandle* handle, ParsedStatus* status) {
    const ExternalLibraryContext* context = externalContextOf(handle);
    return context->endCheckedBlock(context->libraryHandle, status);
}

int externalResetDevice(PortHandle* handle) {
    const ExternalLibraryContext* context = externalContextOf(handle);
    return context->resetDevice(context->libraryHandle);
}
