// Security descriptors. winsim does not enforce access; it checks that a
// descriptor text is well formed and hands back a block the caller frees with
// LocalFree, as on Windows.
#include <sddl.h>

#include <cstring>

namespace {

// A descriptor text is a sequence of O:, G:, D: and S: parts; the ACL parts
// consist of flags and parenthesised entries of six ';'-separated fields.
bool wellFormed(const char16_t* text) {
    const char16_t* p = text;
    if (*p == 0)
        return false;
    while (*p != 0) {
        if (!((*p == u'O' || *p == u'G' || *p == u'D' || *p == u'S') && p[1] == u':'))
            return false;
        const char16_t part = *p;
        p += 2;
        if (part == u'D' || part == u'S') {
            while (*p != 0 && *p != u'(' && !(p[1] == u':'))
                ++p;
            while (*p == u'(') {
                int separators = 0;
                ++p;
                while (*p != 0 && *p != u')') {
                    if (*p == u';')
                        ++separators;
                    ++p;
                }
                if (*p != u')' || separators != 5)
                    return false;
                ++p;
            }
        } else {
            while (*p != 0 && !(p[1] == u':' && (*p == u'O' || *p == u'G' || *p == u'D' || *p == u'S')))
                ++p;
        }
    }
    return true;
}

} // namespace

extern "C" BOOL WINAPI ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR StringSecurityDescriptor,
                                                                            DWORD StringSDRevision,
                                                                            PSECURITY_DESCRIPTOR* SecurityDescriptor,
                                                                            ULONG* SecurityDescriptorSize) {
    if (StringSecurityDescriptor == nullptr || SecurityDescriptor == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (StringSDRevision != SDDL_REVISION_1) {
        SetLastError(ERROR_UNKNOWN_REVISION);
        return FALSE;
    }
    if (!wellFormed(StringSecurityDescriptor)) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    const ULONG size = 20 + 2 * static_cast<ULONG>(lstrlenW(StringSecurityDescriptor));
    void* block = LocalAlloc(LPTR, size);
    if (block == nullptr)
        return FALSE;
    std::memcpy(block, "winsim-sd", 9);
    *SecurityDescriptor = block;
    if (SecurityDescriptorSize != nullptr)
        *SecurityDescriptorSize = size;
    return TRUE;
}
