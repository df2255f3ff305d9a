/*
 * Creates an NT symbolic link object through ntdll, found at run time, and keeps its handle until
 * destruction. `counted` turns each name into the byte-counted string the call takes, and
 * ntNameOfDevicePath maps Win32 device paths into the NT namespace used for `from`.
 */
#include "nt_link.h"

#include <winternl.h>

#include <cstdio>
#include <stdexcept>

namespace usb_printer_class_host {

namespace {

// Not in the import library's usual set: looked up at run time.
using CreateSymbolicLinkObject = LONG(NTAPI*)(HANDLE*, ACCESS_MASK, OBJECT_ATTRIBUTES*, UNICODE_STRING*);
constexpr ACCESS_MASK kSymbolicLinkAllAccess = STANDARD_RIGHTS_REQUIRED | 0x1;

// Length is in bytes without a terminator: five characters give 10. Buffer points into `text`, so
// the string must outlive the use of the result.
UNICODE_STRING counted(const std::wstring& text) {
    UNICODE_STRING result;
    result.Length = static_cast<USHORT>(text.size() * sizeof(WCHAR));
    result.MaximumLength = result.Length;
    result.Buffer = const_cast<PWSTR>(text.c_str());
    return result;
}

} // namespace

NtLink::NtLink(const std::wstring& from, const std::wstring& to) {
    auto create = reinterpret_cast<CreateSymbolicLinkObject>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(TEXT("ntdll.dll")), "NtCreateSymbolicLinkObject")));
    if (!create)
        throw std::runtime_error("ntdll has no NtCreateSymbolicLinkObject");
    UNICODE_STRING name = counted(from);
    UNICODE_STRING target = counted(to);
    OBJECT_ATTRIBUTES attributes;
    // The name is absolute: there is no root directory and no security descriptor.
    InitializeObjectAttributes(&attributes, &name, OBJ_CASE_INSENSITIVE, nullptr, nullptr);
    const LONG status = create(&link_, kSymbolicLinkAllAccess, &attributes, &target);
    // Any nonzero NTSTATUS is treated as failure and reported in eight hex digits.
    if (status != 0) {
        char text[64];
        std::snprintf(text, sizeof text, "NtCreateSymbolicLinkObject failed with 0x%08lx",
                      static_cast<unsigned long>(status));
        throw std::runtime_error(text);
    }
}

std::wstring ntNameOfDevicePath(const std::wstring& devicePath) {
    if (devicePath.size() > 4 && devicePath[0] == '\\' && devicePath[1] == '\\' &&
        (devicePath[2] == '?' || devicePath[2] == '.') && devicePath[3] == '\\')
        return std::wstring(TEXT("\\??\\")) + devicePath.substr(4);
    return devicePath;
}

} // namespace usb_printer_class_host
