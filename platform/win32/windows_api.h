// The Windows API for the Win32 backends. Include this instead of
// <windows.h>: it leaves out what we do not use and takes back the macros
// that would rename our own members (SetPort of the component, MessageBox of
// the toolkit, ReplaceFile of the file system). Calls into the API name
// their A or W form explicitly.
#pragma once

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>

#undef SetPort
#undef MessageBox
#undef ReplaceFile
