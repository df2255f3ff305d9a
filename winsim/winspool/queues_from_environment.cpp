// Print queues of a program started with WINSIM_PRINT_QUEUES="Name=PORT[;...]":
// each named queue prints to its port from the start, so that a separate
// program, such as the wirelane command, meets the queues a test set up.
#include "../testing.h"

#include <cstdlib>
#include <string>

namespace winsim {
namespace {

std::u16string wide(const std::string& text) { return std::u16string(text.begin(), text.end()); }

struct QueuesFromEnvironment {
    QueuesFromEnvironment() {
        const char* queues = std::getenv("WINSIM_PRINT_QUEUES");
        if (queues == nullptr)
            return;
        const std::string text(queues);
        std::size_t start = 0;
        while (start < text.size()) {
            std::size_t end = text.find(';', start);
            if (end == std::string::npos)
                end = text.size();
            const std::string entry = text.substr(start, end - start);
            const std::size_t equals = entry.find('=');
            if (equals != std::string::npos && equals > 0 && equals + 1 < entry.size())
                testing::addPrintQueue(wide(entry.substr(0, equals)), wide(entry.substr(equals + 1)));
            start = end + 1;
        }
    }
};

const QueuesFromEnvironment queuesFromEnvironment;

} // namespace
} // namespace winsim
