// The printer host under Wine, through plain Win32 calls as the transport
// makes them: the interface found by its "Port Number", the device path
// opened without sharing for overlapped I/O, writes that reach the printer,
// replies that wait for the next read, a read that pends until cancelled,
// and the driver's requests, which a pipe does not answer.
#include "usb_printer_class_host_fixture.h"

#include <usbprint.h>

#include <memory>

namespace {

using namespace wine_tests;

// A guard against a hang only: every wait ends when its event is set, which
// under emulation, beside other work, can take many seconds.
constexpr DWORD kBoundMs = 120000;

struct Device {
    explicit Device(const std::wstring& path)
        : handle(CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                             FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OVERLAPPED, nullptr)),
          openError(GetLastError()) {}
    ~Device() {
        if (handle != INVALID_HANDLE_VALUE)
            CloseHandle(handle);
    }
    HANDLE handle;
    DWORD openError;
};

struct Request {
    Request() : event(CreateEventW(nullptr, TRUE, FALSE, nullptr)) { overlapped.hEvent = event; }
    ~Request() { CloseHandle(event); }
    HANDLE event;
    OVERLAPPED overlapped{};
};

// Starts an overlapped request; true when it completed or is pending.
bool started(BOOL result) { return result || GetLastError() == ERROR_IO_PENDING; }

DWORD writeWhole(HANDLE device, const std::string& bytes) {
    Request request;
    EXPECT_TRUE(
        started(WriteFile(device, bytes.data(), static_cast<DWORD>(bytes.size()), nullptr, &request.overlapped)))
        << GetLastError();
    if (WaitForSingleObject(request.event, kBoundMs) != WAIT_OBJECT_0) {
        // The request must end before its OVERLAPPED goes.
        CancelIo(device);
        DWORD ignored = 0;
        GetOverlappedResult(device, &request.overlapped, &ignored, TRUE);
        ADD_FAILURE() << "the write did not end";
        return 0;
    }
    DWORD written = 0;
    EXPECT_TRUE(GetOverlappedResult(device, &request.overlapped, &written, TRUE)) << GetLastError();
    return written;
}

std::string readReply(HANDLE device, DWORD size = 100) {
    Request request;
    char buffer[100];
    EXPECT_TRUE(started(ReadFile(device, buffer, size, nullptr, &request.overlapped))) << GetLastError();
    if (WaitForSingleObject(request.event, kBoundMs) != WAIT_OBJECT_0) {
        CancelIo(device);
        DWORD ignored = 0;
        GetOverlappedResult(device, &request.overlapped, &ignored, TRUE);
        ADD_FAILURE() << "no reply came";
        return {};
    }
    DWORD got = 0;
    EXPECT_TRUE(GetOverlappedResult(device, &request.overlapped, &got, TRUE)) << GetLastError();
    return std::string(buffer, got);
}

bool replyOffered(HANDLE device) {
    const DWORD start = GetTickCount();
    for (;;) {
        DWORD available = 0;
        if (PeekNamedPipe(device, nullptr, 0, nullptr, &available, nullptr) && available > 0)
            return true;
        if (GetTickCount() - start > kBoundMs)
            return false;
        Sleep(10);
    }
}

const std::string kPrinterStatusRequest("\x10\x04\x01", 3);
const std::string kOnLineReply("\x12", 1);

class WineUsbPrinterClassHost : public testing::Test {
  protected:
    void SetUp() override {
        ASSERT_EQ(endedPrinterHosts(), "");
        path_ = usbPrinterClassDevicePath(1);
        ASSERT_FALSE(path_.empty()) << "no printer-class interface with port number 1";
    }
    std::wstring path_;
};

// The transport opens the device for every transfer, and its reads of what
// waits open, cancel and close without a turn of the host's: a status query
// opens the device three times (two such reads, then its request) before the
// host has run. Each open finds the device, as a USB printer's would.
TEST_F(WineUsbPrinterClassHost, OpensInARowFindTheDeviceBeforeTheHostRuns) {
    std::unique_ptr<Device> asking;
    {
        HeldPrinterHost held(1);
        ASSERT_TRUE(held.held()) << "the printer host's threads could not be suspended";
        for (int open = 1; open <= 2; ++open) {
            Device device(path_);
            ASSERT_NE(device.handle, INVALID_HANDLE_VALUE) << "open " << open << ": error " << device.openError;
            Request request;
            char buffer[16];
            ASSERT_TRUE(started(ReadFile(device.handle, buffer, sizeof buffer, nullptr, &request.overlapped)));
            ASSERT_TRUE(CancelIo(device.handle)) << GetLastError();
            DWORD got = 99;
            EXPECT_FALSE(GetOverlappedResult(device.handle, &request.overlapped, &got, TRUE));
            EXPECT_EQ(got, 0u);
        }
        asking.reset(new Device(path_));
        ASSERT_NE(asking->handle, INVALID_HANDLE_VALUE) << "open 3: error " << asking->openError;
    }
    ASSERT_EQ(writeWhole(asking->handle, kPrinterStatusRequest), 3u);
    EXPECT_EQ(readReply(asking->handle), kOnLineReply);
}

TEST_F(WineUsbPrinterClassHost, InterfacesCarryTheirPortNumbers) {
    const std::wstring second = usbPrinterClassDevicePath(2);
    EXPECT_FALSE(second.empty());
    EXPECT_NE(second, path_);
    EXPECT_TRUE(usbPrinterClassDevicePath(3).empty());
    EXPECT_EQ(path_.compare(0, 4, TEXT("\\\\?\\")), 0);
}

TEST_F(WineUsbPrinterClassHost, WritesReachThePrinter) {
    Device device(path_);
    ASSERT_NE(device.handle, INVALID_HANDLE_VALUE) << device.openError;
    const std::string text = "WINE USB RAW\n";
    EXPECT_EQ(writeWhole(device.handle, text), text.size());
    EXPECT_TRUE(transcriptShows("p1| WINE USB RAW"));
}

TEST_F(WineUsbPrinterClassHost, ARepliesWaitsForTheNextOpenThenAReadPendsUntilCancelled) {
    {
        Device asking(path_);
        ASSERT_NE(asking.handle, INVALID_HANDLE_VALUE) << asking.openError;
        ASSERT_EQ(writeWhole(asking.handle, kPrinterStatusRequest), 3u);
        // The host offers the reply to this open (a pipe call: the device
        // is a pipe), which closes without reading it.
        EXPECT_TRUE(replyOffered(asking.handle));
    }
    // Closed before the reply was read: the next open reads it.
    Device device(path_);
    ASSERT_NE(device.handle, INVALID_HANDLE_VALUE) << device.openError;
    EXPECT_EQ(readReply(device.handle), kOnLineReply);

    // Nothing more comes: the read stays pending until it is cancelled.
    Request request;
    char buffer[100];
    ASSERT_FALSE(ReadFile(device.handle, buffer, sizeof buffer, nullptr, &request.overlapped));
    ASSERT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_PENDING));
    DWORD got = 99;
    SetLastError(0xDEAD);
    EXPECT_FALSE(GetOverlappedResult(device.handle, &request.overlapped, &got, FALSE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_IO_INCOMPLETE));
    ASSERT_TRUE(CancelIo(device.handle)) << GetLastError();
    SetLastError(0xDEAD);
    EXPECT_FALSE(GetOverlappedResult(device.handle, &request.overlapped, &got, TRUE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_OPERATION_ABORTED));
    EXPECT_EQ(got, 0u);

    // The device goes on after the cancel.
    ASSERT_EQ(writeWhole(device.handle, kPrinterStatusRequest), 3u);
    EXPECT_EQ(readReply(device.handle), kOnLineReply);
}

TEST_F(WineUsbPrinterClassHost, WhatAReadHasNoRoomForStaysForTheNext) {
    Device device(path_);
    ASSERT_NE(device.handle, INVALID_HANDLE_VALUE) << device.openError;
    // GS a 2: the 4-byte automatic status back, sent at once.
    ASSERT_EQ(writeWhole(device.handle, std::string("\x1D\x61\x02", 3)), 3u);
    EXPECT_EQ(readReply(device.handle, 2), std::string("\x10\x00", 2));
    EXPECT_EQ(readReply(device.handle, 100), std::string("\x00\x00", 2));
    ASSERT_EQ(writeWhole(device.handle, std::string("\x1D\x61\x00", 3)), 3u);
}

TEST_F(WineUsbPrinterClassHost, TheDriverRequestsAreRefused) {
    Device device(path_);
    ASSERT_NE(device.handle, INVALID_HANDLE_VALUE) << device.openError;
    for (DWORD code :
         {static_cast<DWORD>(IOCTL_USBPRINT_GET_LPT_STATUS), static_cast<DWORD>(IOCTL_USBPRINT_SOFT_RESET)}) {
        Request request;
        unsigned char port = 0x5A;
        DWORD returned = 99;
        SetLastError(0xDEAD);
        EXPECT_FALSE(
            DeviceIoControl(device.handle, code, nullptr, 0, &port, sizeof port, &returned, &request.overlapped));
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NOT_SUPPORTED)) << "code " << code;
        EXPECT_EQ(port, 0x5A);
    }
}

} // namespace

int main(int argc, char** argv) {
    testing::InitGoogleTest(&argc, argv);
    testing::AddGlobalTestEnvironment(new PrinterHosts);
    return RUN_ALL_TESTS();
}
