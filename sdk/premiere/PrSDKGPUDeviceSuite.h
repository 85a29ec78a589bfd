// "MediaCore GPU Device Suite": the device a GPU filter runs on and the frames it creates there.
#pragma once
#include <cstdint>

#include "PrSDKTypes.h"

// A distinct type (not a plain int) so that overloads on it differ from the effect interface's code.
enum PrGPUDeviceFramework : int32_t {
  PrGPUDeviceFramework_CUDA = 0,
  PrGPUDeviceFramework_OpenCL = 1,
  PrGPUDeviceFramework_Metal = 2,
};

#define kPrSDKGPUDeviceSuite "MediaCore GPU Device Suite"
#define kPrSDKGPUDeviceSuiteVersion 2

// Handles are the framework's own objects (cl_device_id, MTL::Device*, ...), opaque to the host.
struct PrGPUDeviceInfo {
  csSDK_uint32 outVersion;
  PrGPUDeviceFramework outDeviceFramework;
  void* outMeetsMinimumRequirementsForAcceleration;
  void* outPlatformHandle;
  void* outDeviceHandle;
  void* outContextHandle;
  void* outCommandQueueHandle;
};

struct PrSDKGPUDeviceSuite {
  prSuiteError (*GetDeviceCount)(csSDK_uint32* outDeviceCount);
  prSuiteError (*GetDeviceInfo)(csSDK_uint32 inSuiteVersion, csSDK_uint32 inDeviceIndex,
                                PrGPUDeviceInfo* outDeviceInfo);
  // A frame in device memory; the caller owns it and disposes it through the PPix suite.
  prSuiteError (*CreateGPUPPix)(csSDK_uint32 inDeviceIndex, PrPixelFormat inPixelFormat, csSDK_int32 inWidth,
                                csSDK_int32 inHeight, csSDK_uint32 inPARNumerator, csSDK_uint32 inPARDenominator,
                                prFieldType inFieldType, PPixHand* outPPixHand);
  prSuiteError (*GetGPUPPixData)(PPixHand inPPixHand, void** outData);
  prSuiteError (*GetGPUPPixDeviceIndex)(PPixHand inPPixHand, csSDK_uint32* outDeviceIndex);
};
