/*
 * Stores a DWORD interval as printer data of a named print queue and reports the outcome. It also
 * maps that outcome to the notice shown to the user, or to none.
 */
#include "interval_writer.h"

#include <winspool.h>

#include "printer_handle.h"

namespace statuspacer {

const WCHAR kIntervalKey[] = TEXT("\\\\");
const WCHAR kIntervalValueName[] = TEXT("BackgroundStatusInterval");
const WCHAR kNoticeCaption[] = TEXT("Information");

namespace {

// The trailing spaces are part of the texts users have always seen.
const Notice kWritten = {TEXT("Registed Successfully!!          "), NoticeIcon::Information};
const Notice kFailed = {TEXT("Registration Failure!!           "), NoticeIcon::Error};

} // namespace

IntervalWrite writeInterval(const WideText& queue, DWORD interval) {
    // An empty name would open the print server itself, not a queue.
    if (queue.empty())
        return IntervalWrite::NoQueue;
    // A copy is made because OpenPrinterW takes a non-const name.
    WideText name = queue;
    // Full access is requested; if the caller lacks it, OpenPrinterW fails and NotOpened is
    // returned.
    PRINTER_DEFAULTSW defaults = {nullptr, nullptr, PRINTER_ALL_ACCESS};
    PrinterHandle printer;
    // A false return or a null handle both count as NotOpened; PrinterHandle owns any handle that
    // was received.
    if (!OpenPrinterW(&name[0], printer.receive(), &defaults) || !printer)
        return IntervalWrite::NotOpened;
    DWORD data = interval;
    const DWORD result = SetPrinterDataExW(printer.get(), kIntervalKey, kIntervalValueName, REG_DWORD,
                                           reinterpret_cast<LPBYTE>(&data), sizeof data);
    // Any code other than ERROR_SUCCESS is reported as Failed.
    return result == ERROR_SUCCESS ? IntervalWrite::Written : IntervalWrite::Failed;
}

const Notice* noticeFor(IntervalWrite outcome) {
    switch (outcome) {
    case IntervalWrite::Written:
        return &kWritten;
    case IntervalWrite::Failed:
        return &kFailed;
    case IntervalWrite::NoQueue:
    case IntervalWrite::NotOpened:
        break;
    }
    // NoQueue and NotOpened yield nullptr, meaning no notice is shown.
    return nullptr;
}

} // namespace statuspacer
