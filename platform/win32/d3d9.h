// Direct3D 9, as far as Quorvex uses it (our stand-in): the identifier of the default adapter.
// Adapter 0 is the machine's first OpenCL device; a machine without one has no adapter.
#pragma once
#include <cstdint>

#include "windows.h"

typedef int32_t HRESULT;
typedef unsigned int UINT;
typedef uint32_t ULONG;

struct LARGE_INTEGER {
  int64_t QuadPart;
};
struct GUID {
  DWORD Data1;
  WORD Data2;
  WORD Data3;
  BYTE Data4[8];
};

#ifndef SUCCEEDED
#define SUCCEEDED(hr) (((HRESULT)(hr)) >= 0)
#define FAILED(hr) (((HRESULT)(hr)) < 0)
#endif

#define D3D_SDK_VERSION 32
#define D3DADAPTER_DEFAULT 0
#define D3D_OK ((HRESULT)0)
#define D3DERR_INVALIDCALL ((HRESULT)0x8876086CU)
#define MAX_DEVICE_IDENTIFIER_STRING 512

typedef struct _D3DADAPTER_IDENTIFIER9 {
  char Driver[MAX_DEVICE_IDENTIFIER_STRING];
  char Description[MAX_DEVICE_IDENTIFIER_STRING];
  char DeviceName[32];
  LARGE_INTEGER DriverVersion;
  DWORD VendorId;
  DWORD DeviceId;
  DWORD SubSysId;
  DWORD Revision;
  GUID DeviceIdentifier;
  DWORD WHQLLevel;
} D3DADAPTER_IDENTIFIER9;

// The Direct3D object; its owner gives it back with Release.
struct IDirect3D9 {
  virtual HRESULT GetAdapterIdentifier(UINT Adapter, DWORD Flags, D3DADAPTER_IDENTIFIER9* pIdentifier) = 0;
  virtual ULONG Release() = 0;

 protected:
  ~IDirect3D9() = default;
};
typedef IDirect3D9* LPDIRECT3D9;

// Null when the SDK version is not D3D_SDK_VERSION.
IDirect3D9* Direct3DCreate9(UINT SDKVersion);
