// Identifier constants of the foundation's interfaces and typed buffers.
#pragma once

#include "InterfaceId.h"

namespace com {
namespace KeloVantrix {

// Identifiers are compared by value with operator==, so no two of these may hold the same sixteen
// bytes, or queryInterface would confuse the interfaces. Every reference-counted object answers
// this one, and InterfacePtr's conversion asks for it first to reach an object's base before it
// asks for the target interface.
extern const _InterfaceId IID_IRefCounted2;                // {EFEE13BF-085F-4A9D-9385-590B836D7119}
// MemoryBuffer::queryInterface answers this identifier and IID_IRefCounted2, and refuses every
// other one.
extern const _InterfaceId IID_IMemoryBuffer;               // {DFF47404-2E01-4FFC-A1A9-13B0F60F662F}
extern const _InterfaceId IID_IFixedString;                // {1CE7EF69-2A7A-48F9-9DB4-CCD30FA49C58}
extern const _InterfaceId IID_IFixedMBCSString;            // {00DC483F-5318-4A7F-8DF8-0C05D2A9B161}
// InterfaceIdOf<IVector> returns this identifier, so InterfacePtr<IVector> adopts an object only
// when its queryInterface answers it.
extern const _InterfaceId IID_IVector;                     // {6B447BC5-04DD-41B8-B9DF-45FB0D4BB6EC}
extern const _InterfaceId IID_IWin32SynchronizationObject; // {AB1CA1C2-F78D-4DF2-947D-776A64C80B0F}
extern const _InterfaceId IID_IWin32Event;                 // {F7A7D1E4-6F79-4CF6-A6E5-57F4C8E123CB}
extern const _InterfaceId IID_IWin32Mutex;                 // {D72C483E-2E43-486A-AEAB-FFFD0BB42C9D}
extern const _InterfaceId IID_IWin32Thread;                // {090962F0-E90F-42DB-9ECB-4A136C2E97F6}
extern const _InterfaceId IID_IWin32RegistryKeyHandle;     // {4434707A-AF28-4857-94CF-7530C0EFCDD0}
extern const _InterfaceId IID_IWin32PowerWatcher;          // {889437D4-3DD5-4D5A-A527-77146396216D}
extern const _InterfaceId IID_IWin32Printer;               // {409D427B-40F3-45C5-B876-D28C6CCF51BF}
extern const _InterfaceId IID_IUSBPrinterClassIO;          // {4B9FB043-76B2-4DB3-9D06-115B83ADEA1C}

namespace win32api {

// These identify typed buffers. InterfaceIdOf<ITypedMemoryBuffer<T, Id>> returns Id, so
// InterfacePtr checks a buffer against the identifier of its structure. Each structure therefore
// needs its own value, or a buffer holding one structure could be taken for a buffer of another.
extern const _InterfaceId IID_Managed_PRINTER_INFO_1; // {BF766531-2C3A-460F-A1D6-8C64AF789AAB}
extern const _InterfaceId IID_Managed_PRINTER_INFO_2; // {268E842A-5875-4267-9502-DF8ED2CE2E63}
extern const _InterfaceId IID_Managed_PRINTER_INFO_3; // {46F382C6-1323-4F52-9117-FE6397BF495D}
extern const _InterfaceId IID_Managed_PRINTER_INFO_4; // {FCDA7C6F-94BF-4D65-AEE2-5E79783BA6AA}
extern const _InterfaceId IID_Managed_PRINTER_INFO_5; // {CC010FAC-64BE-4582-B48D-842593A9F32C}
extern const _InterfaceId IID_Managed_PRINTER_INFO_6; // {BD7DF16F-0478-4999-99A4-A52A7232066A}
extern const _InterfaceId IID_Managed_PRINTER_INFO_7; // {68EECFA3-13CD-41B0-8C9C-0055A8219D6E}
extern const _InterfaceId IID_Managed_PRINTER_INFO_8; // {EDFC2C57-14C5-4623-867B-ED9B9DCFB28D}
extern const _InterfaceId IID_Managed_PRINTER_INFO_9; // {A3E5ECD0-E409-4EAE-99D2-3393A43B678A}
extern const _InterfaceId IID_Managed_JOB_INFO_1;     // {B68960F6-F14F-4FF8-AB8F-BDBEFB09E4A2}
extern const _InterfaceId IID_Managed_JOB_INFO_2;     // {0ADCBA7A-217B-4CF0-A701-7CD7FCD8E64D}

} // namespace win32api
} // namespace KeloVantrix
} // namespace com
