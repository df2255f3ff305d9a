// The second process of the thread and process tests. It reports on its
// standard output, one line at a time, and waits on its standard input:
//   race NAME SETTINGS CYCLES TIMEOUT  waits for a line, then opens, writes to
//                                      and closes the port CYCLES times;
//                                      prints "opened N busy N other N"
//   hold-port NAME                     plugs in the COM device NAME, opens it
//                                      and prints "holding" (then waits to be
//                                      killed)
//   hold-list-lock                     owns the library's handle-list lock and
//                                      prints "holding" (then waits to be
//                                      killed)
#include <wirelane.h>

#include <winsim/testing.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::u16string wide(const char* text) { return std::u16string(text, text + std::strlen(text)); }

const WirelaneChar* w(const std::u16string& text) { return reinterpret_cast<const WirelaneChar*>(text.c_str()); }

void say(const std::string& line) {
    std::fputs((line + "\n").c_str(), stdout);
    std::fflush(stdout);
}

// Until the test kills this process (or ends itself).
void waitForEndOfInput() {
    char line[64];
    while (std::fgets(line, sizeof line, stdin) != nullptr) {
    }
}

int race(const char* name, const char* settings, unsigned cycles, uint32_t timeoutMs) {
    const std::u16string portName = wide(name), portSettings = wide(settings);
    say("ready");
    char go[16];
    if (std::fgets(go, sizeof go, stdin) == nullptr)
        return 2;
    unsigned opened = 0, busy = 0, other = 0;
    for (unsigned i = 0; i < cycles; ++i) {
        SetLastError(0);
        WirelanePort port = OpenPortW(w(portName), w(portSettings), timeoutMs);
        if (port == nullptr) {
            const DWORD error = GetLastError();
            if (error == ERROR_ALREADY_EXISTS) {
                ++busy;
            } else {
                ++other;
                say("open failed with " + std::to_string(error));
            }
            continue;
        }
        ++opened;
        const char data[] = "from the second process\n";
        uint32_t written = 0;
        WritePort(port, data, sizeof data - 1, &written);
        if (ClosePort(port) != 1)
            say("close failed");
    }
    say("opened " + std::to_string(opened) + " busy " + std::to_string(busy) + " other " + std::to_string(other));
    return 0;
}

int holdPort(const char* name) {
    const std::u16string portName = wide(name), settings = u"9600,n,8,1,n";
    auto device = winsim::testing::addSerialDevice(portName, nullptr);
    WirelanePort port = OpenPortW(w(portName), w(settings), 1000);
    if (port == nullptr) {
        say("open failed with " + std::to_string(GetLastError()));
        return 1;
    }
    say("holding");
    waitForEndOfInput();
    return 0;
}

int holdListLock() {
    HANDLE lock = OpenMutexW(SYNCHRONIZE, FALSE, TEXT("Local\\KeloIOPort.KeloIOPortMap"));
    if (lock == nullptr || WaitForSingleObject(lock, 10000) != WAIT_OBJECT_0) {
        say("the list lock could not be taken");
        return 1;
    }
    say("holding");
    waitForEndOfInput();
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 6 && std::strcmp(argv[1], "race") == 0)
        return race(argv[2], argv[3], static_cast<unsigned>(std::strtoul(argv[4], nullptr, 10)),
                    static_cast<uint32_t>(std::strtoul(argv[5], nullptr, 10)));
    if (argc == 3 && std::strcmp(argv[1], "hold-port") == 0)
        return holdPort(argv[2]);
    if (argc == 2 && std::strcmp(argv[1], "hold-list-lock") == 0)
        return holdListLock();
    std::fputs("usage: port_race_helper race NAME SETTINGS CYCLES TIMEOUT | hold-port NAME | hold-list-lock\n", stderr);
    return 64;
}
