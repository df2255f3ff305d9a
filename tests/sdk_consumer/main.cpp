// The SDK consumer: what a POS application does with Wirelane.
//   sdk_consumer                 opens a serial port that does not exist and
//                                prints the last error the open left
//   sdk_consumer TCP:ADDRESS     the same, then prints a line on the network
//                                printer there in a checked block and shows
//                                its status (one program start does both)
// Exit code 0 when what happened is what was expected.
#include "loaded_version.h"

#include <windows.h>
#include <wirelane.h>

#include <cstdio>
#include <cstring>

// Both are defined in header_is_c.c, which is compiled as C.
extern "C" int wirelaneStatusRecordSize(void);
extern "C" uint32_t wirelaneLastErrorOfMissingPortFromC(const char* portName);

namespace {

void printLastError(DWORD code) {
    WCHAR text[512];
    const DWORD length = FormatMessageW(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, code, 0,
                                        text, 512, nullptr);
    char narrow[1024] = "";
    if (length > 0)
        WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), narrow, sizeof narrow - 1, nullptr, nullptr);
    // System messages end in CR LF, which are cut off here.
    for (size_t n = std::strlen(narrow); n > 0 && (narrow[n - 1] == '\n' || narrow[n - 1] == '\r'); --n)
        narrow[n - 1] = 0;
    std::printf("last error %lu: %s\n", static_cast<unsigned long>(code), length > 0 ? narrow : "(no system text)");
}

int openMissingPort() {
    SetLastError(0);
    WirelanePort port = OpenPortA("COM99", "9600,n,8,1,n", 200);
    // Read at once, before printf or ClosePort could change the last error.
    const DWORD error = GetLastError();
    if (port != nullptr) {
        std::printf("COM99 opened unexpectedly\n");
        ClosePort(port);
        return 1;
    }
    std::printf("OpenPortA(\"COM99\") failed as expected; ");
    printLastError(error);
    // A C caller opening the same missing port must see the same code.
    const uint32_t errorSeenFromC = wirelaneLastErrorOfMissingPortFromC("COM99");
    if (errorSeenFromC != error) {
        std::printf("a C caller read last error %lu, not %lu\n", static_cast<unsigned long>(errorSeenFromC),
                    static_cast<unsigned long>(error));
        return 1;
    }
    return 0;
}

int printOn(const char* portName) {
    SetLastError(0);
    WirelanePort port = OpenPortA(portName, "", 3000);
    if (port == nullptr) {
        std::printf("cannot open %s; ", portName);
        printLastError(GetLastError());
        return 1;
    }
    ParsedStatusV0 begin{};
    int confirmed = 0;
    // Writing only starts once the block has begun and the printer reports itself on line.
    if (BeginCheckedBlock(port, &begin) == 1 && begin.offline == 0) {
        const char line[] = "SDK CONSUMER\n";
        uint32_t sent = 0;
        // WritePort may take only part of the 13 bytes. The loop goes on from sent, stops on the
        // first failure and gives up after 20 calls.
        for (int calls = 0; sent < sizeof line - 1 && calls < 20; ++calls) {
            uint32_t written = 0;
            if (WritePort(port, line + sent, static_cast<uint32_t>(sizeof line - 1 - sent), &written) != 1)
                break;
            sent += written;
        }
        ParsedStatusV0 end{};
        // The line counts as confirmed only if all 13 bytes went out and the end of the block
        // succeeded with the printer on line.
        confirmed = sent == sizeof line - 1 && EndCheckedBlock(port, &end) == 1 && end.offline == 0;
    }
    ParsedStatusV2 status;
    // Zeroed, so a status that was not read prints as zeros.
    std::memset(&status, 0, sizeof status);
    const int gotStatus = GetParsedStatusEx(port, &status, 2);
    ClosePort(port);
    std::printf("%s: %s; status %s: offline %u, coverOpen %u, receiptPaperEmpty %u\n", portName,
                confirmed ? "the printer confirmed the line" : "the line was NOT confirmed",
                gotStatus ? "read" : "not read", static_cast<unsigned>(status.offline),
                static_cast<unsigned>(status.coverOpen), static_cast<unsigned>(status.receiptPaperEmpty));
    return confirmed && gotStatus ? 0 : 1;
}

} // namespace

int main(int argc, char** argv) {
    // Measured from C and from C++ alike, so both must agree on 180 bytes.
    if (wirelaneStatusRecordSize() != 180 || sizeof(ParsedStatusV2) != 180) {
        std::printf("the status record is not 180 bytes\n");
        return 1;
    }
    // The header compiled in and the library loaded must be one version.
    char loaded[32] = "";
    // A failed lookup leaves loaded empty, and the message then shows ''.
    if (!wirelaneLoadedVersion(loaded, sizeof loaded) || std::strcmp(loaded, WIRELANE_VERSION_STRING) != 0) {
        std::printf("the loaded library's version is '%s', the header's %s\n", loaded, WIRELANE_VERSION_STRING);
        return 1;
    }
    std::printf("library version %s, as the header's\n", loaded);
    const int missing = openMissingPort();
    // The result is 0 only when the missing-port check passed and, when an address is given, the
    // print passed too.
    return argc > 1 ? (printOn(argv[1]) | missing) : missing;
}
