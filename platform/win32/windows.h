// Win32 stand-in: the part of the Windows API the plug-in uses, done with Linux calls.
// Paths are Linux paths ('/' separators).
#pragma once
#include <cstdint>

typedef uint32_t DWORD;
typedef uint16_t WORD;
typedef int BOOL;
typedef unsigned char BYTE;
typedef char CHAR;
typedef const char* LPCSTR;
typedef char* LPSTR;
typedef void* LPVOID;
typedef uintptr_t ULONG_PTR;
typedef struct HINSTANCE__* HINSTANCE;
typedef HINSTANCE HMODULE;  // the module's base address, as on Windows
typedef struct HRSRC__* HRSRC;
typedef void* HGLOBAL;

#ifndef TRUE
#define TRUE 1
#define FALSE 0
#endif
#define WINAPI
#define MAX_PATH 260

#define GET_MODULE_HANDLE_EX_FLAG_PIN 0x1
#define GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT 0x2
#define GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS 0x4

#define IS_INTRESOURCE(r) ((((ULONG_PTR)(r)) >> 16) == 0)
#define MAKEINTRESOURCEA(i) ((LPSTR)((ULONG_PTR)((WORD)(i))))

// Temporary folder: $TMPDIR, else "/tmp/", always with a trailing '/'. Returns the length written,
// or the size needed (terminator included) when the buffer is too small, or 0 on failure.
DWORD GetTempPathA(DWORD nBufferLength, LPSTR lpBuffer);
BOOL DeleteFileA(LPCSTR lpFileName);
// Debugger output: standard output here.
void OutputDebugStringA(LPCSTR lpOutputString);
#define OutputDebugString OutputDebugStringA

// Module of a code or data address (with GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS). Without
// GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT the module gains a reference, as on Windows.
BOOL GetModuleHandleExA(DWORD dwFlags, LPCSTR lpModuleName, HMODULE* phModule);

// Resources embedded in a loaded module (see resources/EmbeddedResource.h).
HRSRC FindResourceA(HMODULE hModule, LPCSTR lpName, LPCSTR lpType);
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo);
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo);
LPVOID LockResource(HGLOBAL hResData);

// Further parts of the API, each in its own header:
#include "sysinfoapi.h"
