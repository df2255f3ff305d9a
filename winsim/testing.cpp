#include "testing.h"

#include "kernel32/kernel_object.h"
#include "winspool/spooler.h"
#include "ws2_32/socket_table.h"

namespace winsim::testing {

std::size_t openHandleCount() {
    return winsim::openHandleCount();
}

std::size_t openSocketCount() {
    return winsim::ws2::socketCount();
}

void addPrintQueue(const std::u16string& name, const std::u16string& portName) {
    winsim::addPrintQueue(name, portName);
}

void resetMachine() {
    winsim::removeAllPrintQueues();
}

} // namespace winsim::testing
