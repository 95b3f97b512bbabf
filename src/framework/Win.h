#pragma once
// The one way Win32 files of this project include the Windows headers.
// <windows.h> defines GetMessage as GetMessageA, which would rename
// KVCustomMessages::GetMessage in every file that sees the macro; we drop the
// macro here and call ::GetMessageA explicitly where the system call is meant.
#include <winsock2.h>
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>
#ifdef GetMessage
#undef GetMessage
#endif
