// The typed buffers the spooler wrapper hands out and takes back: one per
// spooler structure, each answering to its own identifier.
#pragma once

#include <windows.h>
#include <winspool.h>

#include "../ITypedMemoryBuffer.h"
#include "../TypedMemoryBuffer.h"

namespace com {
namespace KeloVantrix {

// C++ requires each explicit specialisation to be declared before any use. A translation unit that
// calls constructorFrameName on one of these types without seeing this declaration would
// instantiate the primary template instead, making the program ill-formed. The definitions are in
// SpoolerBuffers.cpp.
template <>
const char* TypedMemoryBuffer<PRINTER_INFO_1W, win32api::IID_Managed_PRINTER_INFO_1>::constructorFrameName();
template <>
const char* TypedMemoryBuffer<PRINTER_INFO_2W, win32api::IID_Managed_PRINTER_INFO_2>::constructorFrameName();
// Levels 3 and 6 use the structures without a W suffix because winspool.h gives them no separate
// wide and narrow forms.
template <> const char* TypedMemoryBuffer<PRINTER_INFO_3, win32api::IID_Managed_PRINTER_INFO_3>::constructorFrameName();
template <>
const char* TypedMemoryBuffer<PRINTER_INFO_4W, win32api::IID_Managed_PRINTER_INFO_4>::constructorFrameName();
template <>
const char* TypedMemoryBuffer<PRINTER_INFO_5W, win32api::IID_Managed_PRINTER_INFO_5>::constructorFrameName();
template <> const char* TypedMemoryBuffer<PRINTER_INFO_6, win32api::IID_Managed_PRINTER_INFO_6>::constructorFrameName();
// Level 7 takes the W form like the other string-bearing levels, which selects the wide-character
// structure whether or not UNICODE is defined.
template <>
const char* TypedMemoryBuffer<PRINTER_INFO_7W, win32api::IID_Managed_PRINTER_INFO_7>::constructorFrameName();
template <>
const char* TypedMemoryBuffer<PRINTER_INFO_8W, win32api::IID_Managed_PRINTER_INFO_8>::constructorFrameName();
// Level 9 is the last printer level declared; a new level needs a declaration here, a definition
// in SpoolerBuffers.cpp and its own identifier.
template <>
const char* TypedMemoryBuffer<PRINTER_INFO_9W, win32api::IID_Managed_PRINTER_INFO_9>::constructorFrameName();
template <> const char* TypedMemoryBuffer<JOB_INFO_1W, win32api::IID_Managed_JOB_INFO_1>::constructorFrameName();
// The aliases below name each buffer twice: ITypedMemoryBuffer as the interface callers hold and
// TypedMemoryBuffer as the concrete class that is built. Both take the same structure and
// identifier, so an interface alias and the buffer alias with the same number match.
template <> const char* TypedMemoryBuffer<JOB_INFO_2W, win32api::IID_Managed_JOB_INFO_2>::constructorFrameName();

namespace win32api {

using IManagedPrinterInfo1 = ITypedMemoryBuffer<PRINTER_INFO_1W, IID_Managed_PRINTER_INFO_1>;
using IManagedPrinterInfo2 = ITypedMemoryBuffer<PRINTER_INFO_2W, IID_Managed_PRINTER_INFO_2>;
using IManagedPrinterInfo3 = ITypedMemoryBuffer<PRINTER_INFO_3, IID_Managed_PRINTER_INFO_3>;
using IManagedPrinterInfo4 = ITypedMemoryBuffer<PRINTER_INFO_4W, IID_Managed_PRINTER_INFO_4>;
using IManagedPrinterInfo5 = ITypedMemoryBuffer<PRINTER_INFO_5W, IID_Managed_PRINTER_INFO_5>;
using IManagedPrinterInfo6 = ITypedMemoryBuffer<PRINTER_INFO_6, IID_Managed_PRINTER_INFO_6>;
using IManagedPrinterInfo7 = ITypedMemoryBuffer<PRINTER_INFO_7W, IID_Managed_PRINTER_INFO_7>;
using IManagedPrinterInfo8 = ITypedMemoryBuffer<PRINTER_INFO_8W, IID_Managed_PRINTER_INFO_8>;
using IManagedPrinterInfo9 = ITypedMemoryBuffer<PRINTER_INFO_9W, IID_Managed_PRINTER_INFO_9>;
using IManagedJobInfo1 = ITypedMemoryBuffer<JOB_INFO_1W, IID_Managed_JOB_INFO_1>;
using IManagedJobInfo2 = ITypedMemoryBuffer<JOB_INFO_2W, IID_Managed_JOB_INFO_2>;

using ManagedPrinterInfo1 = TypedMemoryBuffer<PRINTER_INFO_1W, IID_Managed_PRINTER_INFO_1>;
using ManagedPrinterInfo2 = TypedMemoryBuffer<PRINTER_INFO_2W, IID_Managed_PRINTER_INFO_2>;
using ManagedPrinterInfo3 = TypedMemoryBuffer<PRINTER_INFO_3, IID_Managed_PRINTER_INFO_3>;
using ManagedPrinterInfo4 = TypedMemoryBuffer<PRINTER_INFO_4W, IID_Managed_PRINTER_INFO_4>;
using ManagedPrinterInfo5 = TypedMemoryBuffer<PRINTER_INFO_5W, IID_Managed_PRINTER_INFO_5>;
using ManagedPrinterInfo6 = TypedMemoryBuffer<PRINTER_INFO_6, IID_Managed_PRINTER_INFO_6>;
using ManagedPrinterInfo7 = TypedMemoryBuffer<PRINTER_INFO_7W, IID_Managed_PRINTER_INFO_7>;
using ManagedPrinterInfo8 = TypedMemoryBuffer<PRINTER_INFO_8W, IID_Managed_PRINTER_INFO_8>;
using ManagedPrinterInfo9 = TypedMemoryBuffer<PRINTER_INFO_9W, IID_Managed_PRINTER_INFO_9>;
using ManagedJobInfo1 = TypedMemoryBuffer<JOB_INFO_1W, IID_Managed_JOB_INFO_1>;
using ManagedJobInfo2 = TypedMemoryBuffer<JOB_INFO_2W, IID_Managed_JOB_INFO_2>;

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
