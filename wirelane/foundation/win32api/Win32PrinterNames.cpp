// IWin32Printer::enumPrinterNames: the local printers' names.
#include "Win32Printer.h"

#include "../FixedString.h"
#include "../MemoryBuffer.h"
#include "../Vector.h"
#include "PrinterCalls.h"
#include "SpoolerReads.h"
#include "Win32APIException.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

namespace {
const char kEnumPrinterNamesFrame[] = "com::KeloVantrix::win32api::IWin32Printer::enumPrinterNames";
} // namespace

InterfacePtr<IVector> IWin32Printer::enumPrinterNames(StackTraceManager& caller) {
    StackTraceManager frame(caller, kEnumPrinterNamesFrame, __LINE__);
    // Both start at 0, so a size query that succeeds because there are no local printers leaves
    // needed at 0.
    DWORD needed = 0;
    DWORD returned = 0;
    // With printers the size query fails with ERROR_INSUFFICIENT_BUFFER,
    // which is its answer; without any it succeeds with nothing needed.
    try {
        Win32API_EnumPrinters(frame, PRINTER_ENUM_LOCAL, nullptr, 1, nullptr, 0, &needed, &returned);
    } catch (const Win32APIException& failure) {
        // Any other failure of the size query leaves the operation as it came.
        if (failure.getLastError() != ERROR_INSUFFICIENT_BUFFER)
            throw;
    }
    // needed from the query is the first buffer size; the read step also refreshes returned, the
    // count of PRINTER_INFO_1W records actually written, which bounds the loop below.
    InterfacePtr<IMemoryBuffer> list = readGrowing<MemoryBuffer, IMemoryBuffer>(
        frame, needed, ERROR_INSUFFICIENT_BUFFER, [&](InterfacePtr<IMemoryBuffer>& buffer, DWORD bytes, DWORD& asked) {
            Win32API_EnumPrinters(frame, PRINTER_ENUM_LOCAL, nullptr, 1, buffer->getBuffer(frame), bytes, &asked,
                                  &returned);
        });

    InterfacePtr<IVector> names(new (frame) Vector(frame));
    // The records come first in the buffer and their pName pointers point into it, so the names
    // are read while list still holds the buffer.
    const auto* printers = reinterpret_cast<const PRINTER_INFO_1W*>(list->getBuffer(frame));
    for (DWORD i = 0; i < returned; ++i)
        names->insertLast(frame, InterfacePtr<IRefCounted2>(new (frame) FixedString(frame, printers[i].pName)));
    return names;
}

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
