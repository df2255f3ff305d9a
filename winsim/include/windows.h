// The Win32 subset product code is written against, for the Linux build.
#pragma once

#include <commapi.h>
#include <fileapi.h>
#include <ioapiset.h>
#include <winbase.h>
#include <windef.h>
#include <winerror.h>
#include <wingdi.h>
#include <winreg.h>
#include <winuser.h>
