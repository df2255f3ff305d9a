// The ANSI code page of the simulated machine: what GetACP reports and CP_ACP
// stands for. 1252 unless a test sets another.
#pragma once

#include <windows.h>

namespace winsim {

UINT ansiCodePage();

} // namespace winsim
