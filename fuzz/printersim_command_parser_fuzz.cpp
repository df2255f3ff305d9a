// libFuzzer target: printersim's command parser, which reads whatever a host
// sends the emulated printer. The first byte sets how the stream is cut into
// deliveries; the commands must come out the same however it is cut (text may
// come in other pieces), and each command takes at least one byte.
#include "command_parser.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace {

using printersim::Command;
using printersim::CommandParser;

// The commands as a list that does not depend on how text was cut up.
struct Parsed {
    std::vector<std::string> commands;
    size_t count = 0;
};

void take(CommandParser& parser, Parsed& parsed) {
    while (auto command = parser.next()) {
        ++parsed.count;
        std::string item;
        if (command->kind == Command::Kind::Text) {
            if (!parsed.commands.empty() && parsed.commands.back().rfind("T:", 0) == 0) {
                parsed.commands.back() += command->text;
                continue;
            }
            item = "T:" + command->text;
        } else {
            item = std::to_string(static_cast<int>(command->kind)) + "/" + std::to_string(command->value) + "/" +
                   (command->partial ? "p" : "f") + "/" + std::to_string(command->params[0]) + "." +
                   std::to_string(command->params[1]) + "." + std::to_string(command->params[2]) + "/" + command->text;
        }
        parsed.commands.push_back(item);
    }
}

Parsed parse(const uint8_t* data, size_t size, size_t piece) {
    CommandParser parser;
    Parsed parsed;
    for (size_t at = 0; at < size; at += piece) {
        const size_t n = size - at < piece ? size - at : piece;
        parser.append(data + at, n);
        take(parser, parsed);
    }
    return parsed;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    const size_t piece = data[0] % 7 + 1;
    ++data;
    --size;
    const Parsed whole = parse(data, size, size == 0 ? 1 : size);
    const Parsed cut = parse(data, size, piece);
    if (whole.commands != cut.commands)
        __builtin_trap();
    if (whole.count > size || cut.count > size)
        __builtin_trap();
    return 0;
}
