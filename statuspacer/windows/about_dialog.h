// The About box, shown modally over its owner.
#pragma once

#include <windows.h>

namespace statuspacer {

void showAboutBox(HINSTANCE instance, HWND owner);

} // namespace statuspacer
