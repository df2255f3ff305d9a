// The Win32 subset product code is written against, for the Linux build.
#pragma once

#include <winbase.h>
#include <commapi.h>
#include <fileapi.h>
#include <windef.h>
#include <winerror.h>
#include <winreg.h>
#include <winuser.h>
#include <wingdi.h>
