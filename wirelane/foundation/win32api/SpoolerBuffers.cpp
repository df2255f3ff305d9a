// The constructor frames of the spooler's typed buffers, spelled as the
// template's full name with its arguments.
#include "SpoolerBuffers.h"

namespace com {
namespace KeloVantrix {

// An explicit specialisation, declared in SpoolerBuffers.h, so this definition alone serves the
// pair; the string it returns is a literal that lives for the whole program, so callers may keep
// the pointer.
template <>
const char* TypedMemoryBuffer<PRINTER_INFO_1W, win32api::IID_Managed_PRINTER_INFO_1>::constructorFrameName() {
    // The structure is named by its tag, struct _PRINTER_INFO_1W, not by its typedef, and the
    // identifier argument is written as the address of a const _InterfaceId; a new buffer type
    // should follow the same spelling so that frames in traces read alike.
    return "com::KeloVantrix::TypedMemoryBuffer<struct _PRINTER_INFO_1W,&struct com::KeloVantrix::_InterfaceId const "
           "com::KeloVantrix::win32api::IID_Managed_PRINTER_INFO_1>::TypedMemoryBuffer";
}

// Same pattern; only the structure tag and the identifier change from one specialisation to the
// next.
template <>
const char* TypedMemoryBuffer<PRINTER_INFO_2W, win32api::IID_Managed_PRINTER_INFO_2>::constructorFrameName() {
    return "com::KeloVantrix::TypedMemoryBuffer<struct _PRINTER_INFO_2W,&struct com::KeloVantrix::_InterfaceId const "
           "com::KeloVantrix::win32api::IID_Managed_PRINTER_INFO_2>::TypedMemoryBuffer";
}

// PRINTER_INFO_3 has no W suffix because winspool.h defines it once for both character sets, as it
// holds only a security descriptor; PRINTER_INFO_6, which holds only a status, is the same.
template <>
const char* TypedMemoryBuffer<PRINTER_INFO_3, win32api::IID_Managed_PRINTER_INFO_3>::constructorFrameName() {
    return "com::KeloVantrix::TypedMemoryBuffer<struct _PRINTER_INFO_3,&struct com::KeloVantrix::_InterfaceId const "
           "com::KeloVantrix::win32api::IID_Managed_PRINTER_INFO_3>::TypedMemoryBuffer";
}

template <>
const char* TypedMemoryBuffer<PRINTER_INFO_4W, win32api::IID_Managed_PRINTER_INFO_4>::constructorFrameName() {
    return "com::KeloVantrix::TypedMemoryBuffer<struct _PRINTER_INFO_4W,&struct com::KeloVantrix::_InterfaceId const "
           "com::KeloVantrix::win32api::IID_Managed_PRINTER_INFO_4>::TypedMemoryBuffer";
}

template <>
const char* TypedMemoryBuffer<PRINTER_INFO_5W, win32api::IID_Managed_PRINTER_INFO_5>::constructorFrameName() {
    return "com::KeloVantrix::TypedMemoryBuffer<struct _PRINTER_INFO_5W,&struct com::KeloVantrix::_InterfaceId const "
           "com::KeloVantrix::win32api::IID_Managed_PRINTER_INFO_5>::TypedMemoryBuffer";
}

template <>
const char* TypedMemoryBuffer<PRINTER_INFO_6, win32api::IID_Managed_PRINTER_INFO_6>::constructorFrameName() {
    return "com::KeloVantrix::TypedMemoryBuffer<struct _PRINTER_INFO_6,&struct com::KeloVantrix::_InterfaceId const "
           "com::KeloVantrix::win32api::IID_Managed_PRINTER_INFO_6>::TypedMemoryBuffer";
}

template <>
const char* TypedMemoryBuffer<PRINTER_INFO_7W, win32api::IID_Managed_PRINTER_INFO_7>::constructorFrameName() {
    return "com::KeloVantrix::TypedMemoryBuffer<struct _PRINTER_INFO_7W,&struct com::KeloVantrix::_InterfaceId const "
           "com::KeloVantrix::win32api::IID_Managed_PRINTER_INFO_7>::TypedMemoryBuffer";
}

template <>
const char* TypedMemoryBuffer<PRINTER_INFO_8W, win32api::IID_Managed_PRINTER_INFO_8>::constructorFrameName() {
    return "com::KeloVantrix::TypedMemoryBuffer<struct _PRINTER_INFO_8W,&struct com::KeloVantrix::_InterfaceId const "
           "com::KeloVantrix::win32api::IID_Managed_PRINTER_INFO_8>::TypedMemoryBuffer";
}

template <>
const char* TypedMemoryBuffer<PRINTER_INFO_9W, win32api::IID_Managed_PRINTER_INFO_9>::constructorFrameName() {
    return "com::KeloVantrix::TypedMemoryBuffer<struct _PRINTER_INFO_9W,&struct com::KeloVantrix::_InterfaceId const "
           "com::KeloVantrix::win32api::IID_Managed_PRINTER_INFO_9>::TypedMemoryBuffer";
}

// The job-information buffers follow the printer ones; each definition here must match a
// declaration in the header, or a translation unit that saw the declaration finds no definition at
// link time.
template <> const char* TypedMemoryBuffer<JOB_INFO_1W, win32api::IID_Managed_JOB_INFO_1>::constructorFrameName() {
    return "com::KeloVantrix::TypedMemoryBuffer<struct _JOB_INFO_1W,&struct com::KeloVantrix::_InterfaceId const "
           "com::KeloVantrix::win32api::IID_Managed_JOB_INFO_1>::TypedMemoryBuffer";
}

template <> const char* TypedMemoryBuffer<JOB_INFO_2W, win32api::IID_Managed_JOB_INFO_2>::constructorFrameName() {
    return "com::KeloVantrix::TypedMemoryBuffer<struct _JOB_INFO_2W,&struct com::KeloVantrix::_InterfaceId const "
           "com::KeloVantrix::win32api::IID_Managed_JOB_INFO_2>::TypedMemoryBuffer";
}

} // namespace KeloVantrix
} // namespace com
