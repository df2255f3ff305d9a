// An NT symbolic link object, held open: while this object lives, opening
// `from` opens `to`. Made with ntdll's NtCreateSymbolicLinkObject because a
// DOS device definition of a "\\?\" interface path hangs under Wine.
#pragma once

#include <windows.h>

#include <string>

namespace usb_printer_class_host {

class NtLink {
  public:
    // `from` and `to` are NT object names ("\??\...", "\Device\NamedPipe\...").
    // Throws std::runtime_error with the NTSTATUS on failure.
    NtLink(const std::wstring& from, const std::wstring& to);
    ~NtLink() { CloseHandle(link_); }
    NtLink(const NtLink&) = delete;
    NtLink& operator=(const NtLink&) = delete;

  private:
    HANDLE link_ = nullptr;
};

// The NT name of a Win32 device path: "\\?\x" and "\\.\x" become "\??\x".
std::wstring ntNameOfDevicePath(const std::wstring& devicePath);

} // namespace usb_printer_class_host
