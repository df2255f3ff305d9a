// The process's list of open port handles, guarded by a named mutex. An
// index beside the list (by handle address) makes registering, finding and
// removing a handle cost the same however many ports are open; the list
// itself, its lock and what each call reports are as they always were.
#pragma once

#include "port_handle.h"

#include <cstddef>

// Creates the list's lock; false when the library cannot work.
bool createHandleListLock();
void closeHandleListLock();

// False when the lock could not be owned normally.
bool registerHandle(PortHandle* handle);
// Takes the handle's entry out, also after an abandoned wait for the lock.
// False only when the lock could not be taken at all: the entry may stay.
bool unregisterHandle(PortHandle* handle);
// The handle when it is open in this process, else null.
PortHandle* findHandle(const void* handle);
// How many entries the list holds (what a leak check compares).
size_t listedHandleCount();
