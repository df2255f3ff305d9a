// Construction of the device object: how it will find its device, its lock,
// its event and its power watcher, and one open to prove the device is there.
#include "USBPrinterClassIO.h"

#include "../../foundation/IFixedString.h"
#include "../../foundation/IVector.h"
#include "../../foundation/LogicalException.h"
#include "../../foundation/win32api/Win32Event.h"
#include "../../foundation/win32api/Win32Printer.h"

namespace com {
namespace KeloVantrix {
namespace usbprinterclassio {

namespace {

// One frame name shared by both constructors.
const char kConstructorFrame[] = "com::KeloVantrix::usbprinterclassio::USBPrinterClassIO::USBPrinterClassIO";

// Printer-data key and value names that hold a plug-and-play queue's device instance id.
const WCHAR kPnPDataKey[] = TEXT("PnPData");
const WCHAR kDeviceInstanceIdValue[] = TEXT("DeviceInstanceId");

// Ordinal, case-sensitive comparison. A null on either side counts as different, so a queue with
// no port matches no other queue.
bool sameText(LPCWSTR left, LPCWSTR right) {
    return left != nullptr && right != nullptr && CompareStringOrdinal(left, -1, right, -1, FALSE) == CSTR_EQUAL;
}

// The port a queue prints to, or null.
LPCWSTR portOf(StackTraceManager& frame, const InterfacePtr<win32api::IManagedPrinterInfo2>& info) {
    return info->getRecord(frame)->pPortName;
}

} // namespace

// portNumber stays 0, which makes openUSB look the device up by instance id. The id must exist
// before the trial open, whose handle is closed at once.
USBPrinterClassIO::USBPrinterClassIO(StackTraceManager& caller, LPCWSTR queueName) : portNumber(0) {
    StackTraceManager frame(caller, kConstructorFrame, __LINE__);
    findDeviceInstanceId(frame, queueName);
    createMembers(frame);
    CloseHandle(openUSB(frame));
}

// Only the low 16 bits count. 0x10000 throws, while 0x10003 becomes port 3. The members exist
// before the check, so they are built even when it throws.
USBPrinterClassIO::USBPrinterClassIO(StackTraceManager& caller, UINT32 number) : portNumber(0) {
    StackTraceManager frame(caller, kConstructorFrame, __LINE__);
    createMembers(frame);
    if ((number & 0xFFFFu) == 0)
        throw LogicalException(frame.getTrace(),
                               TEXT("Invalid USB port number(USBPrinterClassIO::USBPrinterClassIO())"), false);
    portNumber = static_cast<WORD>(number & 0xFFFFu);
    CloseHandle(openUSB(frame));
}

USBPrinterClassIO::~USBPrinterClassIO() = default;

// Answers for its two interfaces; every other id goes to refuse.
INT32 USBPrinterClassIO::queryInterface(const _InterfaceId& interfaceId, void** object) {
    if (interfaceId == IID_IRefCounted2)
        return answer(static_cast<IRefCounted2*>(this), object);
    if (interfaceId == IID_IUSBPrinterClassIO)
        return answer(static_cast<IUSBPrinterClassIO*>(this), object);
    refuse(interfaceId, object);
}

void USBPrinterClassIO::createMembers(StackTraceManager& frame) {
    // write, read and control all lock ioLock, wait on ioEvent and ask powerWatcher, so each
    // transfer needs all three in place.
    ioLock = InterfacePtr<win32api::IWin32Mutex>(new (frame) win32api::Win32Mutex(frame));
    ioEvent = InterfacePtr<win32api::IWin32SynchronizationObject>(new (frame) win32api::Win32Event(frame));
    powerWatcher = InterfacePtr<win32api::IWin32PowerWatcher>(new (frame) win32api::Win32PowerWatcher(frame));
}

void USBPrinterClassIO::findDeviceInstanceId(StackTraceManager& frame, LPCWSTR queueName) {
    InterfacePtr<win32api::IWin32Printer> queue(new (frame) win32api::Win32Printer(frame, queueName));
    // The queue's own data is tried first. Any exception falls through to the search of other
    // queues.
    try {
        deviceInstanceId = queue->getPrinterDataEx(frame, kPnPDataKey, kDeviceInstanceIdValue, nullptr);
        return;
    } catch (...) {
        // A queue the plug-and-play system did not make: another queue on
        // the same port may know the printer.
    }
    // Cleared before the search, which sets it only on a match.
    deviceInstanceId = InterfacePtr<IMemoryBuffer>();
    InterfacePtr<win32api::IManagedPrinterInfo2> info = queue->getPrinterInfo2(frame);
    LPCWSTR port = portOf(frame, info);
    InterfacePtr<IVector> names = win32api::IWin32Printer::enumPrinterNames(frame);
    const UINT32 count = names->getCount(frame);
    // Takes the first other queue in enumeration order that is on the same port and yields an id.
    // For example, if target A lacks an id and queue B shares its port, B's id is used.
    for (UINT32 i = 0; i < count; ++i) {
        InterfacePtr<IFixedString> name(names->getAt(frame, i));
        // The queue itself is skipped by exact name.
        if (sameText(name->toString(frame), queueName))
            continue;
        try {
            InterfacePtr<win32api::IWin32Printer> other(new (frame)
                                                            win32api::Win32Printer(frame, name->toString(frame)));
            if (!sameText(portOf(frame, other->getPrinterInfo2(frame)), port))
                continue;
            deviceInstanceId = other->getPrinterDataEx(frame, kPnPDataKey, kDeviceInstanceIdValue, nullptr);
            return;
        } catch (...) {
            // A queue that went away or cannot be read is no candidate.
        }
    }
    // Reached when no other queue on the port yielded an id, including when enumeration lists only
    // this queue.
    throw LogicalException(frame.getTrace(), TEXT("No deviceInstanceId could be found for this printer's port"), false);
}

} // namespace usbprinterclassio
} // namespace KeloVantrix
} // namespace com
