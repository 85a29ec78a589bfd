// A small After Effects host for the render tests: the basic suite with "PF Handle Suite",
// "PF World Suite" 2, "PF Pixel Format Suite" 1 and "PF GPU Device Suite" 1, the parameter
// checkout, the pre-render checkout_layer callback and the smart-render callbacks. Every call is
// recorded. The callbacks are plain C functions, so one host is active at a time (the one
// constructed last).
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AE_EffectSuites.h"
#include "FakeBasicSuite.h"
#include "FakePixelFormats.h"
#include "LogCapture.h"

struct LayerCheckoutCall {
  PF_ParamIndex index;
  A_long id;
  A_long time;
  A_long timeStep;
  A_u_long timeScale;
  PF_RenderRequest request;
};

// Memory of the host's GPU device: host memory unless a test brings a real device.
struct DeviceMemory {
  std::function<void*(std::size_t bytes)> allocate;  // cleared memory
  std::function<void(void* memory)> release;
};

class RenderHost {
 public:
  RenderHost();
  ~RenderHost();
  RenderHost(const RenderHost&) = delete;
  RenderHost& operator=(const RenderHost&) = delete;

  // ---- Controls, by disk id (all start at their defaults)
  void SetSlider(int32_t diskId, double value);
  void SetAngle(int32_t diskId, double degrees);
  void SetPopup(int32_t diskId, int32_t value);
  void SetCheckbox(int32_t diskId, bool value);
  PF_ParamIndex failParamIndex = -1;  // host index whose checkout fails with paramError
  PF_Err paramError = PF_Err_BAD_CALLBACK_PARAM;
  std::vector<PF_ParamIndex> paramCheckouts;

  // ---- Pre-render
  PF_PreRenderInput preInput{};
  PF_PreRenderOutput preOutput{};
  PF_PreRenderCallbacks preCallbacks{};
  PF_PreRenderExtra preExtra{};
  std::map<A_long, PF_CheckoutResult> checkoutResults;  // by checkout id; others all zero
  std::vector<LayerCheckoutCall> layerCheckouts;
  void SetWholeFrameResult(A_long id, A_long width, A_long height, A_long left, A_long top);

  // ---- Smart render
  PF_SmartRenderInput renderInput{};
  PF_SmartRenderCallbacks renderCallbacks{};
  PF_SmartRenderExtra renderExtra{};
  std::map<A_long, PF_LayerDef*> layerWorlds;  // by checkout id; a missing id gives no world
  PF_LayerDef* outputWorld = nullptr;
  std::map<A_long, PF_Err> pixelCheckoutErrors;
  std::vector<A_long> pixelCheckouts;
  std::vector<A_long> pixelCheckins;
  int outputCheckouts = 0;

  // ---- Suites
  FakeBasicSuite suites;  // its `missing` names suites the host pretends not to have
  bool failNewHandle = false;
  bool failLockHandle = false;
  int liveHandles = 0;
  int handlesMade = 0;
  std::vector<A_u_long> handleSizes;
  FakePixelFormats formats;  // the world suite answers the GPU format unless a test changes it

  // ---- GPU device
  PF_GPUDeviceInfo deviceInfo{};
  DeviceMemory memory;
  int worldPaddingPixels = 0;  // extra pixels per row of the worlds the effect creates
  std::vector<PF_LayerDef*> createdWorlds;
  std::vector<PF_LayerDef*> disposedWorlds;
  std::vector<const PF_LayerDef*> worldDataQueries;
  PF_Err disposeError = PF_Err_NONE;
  std::map<const PF_LayerDef*, void*> deviceData;  // the device memory of every GPU world
  int LiveCreatedWorlds() const;

  // A host GPU world (a layer frame or the output) of the given pitch, made from `memory`.
  PF_LayerDef* NewGpuWorld(A_long width, A_long height, A_long pitchPixels);

  PF_InData in_data{};
  PF_OutData out_data{};

 private:
  PF_ParamDef& ParamOf(int32_t diskId);

  std::vector<PF_ParamDef> params_;
  std::vector<PF_LayerDef*> ownedWorlds_;
  PF_UtilCallbacks utils_{};
};

