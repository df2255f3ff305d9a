// The process's handle table. Handle values are small multiples of four, as
// on Windows, so a stale or made-up value is recognised instead of followed.
#include "kernel_object.h"

#include <unordered_map>

namespace winsim {
namespace {

// Every access to the three fields below goes through lock, so objects and flags change together.
struct HandleTable {
    std::mutex lock;
    std::unordered_map<uintptr_t, std::shared_ptr<KernelObject>> objects;
    std::unordered_map<uintptr_t, DWORD> flags; // only handles with flags set
    // Each insert takes the counter and adds four: 0x100, 0x104, 0x108. The counter only grows, so
    // a closed value is not handed out again by later inserts.
    uintptr_t nextValue = 0x100;
};

HandleTable& table() {
    static HandleTable* instance = new HandleTable; // outlives every static destructor
    return *instance;
}

} // namespace

HANDLE insertHandle(std::shared_ptr<KernelObject> object, DWORD flags) {
    HandleTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    uintptr_t value = t.nextValue;
    t.nextValue += 4;
    t.objects.emplace(value, std::move(object));
    // Zero flags are not stored. GetHandleInformation reports 0 for a handle that has no entry
    // here.
    if (flags != 0)
        t.flags.emplace(value, flags);
    return reinterpret_cast<HANDLE>(value);
}

std::shared_ptr<KernelObject> lookupHandle(HANDLE handle) {
    HandleTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    auto found = t.objects.find(reinterpret_cast<uintptr_t>(handle));
    // The returned shared_ptr keeps the object alive for the caller even if CloseHandle removes
    // the handle meanwhile.
    return found == t.objects.end() ? nullptr : found->second;
}

size_t openHandleCount() {
    HandleTable& t = table();
    std::lock_guard<std::mutex> guard(t.lock);
    // This counts handles, not objects: one object inserted twice counts as two.
    return t.objects.size();
}

} // namespace winsim

extern "C" BOOL WINAPI CloseHandle(HANDLE hObject) {
    std::shared_ptr<winsim::KernelObject> released;
    {
        winsim::HandleTable& t = winsim::table();
        std::lock_guard<std::mutex> guard(t.lock);
        auto found = t.objects.find(reinterpret_cast<uintptr_t>(hObject));
        if (found == t.objects.end()) {
            SetLastError(ERROR_INVALID_HANDLE);
            return FALSE;
        }
        // The reference is moved out so the object's destructor runs after the non-recursive lock
        // is released. A destructor that calls back into the table would otherwise deadlock.
        released = std::move(found->second);
        t.objects.erase(found);
        t.flags.erase(reinterpret_cast<uintptr_t>(hObject));
    }
    released.reset(); // the object may go now, outside the table's lock
    return TRUE;
}

extern "C" BOOL WINAPI GetHandleInformation(HANDLE hObject, LPDWORD lpdwFlags) {
    winsim::HandleTable& t = winsim::table();
    std::lock_guard<std::mutex> guard(t.lock);
    const auto value = reinterpret_cast<uintptr_t>(hObject);
    // The handle is checked before the output pointer, so an unknown handle with a null pointer
    // reports ERROR_INVALID_HANDLE.
    if (t.objects.find(value) == t.objects.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (lpdwFlags == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const auto found = t.flags.find(value);
    *lpdwFlags = found != t.flags.end() ? found->second : 0;
    return TRUE;
}
