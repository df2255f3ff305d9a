// read and reset.
#include "commands.h"

#include "exit_codes.h"
#include "port_kind.h"

#include <cstdio>
#include <vector>

namespace {

// Sixteen bytes a line: offset, hex, and the printable characters.
void printHexDump(const Session& session, const std::vector<uint8_t>& bytes) {
    // Sixteen bytes per line; count is what remains on the last line, so 20 bytes give one full
    // line and one line of 4.
    for (size_t at = 0; at < bytes.size(); at += 16) {
        const size_t count = bytes.size() - at < 16 ? bytes.size() - at : 16;
        char offset[16];
        // Four hex digits suffice: --bytes is at most 4096, so offsets stop at 0x0ff0.
        std::snprintf(offset, sizeof offset, "  %04x  ", static_cast<unsigned>(at));
        std::string line = offset + hexBytes(bytes.data() + at, count);
        // Pads a short line by three columns for each missing byte plus a two-space gap, so its
        // characters line up with full lines: 4 bytes get 38 spaces.
        line.append((16 - count) * 3 + 2, ' ');
        for (size_t i = 0; i < count; ++i) {
            const uint8_t c = bytes[at + i];
            line += (c >= 0x20 && c < 0x7F) ? static_cast<char>(c) : '.';
        }
        session.say(line);
    }
}

} // namespace

int runRead(Session& session) {
    OpenedPort port;
    int exitCode = kExitFailure;
    if (!port.open(session, exitCode))
        return exitCode;
    // Sized from --bytes, which is 1 to 4096, so the buffer is never empty.
    std::vector<uint8_t> buffer(session.options().readBytes);
    uint32_t count = 0;
    DWORD lastError = 0;
    if (!callLibrary([&] { return ReadPort(port.get(), buffer.data(), static_cast<uint32_t>(buffer.size()), &count); },
                     lastError))
        return session.fail("cannot read from " + session.portName(), "ReadPort", lastError, kExitFailure);
    // Trims to the bytes read, never past the buffer even if count reports more.
    buffer.resize(count < buffer.size() ? count : buffer.size());
    if (session.json()) {
        JsonObject object = session.result(true, kExitSuccess);
        object.addNumber("count", static_cast<int64_t>(buffer.size()));
        object.addText("bytes", hexBytes(buffer.data(), buffer.size()));
        session.emit(object);
    } else {
        // An empty read ends the sentence with a full stop and prints no dump lines.
        session.say("Read " + std::to_string(buffer.size()) + " bytes from " + session.portName() +
                    (buffer.empty() ? "." : ":"));
        printHexDump(session, buffer);
    }
    return kExitSuccess;
}

int runReset(Session& session) {
    OpenedPort port;
    int exitCode = kExitFailure;
    if (!port.open(session, exitCode))
        return exitCode;
    DWORD lastError = 0;
    if (!callLibrary([&] { return ResetDevice(port.get()); }, lastError)) {
        // Only network ports get the added reason; other kinds show the library's error alone.
        const std::string why =
            portFacts(session.portName()).kind == PortKind::Network ? ": network ports have no reset" : "";
        return session.fail("cannot reset " + session.portName() + why, "ResetDevice", lastError, kExitFailure);
    }
    if (session.json())
        session.emit(session.result(true, kExitSuccess));
    else
        session.say(session.portName() + " was reset.");
    return kExitSuccess;
}
