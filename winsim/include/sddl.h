// Security descriptors written in the descriptor definition language.
#pragma once

#include <windows.h>

#define SDDL_REVISION_1 1

extern "C" {
// winsim: the text is checked for its overall shape (owner/group/DACL/SACL
// parts) and a private descriptor block is returned; access is not enforced.
BOOL WINAPI ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR StringSecurityDescriptor,
                                                                 DWORD StringSDRevision,
                                                                 PSECURITY_DESCRIPTOR* SecurityDescriptor,
                                                                 ULONG* SecurityDescriptorSize);
}
