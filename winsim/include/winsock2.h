// Windows Sockets 2 for the Linux build: the calls the product makes, served
// by BSD sockets (winsim/ws2_32). Results and error codes are Winsock's:
// SOCKET_ERROR / INVALID_SOCKET and WSAGetLastError.
//
// The functions keep their Winsock names in source but are linked under
// winsim_* symbols, so they never take the place of the C library's socket
// calls in the process. A file cannot include this header together with the
// C library's own socket headers.
#pragma once

#include <windows.h>

// The C library's <sys/types.h> (reached through the standard headers) already
// defines u_char, u_short, u_int, u_long, struct timeval, and its own fd_set
// and select; they are settled first, and Winsock's fd_set and select are
// given their own names below.
#include <sys/select.h>
#include <sys/time.h>
#include <sys/types.h>

// An asm label sets the name a declaration links under, so socket in source becomes the symbol
// winsim_socket and the C library's socket stays untouched.
#define WINSIM_WS2_SYMBOL(name) __asm__("winsim_" #name)
#define WSAAPI

// A SOCKET is an unsigned integer the width of a pointer, not a descriptor number; compare it with
// INVALID_SOCKET, since a test for being negative is never true.
typedef UINT_PTR SOCKET;
typedef HANDLE WSAEVENT;
typedef HANDLE* LPWSAEVENT;

// All bits set: 0xFFFFFFFFFFFFFFFF on a 64-bit host.
#define INVALID_SOCKET ((SOCKET)(~(SOCKET)0))
#define SOCKET_ERROR (-1)

// Address families, socket types, protocols.
#define AF_UNSPEC 0
#define AF_INET 2
#define PF_INET AF_INET
#define SOCK_STREAM 1
#define SOCK_DGRAM 2
#define IPPROTO_IP 0
#define IPPROTO_TCP 6
#define IPPROTO_UDP 17

// These are host-order values; store them into s_addr through htonl, e.g. htonl(INADDR_LOOPBACK)
// for 127.0.0.1.
#define INADDR_ANY ((ULONG)0x00000000)
#define INADDR_LOOPBACK ((ULONG)0x7f000001)
#define INADDR_NONE ((ULONG)0xffffffff)

// Socket options.
#define SOL_SOCKET 0xffff
// Winsock's option numbers, with SOL_SOCKET as 0xffff; they belong to the Winsock-named setsockopt
// and getsockopt declared below, not to the C library's.
#define SO_REUSEADDR 0x0004
#define SO_KEEPALIVE 0x0008
#define SO_BROADCAST 0x0020
#define SO_LINGER 0x0080
#define SO_SNDBUF 0x1001
#define SO_RCVBUF 0x1002
#define SO_SNDTIMEO 0x1005
#define SO_RCVTIMEO 0x1006
#define SO_ERROR 0x1007
#define SO_TYPE 0x1008
#define TCP_NODELAY 0x0001

// shutdown()
#define SD_RECEIVE 0
#define SD_SEND 1
#define SD_BOTH 2

// ioctlsocket()
#define FIONREAD 0x4004667F
#define FIONBIO 0x8004667E

// send()/recv() flags.
#define MSG_OOB 0x1
#define MSG_PEEK 0x2

// Network events of WSAEventSelect.
#define FD_READ_BIT 0
// Each event is one bit whose index is the matching _BIT value; that same index selects the slot
// in WSANETWORKEVENTS::iErrorCode.
#define FD_READ (1 << FD_READ_BIT)
#define FD_WRITE_BIT 1
#define FD_WRITE (1 << FD_WRITE_BIT)
#define FD_OOB_BIT 2
#define FD_OOB (1 << FD_OOB_BIT)
#define FD_ACCEPT_BIT 3
#define FD_ACCEPT (1 << FD_ACCEPT_BIT)
#define FD_CONNECT_BIT 4
#define FD_CONNECT (1 << FD_CONNECT_BIT)
#define FD_CLOSE_BIT 5
#define FD_CLOSE (1 << FD_CLOSE_BIT)
#define FD_MAX_EVENTS 10
// (1 << 10) - 1 is 0x3FF, bits 0 through 9, which covers the six events named above and four more
// bits that have no name here.
#define FD_ALL_EVENTS ((1 << FD_MAX_EVENTS) - 1)

// Waits on event objects.
#define WSA_INVALID_EVENT ((WSAEVENT) nullptr)
// Event waits reuse winbase.h's wait values, so a WSAWaitForMultipleEvents result is checked with
// the same constants as the other waits.
#define WSA_MAXIMUM_WAIT_EVENTS MAXIMUM_WAIT_OBJECTS
#define WSA_WAIT_EVENT_0 WAIT_OBJECT_0
#define WSA_WAIT_FAILED WAIT_FAILED
#define WSA_WAIT_TIMEOUT WAIT_TIMEOUT
#define WSA_INFINITE INFINITE

// Error codes (WSAGetLastError).
#define WSA_INVALID_HANDLE ERROR_INVALID_HANDLE
// These three reuse Win32 error numbers; the WSAE codes below start at 10004.
#define WSA_INVALID_PARAMETER ERROR_INVALID_PARAMETER
#define WSA_NOT_ENOUGH_MEMORY ERROR_NOT_ENOUGH_MEMORY
#define WSAEINTR 10004L
#define WSAEBADF 10009L
#define WSAEACCES 10013L
#define WSAEFAULT 10014L
#define WSAEINVAL 10022L
#define WSAEMFILE 10024L
#define WSAEWOULDBLOCK 10035L
#define WSAEINPROGRESS 10036L
#define WSAEALREADY 10037L
#define WSAENOTSOCK 10038L
#define WSAEDESTADDRREQ 10039L
#define WSAEMSGSIZE 10040L
#define WSAEPROTOTYPE 10041L
#define WSAENOPROTOOPT 10042L
#define WSAEPROTONOSUPPORT 10043L
#define WSAESOCKTNOSUPPORT 10044L
#define WSAEOPNOTSUPP 10045L
#define WSAEPFNOSUPPORT 10046L
#define WSAEAFNOSUPPORT 10047L
#define WSAEADDRINUSE 10048L
#define WSAEADDRNOTAVAIL 10049L
#define WSAENETDOWN 10050L
#define WSAENETUNREACH 10051L
#define WSAENETRESET 10052L
#define WSAECONNABORTED 10053L
#define WSAECONNRESET 10054L
#define WSAENOBUFS 10055L
#define WSAEISCONN 10056L
#define WSAENOTCONN 10057L
#define WSAESHUTDOWN 10058L
#define WSAETIMEDOUT 10060L
#define WSAECONNREFUSED 10061L
#define WSAEHOSTUNREACH 10065L
#define WSASYSNOTREADY 10091L
#define WSAVERNOTSUPPORTED 10092L
#define WSANOTINITIALISED 10093L

// Each text buffer in WSADATA holds one more char than its length, for the terminating null.
#define WSADESCRIPTION_LEN 256
#define WSASYS_STATUS_LEN 128

typedef struct WSAData {
    WORD wVersion;
    WORD wHighVersion;
    char szDescription[WSADESCRIPTION_LEN + 1];
    char szSystemStatus[WSASYS_STATUS_LEN + 1];
    unsigned short iMaxSockets;
    unsigned short iMaxUdpDg;
    char* lpVendorInfo;
} WSADATA, *LPWSADATA;

// IPv4 address in network byte order.
typedef struct in_addr {
    union {
        struct {
            UCHAR s_b1, s_b2, s_b3, s_b4;
        } S_un_b;
        struct {
            USHORT s_w1, s_w2;
        } S_un_w;
        ULONG S_addr;
    } S_un;
} IN_ADDR, *PIN_ADDR;
// Being a macro, it rewrites every later token s_addr, including fields or variables of that name
// in any code that includes this header.
#define s_addr S_un.S_addr

typedef struct sockaddr {
    USHORT sa_family;
    char sa_data[14];
} SOCKADDR, *PSOCKADDR, *LPSOCKADDR;

// sin_port is in network byte order as well: port 80 is stored as htons(80); sin_zero pads the
// record to 16 bytes.
typedef struct sockaddr_in {
    short sin_family;
    USHORT sin_port;
    struct in_addr sin_addr;
    char sin_zero[8];
} SOCKADDR_IN, *PSOCKADDR_IN, *LPSOCKADDR_IN;

// The size must match the 16-byte sockaddr so that a sockaddr_in can be passed wherever a sockaddr
// and its length are asked for.
static_assert(sizeof(sockaddr_in) == 16, "sockaddr_in is 16 bytes");
static_assert(sizeof(in_addr) == 4, "in_addr is 4 bytes");

// Both fields are USHORT, unlike the int fields of the C library's linger; pass this LINGER with
// SO_LINGER to the Winsock setsockopt.
typedef struct linger {
    USHORT l_onoff;
    USHORT l_linger;
} LINGER;

typedef struct _WSANETWORKEVENTS {
    LONG lNetworkEvents;
    int iErrorCode[FD_MAX_EVENTS];
} WSANETWORKEVENTS, *LPWSANETWORKEVENTS;

// Winsock's fd_set: a counted array of sockets (not a bit mask).
#undef FD_SETSIZE
#undef FD_SET
#undef FD_CLR
#undef FD_ZERO
#undef FD_ISSET
// At most 64 sockets per set, whatever their values; the C library's own FD_SETSIZE is undefined
// just above.
#define FD_SETSIZE 64
typedef struct winsim_fd_set {
    UINT fd_count;
    SOCKET fd_array[FD_SETSIZE];
} winsim_fd_set;
// fd_set and select are renamed by macro, so every later use, including the declaration of select,
// names winsim_fd_set and winsim_select.
#define fd_set winsim_fd_set
#define select winsim_select

// Adds s only once: a socket already present is left alone, and once fd_count has reached 64 the
// socket is dropped without notice.
inline void winsim_fd_set_add(SOCKET s, fd_set* set) {
    for (UINT i = 0; i < set->fd_count; ++i)
        if (set->fd_array[i] == s)
            return;
    if (set->fd_count < FD_SETSIZE)
        set->fd_array[set->fd_count++] = s;
}
// Removes the first entry equal to s and shifts the later ones down a slot, keeping their order;
// with [5, 7, 9] and s = 7 the set becomes [5, 9]. Nothing changes when s is absent.
inline void winsim_fd_set_remove(SOCKET s, fd_set* set) {
    for (UINT i = 0; i < set->fd_count; ++i) {
        if (set->fd_array[i] == s) {
            for (UINT j = i + 1; j < set->fd_count; ++j)
                set->fd_array[j - 1] = set->fd_array[j];
            --set->fd_count;
            return;
        }
    }
}
// Only resets the count; fd_array keeps its old values, which the inline add and remove never read
// past fd_count.
#define FD_ZERO(set) (((fd_set*)(set))->fd_count = 0)
#define FD_SET(s, set) winsim_fd_set_add((SOCKET)(s), (fd_set*)(set))
#define FD_CLR(s, set) winsim_fd_set_remove((SOCKET)(s), (fd_set*)(set))
// Membership is decided by the library function __WSAFDIsSet, not inline.
#define FD_ISSET(s, set) __WSAFDIsSet((SOCKET)(s), (fd_set*)(set))

typedef struct _OVERLAPPED* LPWSAOVERLAPPED;
typedef void(WSAAPI* LPWSAOVERLAPPED_COMPLETION_ROUTINE)(DWORD dwError, DWORD cbTransferred,
                                                         LPWSAOVERLAPPED lpOverlapped, DWORD dwFlags);

extern "C" {

// Must succeed before any other socket call is made; pair each successful WSAStartup with one
// WSACleanup.
int WSAAPI WSAStartup(WORD wVersionRequested, LPWSADATA lpWSAData) WINSIM_WS2_SYMBOL(WSAStartup);
int WSAAPI WSACleanup(void) WINSIM_WS2_SYMBOL(WSACleanup);
int WSAAPI WSAGetLastError(void) WINSIM_WS2_SYMBOL(WSAGetLastError);
void WSAAPI WSASetLastError(int iError) WINSIM_WS2_SYMBOL(WSASetLastError);

SOCKET WSAAPI socket(int af, int type, int protocol) WINSIM_WS2_SYMBOL(socket);
int WSAAPI closesocket(SOCKET s) WINSIM_WS2_SYMBOL(closesocket);
int WSAAPI shutdown(SOCKET s, int how) WINSIM_WS2_SYMBOL(shutdown);
int WSAAPI bind(SOCKET s, const struct sockaddr* name, int namelen) WINSIM_WS2_SYMBOL(bind);
int WSAAPI listen(SOCKET s, int backlog) WINSIM_WS2_SYMBOL(listen);
SOCKET WSAAPI accept(SOCKET s, struct sockaddr* addr, int* addrlen) WINSIM_WS2_SYMBOL(accept);
int WSAAPI connect(SOCKET s, const struct sockaddr* name, int namelen) WINSIM_WS2_SYMBOL(connect);
int WSAAPI getsockname(SOCKET s, struct sockaddr* name, int* namelen) WINSIM_WS2_SYMBOL(getsockname);
int WSAAPI send(SOCKET s, const char* buf, int len, int flags) WINSIM_WS2_SYMBOL(send);
int WSAAPI recv(SOCKET s, char* buf, int len, int flags) WINSIM_WS2_SYMBOL(recv);
int WSAAPI sendto(SOCKET s, const char* buf, int len, int flags, const struct sockaddr* to, int tolen)
    WINSIM_WS2_SYMBOL(sendto);
int WSAAPI recvfrom(SOCKET s, char* buf, int len, int flags, struct sockaddr* from, int* fromlen)
    WINSIM_WS2_SYMBOL(recvfrom);
int WSAAPI setsockopt(SOCKET s, int level, int optname, const char* optval, int optlen) WINSIM_WS2_SYMBOL(setsockopt);
int WSAAPI getsockopt(SOCKET s, int level, int optname, char* optval, int* optlen) WINSIM_WS2_SYMBOL(getsockopt);
int WSAAPI ioctlsocket(SOCKET s, LONG cmd, u_long* argp) WINSIM_WS2_SYMBOL(ioctlsocket);
int WSAAPI WSAIoctl(SOCKET s, DWORD dwIoControlCode, LPVOID lpvInBuffer, DWORD cbInBuffer, LPVOID lpvOutBuffer,
                    DWORD cbOutBuffer, LPDWORD lpcbBytesReturned, LPWSAOVERLAPPED lpOverlapped,
                    LPWSAOVERLAPPED_COMPLETION_ROUTINE lpCompletionRoutine) WINSIM_WS2_SYMBOL(WSAIoctl);
// No asm label here: the select macro above already gives this declaration the name winsim_select.
int WSAAPI select(int nfds, fd_set* readfds, fd_set* writefds, fd_set* exceptfds, const struct timeval* timeout);
int WSAAPI __WSAFDIsSet(SOCKET s, fd_set* set) WINSIM_WS2_SYMBOL(__WSAFDIsSet);

WSAEVENT WSAAPI WSACreateEvent(void) WINSIM_WS2_SYMBOL(WSACreateEvent);
BOOL WSAAPI WSACloseEvent(WSAEVENT hEvent) WINSIM_WS2_SYMBOL(WSACloseEvent);
BOOL WSAAPI WSASetEvent(WSAEVENT hEvent) WINSIM_WS2_SYMBOL(WSASetEvent);
BOOL WSAAPI WSAResetEvent(WSAEVENT hEvent) WINSIM_WS2_SYMBOL(WSAResetEvent);
// WSAEventSelect ties the events in lNetworkEvents, an OR of FD_ bits, to an event object;
// WSAEnumNetworkEvents then reports which of them happened, e.g. FD_READ | FD_CLOSE.
int WSAAPI WSAEventSelect(SOCKET s, WSAEVENT hEventObject, LONG lNetworkEvents) WINSIM_WS2_SYMBOL(WSAEventSelect);
DWORD WSAAPI WSAWaitForMultipleEvents(DWORD cEvents, const WSAEVENT* lphEvents, BOOL fWaitAll, DWORD dwTimeout,
                                      BOOL fAlertable) WINSIM_WS2_SYMBOL(WSAWaitForMultipleEvents);
int WSAAPI WSAEnumNetworkEvents(SOCKET s, WSAEVENT hEventObject, LPWSANETWORKEVENTS lpNetworkEvents)
    WINSIM_WS2_SYMBOL(WSAEnumNetworkEvents);

// Byte-order conversions: on a little-endian host htons(0x1234) gives 0x3412.
USHORT WSAAPI htons(USHORT hostshort) WINSIM_WS2_SYMBOL(htons);
USHORT WSAAPI ntohs(USHORT netshort) WINSIM_WS2_SYMBOL(ntohs);
ULONG WSAAPI htonl(ULONG hostlong) WINSIM_WS2_SYMBOL(htonl);
ULONG WSAAPI ntohl(ULONG netlong) WINSIM_WS2_SYMBOL(ntohl);
// Returns the address in network order, or INADDR_NONE when cp is not a valid dotted address.
ULONG WSAAPI inet_addr(const char* cp) WINSIM_WS2_SYMBOL(inet_addr);
}
