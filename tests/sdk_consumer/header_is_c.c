/* The public header compiles as plain C, and a C program reads the last error
 * of a failed open: on Windows through <windows.h>; on Linux winsim's headers
 * are C++, so it declares the one call itself (libwinsim.so exports it with C
 * linkage). */
#include <stddef.h>
#include <wirelane.h>

#if defined(_WIN32)
#include <windows.h>
#else
uint32_t GetLastError(void);
#endif

int wirelaneStatusRecordSize(void) { return (int)sizeof(ParsedStatusV2); }

/* The last error a failed open of a port that does not exist leaves, or
 * 0xFFFFFFFF when the port opened. */
uint32_t wirelaneLastErrorOfMissingPortFromC(const char* portName) {
    WirelanePort port = OpenPortA(portName, "9600,n,8,1,n", 200);
    if (port != NULL) {
        ClosePort(port);
        return 0xFFFFFFFFu;
    }
    return (uint32_t)GetLastError();
}
