/*
 * Holds the simulated machine's ANSI code page in one atomic value, starting at 1252, which
 * ansiCodePage reads and setAnsiCodePage replaces.
 */
#include "ansi_code_page.h"

#include <atomic>

#include "../testing/machine.h"

namespace winsim {

namespace {
std::atomic<UINT> currentAnsiCodePage(1252);
}

UINT ansiCodePage() { return currentAnsiCodePage.load(); }

} // namespace winsim

namespace winsim::testing {

void setAnsiCodePage(unsigned codePage) { winsim::currentAnsiCodePage.store(codePage); }

} // namespace winsim::testing
