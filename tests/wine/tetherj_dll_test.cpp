// TetherJ.dll as a JVM loads it: Wirelane.dll comes with it through its import
// table, the eight native methods resolve by their plain names, and a handle
// goes back to the library by its low 32 bits only.
#include <winsock2.h>
#include <ws2tcpip.h>

#include <windows.h>

#include <wirelane.h>

#include <gtest/gtest.h>

#include <cstdint>

namespace {

// A native method taking only a handle, as the JVM calls it: the interface
// environment and the class come first; neither is used by these two.
using HandleMethod = int32_t(__stdcall*)(void* env, void* type, int64_t handle);

const char* const kMethods[] = {
    "Java_com_kelovantrix_tether_Wirelane_nativeOpenPort",
    "Java_com_kelovantrix_tether_Wirelane_nativeClosePort",
    "Java_com_kelovantrix_tether_Wirelane_nativeReadPort",
    "Java_com_kelovantrix_tether_Wirelane_nativeWritePort",
    "Java_com_kelovantrix_tether_Wirelane_nativeGetParsedStatus",
    "Java_com_kelovantrix_tether_Wirelane_nativeBeginCheckedBlock",
    "Java_com_kelovantrix_tether_Wirelane_nativeEndCheckedBlock",
    "Java_com_kelovantrix_tether_Wirelane_nativeResetDevice",
};

// A listening socket on the address of this test: a network port's open
// completes against it (the status port mode connects the data port only).
class Listener {
  public:
    explicit Listener(const char* address) {
        WSADATA data;
        started_ = WSAStartup(MAKEWORD(2, 2), &data) == 0;
        socket_ = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_port = htons(9100);
        inet_pton(AF_INET, address, &at.sin_addr);
        BOOL reuse = TRUE;
        setsockopt(socket_, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&reuse), sizeof reuse);
        listening_ = socket_ != INVALID_SOCKET &&
                     bind(socket_, reinterpret_cast<const sockaddr*>(&at), sizeof at) == 0 && listen(socket_, 1) == 0;
    }
    ~Listener() {
        if (socket_ != INVALID_SOCKET)
            closesocket(socket_);
        if (started_)
            WSACleanup();
    }
    Listener(const Listener&) = delete;
    Listener& operator=(const Listener&) = delete;

    bool listening() const { return listening_; }
    // Takes the connection the open made and closes it, so the port's close
    // finds the end of the data at once.
    void acceptAndHangUp() {
        SOCKET peer = accept(socket_, nullptr, nullptr);
        if (peer != INVALID_SOCKET)
            closesocket(peer);
    }

  private:
    bool started_ = false;
    bool listening_ = false;
    SOCKET socket_ = INVALID_SOCKET;
};

TEST(TetherJDll, LoadsWithWirelaneAndResolvesItsEightMethodsByPlainName) {
    HMODULE tetherj = LoadLibraryW(TEXT("TetherJ.dll"));
    ASSERT_NE(tetherj, nullptr) << "LoadLibrary failed with " << GetLastError();
    EXPECT_NE(GetModuleHandleW(TEXT("Wirelane.dll")), nullptr) << "Wirelane.dll did not come with it";
    for (const char* name : kMethods)
        EXPECT_NE(GetProcAddress(tetherj, name), nullptr) << name;
    EXPECT_EQ(GetProcAddress(tetherj, "Java_com_kelovantrix_tether_Wirelane_nativeClosePort@16"), nullptr);
    EXPECT_EQ(GetProcAddress(tetherj, "_Java_com_kelovantrix_tether_Wirelane_nativeClosePort@16"), nullptr);
    FreeLibrary(tetherj);
}

TEST(TetherJDll, AHandleGoesBackByItsLowHalf) {
    HMODULE tetherj = LoadLibraryW(TEXT("TetherJ.dll"));
    ASSERT_NE(tetherj, nullptr) << "LoadLibrary failed with " << GetLastError();
    HMODULE wirelane = GetModuleHandleW(TEXT("Wirelane.dll"));
    ASSERT_NE(wirelane, nullptr);
    auto openPort =
        reinterpret_cast<decltype(&OpenPortW)>(reinterpret_cast<void*>(GetProcAddress(wirelane, "OpenPortW")));
    auto closeMethod = reinterpret_cast<HandleMethod>(
        reinterpret_cast<void*>(GetProcAddress(tetherj, "Java_com_kelovantrix_tether_Wirelane_nativeClosePort")));
    auto resetMethod = reinterpret_cast<HandleMethod>(
        reinterpret_cast<void*>(GetProcAddress(tetherj, "Java_com_kelovantrix_tether_Wirelane_nativeResetDevice")));
    ASSERT_NE(openPort, nullptr);
    ASSERT_NE(closeMethod, nullptr);
    ASSERT_NE(resetMethod, nullptr);

    // Handles that are not open.
    EXPECT_EQ(closeMethod(nullptr, nullptr, 0), 0);
    EXPECT_EQ(resetMethod(nullptr, nullptr, 0x1234), 0);

    Listener printer("127.0.19.200");
    ASSERT_TRUE(printer.listening()) << "bind failed with " << WSAGetLastError();
    WirelanePort port = openPort(reinterpret_cast<const WirelaneChar*>(TEXT("TCP:127.0.19.200")),
                                 reinterpret_cast<const WirelaneChar*>(TEXT("9101")), 3000);
    ASSERT_NE(port, nullptr) << "open failed with " << GetLastError();
    printer.acceptAndHangUp();
    // What a Java caller may hold in the upper half does not matter here.
    const int64_t low = static_cast<int64_t>(reinterpret_cast<uint32_t>(port));
    const int64_t withHighBits = low | static_cast<int64_t>(0x5A5A5A5A00000000LL);
    EXPECT_EQ(closeMethod(nullptr, nullptr, withHighBits), 1);
    EXPECT_EQ(closeMethod(nullptr, nullptr, low), 0) << "closed twice";
    FreeLibrary(tetherj);
}

} // namespace
