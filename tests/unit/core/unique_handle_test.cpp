// The handle owners: what they close, and that a close leaves the last error
// of the call that failed before it. Each failing close below would replace
// that error if the owner did not keep it.
#include "port/unique_socket.h"

#include <gtest/gtest.h>

namespace {

class SocketsStarted : public testing::Test {
  protected:
    void SetUp() override {
        WSADATA data;
        ASSERT_EQ(WSAStartup(MAKEWORD(2, 2), &data), 0);
    }
    void TearDown() override { WSACleanup(); }
};

TEST(UniqueHandle, ClosesWhatItOwnsButNotWhatItReleased) {
    const HANDLE owned = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(owned, nullptr);
    { UniqueFile owner(owned); }
    EXPECT_FALSE(CloseHandle(owned)); // already closed by the owner

    HANDLE kept = nullptr;
    {
        UniqueFile owner(CreateEventW(nullptr, TRUE, FALSE, nullptr));
        ASSERT_TRUE(owner.valid());
        kept = owner.release();
        EXPECT_FALSE(owner.valid());
    }
    EXPECT_EQ(WaitForSingleObject(kept, 0), static_cast<DWORD>(WAIT_TIMEOUT));
    EXPECT_TRUE(CloseHandle(kept));

    UniqueFile none(INVALID_HANDLE_VALUE);
    EXPECT_FALSE(none.valid());
}

TEST(UniqueHandle, FileCloseKeepsTheLastError) {
    const HANDLE stale = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(stale, nullptr);
    ASSERT_TRUE(CloseHandle(stale));
    {
        UniqueFile owner(stale); // its close fails: the handle is gone
        SetLastError(ERROR_ACCESS_DENIED);
    }
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
}

TEST_F(SocketsStarted, SocketAndEventClosesKeepTheSocketsLastError) {
    const SOCKET staleSocket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    ASSERT_NE(staleSocket, INVALID_SOCKET);
    ASSERT_EQ(closesocket(staleSocket), 0);
    {
        UniqueSocket owner(staleSocket);
        WSASetLastError(WSAETIMEDOUT);
    }
    EXPECT_EQ(WSAGetLastError(), WSAETIMEDOUT);

    const WSAEVENT staleEvent = WSACreateEvent();
    ASSERT_NE(staleEvent, WSA_INVALID_EVENT);
    ASSERT_TRUE(WSACloseEvent(staleEvent));
    {
        UniqueWsaEvent owner(staleEvent);
        WSASetLastError(WSAECONNREFUSED);
    }
    EXPECT_EQ(WSAGetLastError(), WSAECONNREFUSED);
}

TEST_F(SocketsStarted, SocketOwnerClosesItsSocketOnReset) {
    UniqueSocket owner(socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP));
    ASSERT_TRUE(owner.valid());
    const SOCKET closed = owner.get();
    owner.reset();
    EXPECT_FALSE(owner.valid());
    EXPECT_EQ(closesocket(closed), SOCKET_ERROR);
    EXPECT_EQ(WSAGetLastError(), WSAENOTSOCK);
}

} // namespace
