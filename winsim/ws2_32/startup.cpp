// Start and stop of Windows Sockets, the error value, byte order and
// address texts.
#include "socket_table.h"

#include "bsd_sockets.h"

#include <ws2tcpip.h>

#include <cstring>

using namespace winsim;
using namespace winsim::ws2;

extern "C" int WSAAPI WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) {
    // The result is the error itself; the last error is not set.
    // Versions 1.0 to 2.2 are served; a higher request is granted 2.2.
    const BYTE major = LOBYTE(wVersionRequested), minor = HIBYTE(wVersionRequested);
    if (major < 1)
        return WSAVERNOTSUPPORTED;
    if (lpWSAData == nullptr)
        return WSAEFAULT;
    std::memset(lpWSAData, 0, sizeof *lpWSAData);
    // Up to 2.2 the version asked for is granted; above it, 2.2.
    lpWSAData->wVersion = (major > 2 || (major == 2 && minor > 2)) ? MAKEWORD(2, 2) : wVersionRequested;
    lpWSAData->wHighVersion = MAKEWORD(2, 2);
    std::strcpy(lpWSAData->szDescription, "winsim Sockets 2.2");
    std::strcpy(lpWSAData->szSystemStatus, "Running");
    startUp();
    return 0;
}

extern "C" int WSAAPI WSACleanup(void) { return cleanUp() ? 0 : failWith(WSANOTINITIALISED); }

extern "C" int WSAAPI WSAGetLastError(void) { return static_cast<int>(GetLastError()); }

extern "C" void WSAAPI WSASetLastError(int iError) { SetLastError(static_cast<DWORD>(iError)); }

extern "C" USHORT WSAAPI htons(USHORT hostshort) { return static_cast<USHORT>((hostshort >> 8) | (hostshort << 8)); }

extern "C" USHORT WSAAPI ntohs(USHORT netshort) { return htons(netshort); }

extern "C" ULONG WSAAPI htonl(ULONG hostlong) {
    return ((hostlong & 0xFFu) << 24) | ((hostlong & 0xFF00u) << 8) | ((hostlong >> 8) & 0xFF00u) | (hostlong >> 24);
}

extern "C" ULONG WSAAPI ntohl(ULONG netlong) { return htonl(netlong); }

extern "C" ULONG WSAAPI inet_addr(const char* cp) {
    uint32_t address = 0;
    if (cp == nullptr || !bsd::parseClassicIpv4(cp, address))
        return INADDR_NONE;
    return address;
}

extern "C" INT WSAAPI inet_pton(INT Family, LPCSTR pszAddrString, PVOID pAddrBuf) {
    if (pszAddrString == nullptr || pAddrBuf == nullptr)
        return failWith(WSAEFAULT);
    if (Family != AF_INET)
        return failWith(WSAEAFNOSUPPORT);
    uint32_t address = 0;
    if (bsd::parseDottedIpv4(pszAddrString, address) != 1)
        return 0;
    std::memcpy(pAddrBuf, &address, sizeof address);
    return 1;
}
