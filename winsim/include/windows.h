// The Win32 subset product code is written against, for the Linux build.
#pragma once

#include <windef.h>
#include <winerror.h>
#include <winbase.h>
#include <winuser.h>
