// Print queues of a program started with WINSIM_PRINT_QUEUES="Name=PORT[;...]":
// each named queue prints to its port from the start, so that a separate
// program, such as the wirelane command, meets the queues a test set up.
#include "../kernel32/environment_pairs.h"
#include "../testing/spooler.h"

#include <string>

namespace winsim {
namespace {

std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

struct QueuesFromEnvironment {
    QueuesFromEnvironment() {
        forEachEnvironmentPair("WINSIM_PRINT_QUEUES", [](const std::string& name, const std::string& port) {
            if (!port.empty())
                testing::addPrintQueue(wide(name), wide(port));
        });
    }
};

const QueuesFromEnvironment queuesFromEnvironment;

} // namespace
} // namespace winsim
