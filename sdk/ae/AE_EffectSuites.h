// Effect-side suites of the After Effects interface (our stand-in), found by name and version
// through the basic suite.
#pragma once
#include "AE_Effect.h"
#include "DrawbotSuite.h"

// The name string and version number of each suite in this header are the pair given to the basic
// suite's AcquireSuite to get that suite's table.
#define kPFHandleSuite "PF Handle Suite"
#define kPFHandleSuiteVersion1 1
#define kPFHandleSuiteVersion2 2  // same table; GPU device set-up asks for this version
// Every entry but host_new_handle and host_resize_handle takes the handle itself; host_new_handle
// makes one from a byte size, and host_resize_handle takes the caller's handle variable by
// address, after the new size, rather than a copy of the handle.
struct PF_HandleSuite1 {
  PF_Handle (*host_new_handle)(A_u_long size);
  void* (*host_lock_handle)(PF_Handle pf_handle);
  void (*host_unlock_handle)(PF_Handle pf_handle);
  void (*host_dispose_handle)(PF_Handle pf_handle);
  A_u_long (*host_get_handle_size)(PF_Handle pf_handle);
  PF_Err (*host_resize_handle)(A_u_long new_sizeL, PF_Handle* handlePH);
};

#define kPFWorldSuite "PF World Suite"
#define kPFWorldSuiteVersion2 2
// PF_NewWorld writes into a PF_EffectWorld that the caller provides, with clear_pixB asking for
// cleared pixels, and PF_DisposeWorld takes that same world pointer back.
struct PF_WorldSuite2 {
  PF_Err (*PF_NewWorld)(PF_ProgPtr effect_ref, A_long widthL, A_long heightL, PF_Boolean clear_pixB,
                        PF_PixelFormat pixel_format, PF_EffectWorld* worldP);
  PF_Err (*PF_DisposeWorld)(PF_ProgPtr effect_ref, PF_EffectWorld* worldP);
  PF_Err (*PF_GetPixelFormat)(const PF_EffectWorld* worldP, PF_PixelFormat* pixel_formatP);
};

// Premiere's pixel-format codes share the low-byte-first four-character form.
typedef A_long PrPixelFormat;
#define kPFPixelFormatSuite "PF Pixel Format Suite"
#define kPFPixelFormatSuiteVersion1 1
// GetPixelFormat here reports a PrPixelFormat code, whereas PF_WorldSuite2's PF_GetPixelFormat
// reports a PF_PixelFormat for the same kind of world.
struct PF_PixelFormatSuite1 {
  PF_Err (*AddSupportedPixelFormat)(PF_ProgPtr effect_ref, PrPixelFormat pixelFormat);
  PF_Err (*ClearSupportedPixelFormats)(PF_ProgPtr effect_ref);
  PF_Err (*GetPixelFormat)(PF_EffectWorld* inWorld, PrPixelFormat* outPixelFormat);
};
typedef PF_PixelFormatSuite1 PF_PixelFormatSuite;

#define kPFGPUDeviceSuite "PF GPU Device Suite"
#define kPFGPUDeviceSuiteVersion1 1
// Written by GetDeviceInfo for one device index; the untyped pointers are handed back as they are,
// for the caller to cast.
struct PF_GPUDeviceInfo {
  PF_GPU_Framework device_framework;
  PF_Boolean compatibleB;
  void* platformPV;
  void* devicePV;
  void* contextPV;
  void* command_queuePV;
  void* offscreen_opengl_contextPV;
  void* offscreen_opengl_devicePV;
};
struct PF_GPUDeviceSuite1 {
  PF_Err (*GetDeviceCount)(PF_ProgPtr effect_ref, A_u_long* device_countP);
  PF_Err (*GetDeviceInfo)(PF_ProgPtr effect_ref, A_u_long device_index, PF_GPUDeviceInfo* device_infoP);
  // Unlike PF_NewWorld, the world comes back through a pointer to a pointer, so it is the host
  // that supplies the world. GetGPUWorldData then yields its pixel pointer, and GetGPUWorldSize
  // yields its size in device memory.
  PF_Err (*CreateGPUWorld)(PF_ProgPtr effect_ref, A_u_long device_index, A_long width, A_long height,
                           PF_RationalScale pixel_aspect_ratio, PF_Field field_type,
                           PF_PixelFormat pixel_format, PF_Boolean clear_pix,
                           PF_EffectWorld** worldPP);
  PF_Err (*DisposeGPUWorld)(PF_ProgPtr effect_ref, PF_EffectWorld* worldP);
  PF_Err (*GetGPUWorldData)(PF_ProgPtr effect_ref, PF_EffectWorld* worldP, void** pixPP);
  PF_Err (*GetGPUWorldSize)(PF_ProgPtr effect_ref, PF_EffectWorld* worldP, size_t* device_memory_sizePL);
  PF_Err (*GetGPUWorldDeviceIndex)(PF_ProgPtr effect_ref, PF_EffectWorld* worldP, A_u_long* device_indexP);
};

#define kPFEffectCustomUISuite "PF Effect Custom UI Suite"
#define kPFEffectCustomUISuiteVersion1 1
struct PF_EffectCustomUISuite1 {
  // The DRAWBOT_DrawRef written here is what the Drawbot draw suite's GetSupplier and GetSurface
  // take.
  PF_Err (*PF_GetDrawingReference)(const PF_ContextH effect_contextH, DRAWBOT_DrawRef* referenceP0);
};
