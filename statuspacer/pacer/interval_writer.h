// Storing the background status interval on a queue, and what the user is
// told about it.
#pragma once

#include <windows.h>

#include "wide_text.h"

namespace statuspacer {

// The printer data the language monitor reads: key "\\" (two backslash
// characters), a 4-byte REG_DWORD.
extern const WCHAR kIntervalKey[];
extern const WCHAR kIntervalValueName[];
constexpr DWORD kIntervalInvalid = 0;
constexpr DWORD kIntervalDefault = 3;

enum class IntervalWrite {
    NoQueue,   // nothing selected: nothing is opened or written
    NotOpened, // the queue could not be opened with full access
    Written,
    Failed, // opened, but the spooler refused the value
};

// Opens `queue` with full printer access and stores `interval` under the key.
IntervalWrite writeInterval(const WideText& queue, DWORD interval);

enum class NoticeIcon { Information, Error };
struct Notice {
    LPCWSTR text;
    NoticeIcon icon;
};
extern const WCHAR kNoticeCaption[];

// The message box for an outcome; null when the user is told nothing.
const Notice* noticeFor(IntervalWrite outcome);

} // namespace statuspacer
