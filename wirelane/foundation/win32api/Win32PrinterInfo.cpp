// Win32Printer's printer information levels 1 to 9 and its printer commands.
#include "Win32Printer.h"

#include "PrinterCalls.h"
#include "SpoolerReads.h"
#include "SpoolerRecord.h"
#include "Win32APIFunction.h"

namespace com {
namespace KeloVantrix {
namespace win32api {

namespace {
// Indexed by information level: kGetFrames[level] names the public operation reading that level,
// and slot 0 is null because no read uses level 0, so readLevel must only get levels 1 to 9.
const char* const kGetFrames[] = {
    nullptr,
    "com::KeloVantrix::win32api::Win32Printer::getPrinterInfo1",
    "com::KeloVantrix::win32api::Win32Printer::getPrinterInfo2",
    "com::KeloVantrix::win32api::Win32Printer::getPrinterInfo3",
    "com::KeloVantrix::win32api::Win32Printer::getPrinterInfo4",
    "com::KeloVantrix::win32api::Win32Printer::getPrinterInfo5",
    "com::KeloVantrix::win32api::Win32Printer::getPrinterInfo6",
    "com::KeloVantrix::win32api::Win32Printer::getPrinterInfo7",
    "com::KeloVantrix::win32api::Win32Printer::getPrinterInfo8",
    "com::KeloVantrix::win32api::Win32Printer::getPrinterInfo9",
};
// The same for writes, with slots 0 and 1 null: level 1 has no set operation and level 0 belongs
// to setPrinterCommand, which has its own frame; writeLevel must only get levels 2 to 9.
const char* const kSetFrames[] = {
    nullptr,
    nullptr,
    "com::KeloVantrix::win32api::Win32Printer::setPrinterInfo2",
    "com::KeloVantrix::win32api::Win32Printer::setPrinterInfo3",
    "com::KeloVantrix::win32api::Win32Printer::setPrinterInfo4",
    "com::KeloVantrix::win32api::Win32Printer::setPrinterInfo5",
    "com::KeloVantrix::win32api::Win32Printer::setPrinterInfo6",
    "com::KeloVantrix::win32api::Win32Printer::setPrinterInfo7",
    "com::KeloVantrix::win32api::Win32Printer::setPrinterInfo8",
    "com::KeloVantrix::win32api::Win32Printer::setPrinterInfo9",
};
const char kSetPrinterCommandFrame[] = "com::KeloVantrix::win32api::Win32Printer::setPrinterCommand";

// The size query, a buffer of exactly that size, and the read into it.
template <class Buffer, class Interface>
InterfacePtr<Interface> readLevel(StackTraceManager& caller, HANDLE printer, DWORD level) {
    StackTraceManager frame(caller, kGetFrames[level], __LINE__);
    const DWORD size = Win32API_GetPrinterInfoSize(frame, printer, level);
    // The queried size is readGrowing's first buffer size. The lambda is its read step: it gets
    // the current buffer and its byte count and reports through needed the size the spooler
    // wanted. ERROR_INSUFFICIENT_BUFFER is the failure readGrowing is told to look for.
    return readGrowing<Buffer, Interface>(
        frame, size, ERROR_INSUFFICIENT_BUFFER, [&](InterfacePtr<Interface>& info, DWORD bytes, DWORD& needed) {
            // GetPrinterW writes the level's structure into the typed buffer's raw bytes, never
            // more than bytes of them.
            Win32API_GetPrinter(frame, printer, level, info->getBuffer(frame), bytes, &needed);
        });
}

// SetPrinterW at the level with command 0. The caller's reference is dropped
// here, before the operation returns.
template <class Interface>
void writeLevel(StackTraceManager& caller, HANDLE printer, DWORD level, InterfacePtr<Interface>& given) {
    StackTraceManager frame(caller, kSetFrames[level], __LINE__);
    // The reference moves into a local and given is emptied; the local dies when this helper
    // leaves, normally or by an exception, so the buffer's reference is released before the set
    // operation returns.
    InterfacePtr<Interface> info;
    info = given;
    given = InterfacePtr<Interface>();
    // recordToSet is evaluated before SetPrinterW is called, so a null buffer throws
    // ERROR_INVALID_PARAMETER under the wrapper's name and API id without reaching the spooler;
    // command 0 asks SetPrinterW only to store the information.
    Win32API_SetPrinter(frame, printer, level,
                        recordToSet(frame, info, "com::KeloVantrix::win32api::Win32API_SetPrinter", API_SetPrinter), 0);
}
} // namespace

// The level number and the buffer type must match in each getter, since the spooler lays out the
// bytes by level and the type decides how they are read.
InterfacePtr<IManagedPrinterInfo1> Win32Printer::getPrinterInfo1(StackTraceManager& caller) {
    return readLevel<ManagedPrinterInfo1, IManagedPrinterInfo1>(caller, printer, 1);
}

InterfacePtr<IManagedPrinterInfo2> Win32Printer::getPrinterInfo2(StackTraceManager& caller) {
    return readLevel<ManagedPrinterInfo2, IManagedPrinterInfo2>(caller, printer, 2);
}

// info is this call's own copy of the caller's pointer; writeLevel takes it by reference and
// empties it.
void Win32Printer::setPrinterInfo2(StackTraceManager& caller, InterfacePtr<IManagedPrinterInfo2> info) {
    writeLevel(caller, printer, 2, info);
}

InterfacePtr<IManagedPrinterInfo3> Win32Printer::getPrinterInfo3(StackTraceManager& caller) {
    return readLevel<ManagedPrinterInfo3, IManagedPrinterInfo3>(caller, printer, 3);
}

void Win32Printer::setPrinterInfo3(StackTraceManager& caller, InterfacePtr<IManagedPrinterInfo3> info) {
    writeLevel(caller, printer, 3, info);
}

InterfacePtr<IManagedPrinterInfo4> Win32Printer::getPrinterInfo4(StackTraceManager& caller) {
    return readLevel<ManagedPrinterInfo4, IManagedPrinterInfo4>(caller, printer, 4);
}

void Win32Printer::setPrinterInfo4(StackTraceManager& caller, InterfacePtr<IManagedPrinterInfo4> info) {
    writeLevel(caller, printer, 4, info);
}

InterfacePtr<IManagedPrinterInfo5> Win32Printer::getPrinterInfo5(StackTraceManager& caller) {
    return readLevel<ManagedPrinterInfo5, IManagedPrinterInfo5>(caller, printer, 5);
}

void Win32Printer::setPrinterInfo5(StackTraceManager& caller, InterfacePtr<IManagedPrinterInfo5> info) {
    writeLevel(caller, printer, 5, info);
}

InterfacePtr<IManagedPrinterInfo6> Win32Printer::getPrinterInfo6(StackTraceManager& caller) {
    return readLevel<ManagedPrinterInfo6, IManagedPrinterInfo6>(caller, printer, 6);
}

void Win32Printer::setPrinterInfo6(StackTraceManager& caller, InterfacePtr<IManagedPrinterInfo6> info) {
    writeLevel(caller, printer, 6, info);
}

InterfacePtr<IManagedPrinterInfo7> Win32Printer::getPrinterInfo7(StackTraceManager& caller) {
    return readLevel<ManagedPrinterInfo7, IManagedPrinterInfo7>(caller, printer, 7);
}

void Win32Printer::setPrinterInfo7(StackTraceManager& caller, InterfacePtr<IManagedPrinterInfo7> info) {
    writeLevel(caller, printer, 7, info);
}

InterfacePtr<IManagedPrinterInfo8> Win32Printer::getPrinterInfo8(StackTraceManager& caller) {
    return readLevel<ManagedPrinterInfo8, IManagedPrinterInfo8>(caller, printer, 8);
}

void Win32Printer::setPrinterInfo8(StackTraceManager& caller, InterfacePtr<IManagedPrinterInfo8> info) {
    writeLevel(caller, printer, 8, info);
}

InterfacePtr<IManagedPrinterInfo9> Win32Printer::getPrinterInfo9(StackTraceManager& caller) {
    return readLevel<ManagedPrinterInfo9, IManagedPrinterInfo9>(caller, printer, 9);
}

void Win32Printer::setPrinterInfo9(StackTraceManager& caller, InterfacePtr<IManagedPrinterInfo9> info) {
    writeLevel(caller, printer, 9, info);
}

// Level 0 with a null buffer makes SetPrinterW carry out only the command, such as pausing or
// purging the printer, without changing any information.
BOOL Win32Printer::setPrinterCommand(StackTraceManager& caller, DWORD command) {
    StackTraceManager frame(caller, kSetPrinterCommandFrame, __LINE__);
    return Win32API_SetPrinter(frame, printer, 0, nullptr, command);
}

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
