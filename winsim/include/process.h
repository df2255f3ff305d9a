// C run-time thread start.
#pragma once

#include <windows.h>

extern "C" {
// The thread's handle comes back as an integer; callers cast it to HANDLE.
uintptr_t _beginthreadex(void* security, unsigned stack_size, unsigned(WINAPI* start_address)(void*), void* arglist,
                         unsigned initflag, unsigned* thrdaddr);
}
