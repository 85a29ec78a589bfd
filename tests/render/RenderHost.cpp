/*
 * Provides a fake After Effects host whose callbacks are plain functions that reach the current
 * RenderHost through one global pointer, which each constructor overwrites. Each callback records
 * its arguments in the host's public vectors and maps, then answers from maps and failure switches
 * that a test set beforehand. The constructor wires the basic suite, the parameter checkout, the
 * pre-render and smart-render callbacks, and a table of default control values. GPU worlds are
 * host allocations made through `memory` and kept until the host is destroyed, whether or not the
 * effect disposes them. A host must be alive whenever the effect calls back, because `Host()`
 * dereferences the global without checking it.
 */
#include "RenderHost.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <random>
#include <sstream>
#include <variant>

#include "LogsController.h"
#include "core/Quorvex_Parameters.h"

namespace {

// Set by each constructor and cleared by the destructor of that same host. Callbacks made while it
// is null dereference null in `Host()`.
RenderHost* activeHost = nullptr;
RenderHost& Host() { return *activeHost; }

// ---- Suites

PF_Handle NewHandle(A_u_long size) {
  // The size is recorded even when creation is made to fail. The block is cleared and at least one
  // byte long, so a zero-size request still gets a distinct non-null pointer. `liveHandles` falls
  // back to 0 only when every handle is disposed.
  RenderHost& host = Host();
  host.handleSizes.push_back(size);
  if (host.failNewHandle) return nullptr;
  auto* handle = new void*(std::calloc(1, std::max<A_u_long>(size, 1)));
  ++host.liveHandles;
  ++host.handlesMade;
  return handle;
}
// Returns the stored block, or null when `failLockHandle` is set, without changing any count.
void* LockHandle(PF_Handle handle) { return Host().failLockHandle ? nullptr : *handle; }
void UnlockHandle(PF_Handle) {}
// Frees the block and then the pointer cell that `NewHandle` made.
void DisposeHandle(PF_Handle handle) {
  std::free(*handle);
  delete handle;
  --Host().liveHandles;
}

PF_Err GetDeviceInfo(PF_ProgPtr, A_u_long, PF_GPUDeviceInfo* info) {
  *info = Host().deviceInfo;
  return PF_Err_NONE;
}
PF_Err CreateGPUWorld(PF_ProgPtr, A_u_long, A_long width, A_long height, PF_RationalScale, PF_Field, PF_PixelFormat,
                      PF_Boolean, PF_EffectWorld** world) {
  // The pitch is the width plus `worldPaddingPixels`, so an effect that assumes tight rows reads
  // the wrong pixels. The world stays owned by the host and is freed in the destructor.
  RenderHost& host = Host();
  *world = host.NewGpuWorld(width, height, width + host.worldPaddingPixels);
  host.createdWorlds.push_back(*world);
  return PF_Err_NONE;
}
// Only records the call. Memory is not released here, so the world's data stays valid until the
// host is destroyed.
PF_Err DisposeGPUWorld(PF_ProgPtr, PF_EffectWorld* world) {
  Host().disposedWorlds.push_back(world);
  return Host().disposeError;
}
// Worlds not made by `NewGpuWorld` answer `PF_Err_BAD_CALLBACK_PARAM`. The order of queries is
// kept, and `PassFrames` in the smart-render tests reads the pass order from it.
PF_Err GetGPUWorldData(PF_ProgPtr, PF_EffectWorld* world, void** data) {
  RenderHost& host = Host();
  host.worldDataQueries.push_back(world);
  const auto found = host.deviceData.find(world);
  if (found == host.deviceData.end()) return PF_Err_BAD_CALLBACK_PARAM;
  *data = found->second;
  return PF_Err_NONE;
}

void OfferSuites(FakeBasicSuite& suites) {
  // Static, so the tables outlive any single host. The same handle table answers both versions 1
  // and 2 of the handle suite.
  static const PF_HandleSuite1 handles{NewHandle, LockHandle, UnlockHandle, DisposeHandle, nullptr, nullptr};
  static const PF_GPUDeviceSuite1 devices{nullptr, GetDeviceInfo, CreateGPUWorld, DisposeGPUWorld, GetGPUWorldData,
                                          nullptr, nullptr};
  suites.Offer(kPFHandleSuite, 1, &handles);
  suites.Offer(kPFHandleSuite, 2, &handles);
  suites.Offer(kPFGPUDeviceSuite, kPFGPUDeviceSuiteVersion1, &devices);
}

// ---- Parameters and checkouts

PF_Err CheckoutParam(PF_ProgPtr, PF_ParamIndex index, A_long, A_long, A_u_long, PF_ParamDef*) {
  RenderHost& host = Host();
  // Recorded before the failure check, so a failing read still appears in `paramCheckouts`.
  host.paramCheckouts.push_back(index);
  if (index == host.failParamIndex) return host.paramError;
  return PF_Err_NONE;
}
PF_Err CheckinParam(PF_ProgPtr, PF_ParamDef*) { return PF_Err_NONE; }

PF_Err CheckoutLayer(PF_ProgPtr, PF_ParamIndex index, A_long id, const PF_RenderRequest* request, A_long time,
                     A_long step, A_u_long scale, PF_CheckoutResult* result) {
  RenderHost& host = Host();
  // The request is copied, so a test can inspect it after the effect's own request is gone. An id
  // without an entry in `checkoutResults` gets an all-zero result.
  host.layerCheckouts.push_back({index, id, time, step, scale, *request});
  const auto found = host.checkoutResults.find(id);
  *result = found == host.checkoutResults.end() ? PF_CheckoutResult{} : found->second;
  return PF_Err_NONE;
}

PF_Err CheckoutLayerPixels(PF_ProgPtr, A_long id, PF_EffectWorld** pixels) {
  RenderHost& host = Host();
  host.pixelCheckouts.push_back(id);
  // Errors are checked before the world lookup, so a failing id leaves `*pixels` unset. An id
  // without a world succeeds and yields null.
  if (const auto failure = host.pixelCheckoutErrors.find(id); failure != host.pixelCheckoutErrors.end()) {
    return failure->second;
  }
  const auto found = host.layerWorlds.find(id);
  *pixels = found == host.layerWorlds.end() ? nullptr : found->second;
  return PF_Err_NONE;
}
PF_Err CheckinLayerPixels(PF_ProgPtr, A_long id) {
  Host().pixelCheckins.push_back(id);
  return PF_Err_NONE;
}
PF_Err CheckoutOutput(PF_ProgPtr, PF_EffectWorld** output) {
  // Counts calls and hands out `outputWorld`, which may be null.
  ++Host().outputCheckouts;
  *output = Host().outputWorld;
  return PF_Err_NONE;
}

// Lines written outside a test's own capture go to a file of the run rather than nowhere.
class RunLog final : public ::testing::Environment {
 public:
  // Holds one capture for the whole run, so lines logged outside a test's own `LogCapture` still
  // have somewhere to go.
  void SetUp() override { log_ = std::make_unique<LogCapture>(); }
  void TearDown() override { log_.reset(); }

 private:
  std::unique_ptr<LogCapture> log_;
};
// Registered during static initialisation. GoogleTest owns the environment from then on.
[[maybe_unused]] const ::testing::Environment* const kRunLog = ::testing::AddGlobalTestEnvironment(new RunLog);

}  // namespace

RenderHost::RenderHost() {
  // The newest host takes over every callback.
  activeHost = this;
  OfferSuites(suites);
  formats.OfferTo(suites);
  formats.worldFormat = PF_PixelFormat_GPU_BGRA128;
  utils_.ansi.strcpy = [](A_char* dest, const A_char* src) { return std::strcpy(dest, src); };
  in_data.pica_basicP = suites.Basic();
  in_data.utils = &utils_;
  in_data.appl_id = PF_APPL_ID_AE;
  in_data.inter.checkout_param = CheckoutParam;
  in_data.inter.checkin_param = CheckinParam;
  in_data.current_time = 100;
  in_data.time_step = 1;
  in_data.time_scale = 25;
  in_data.width = 64;
  in_data.height = 32;
  in_data.downsample_x = in_data.downsample_y = {1, 1};

  // One definition per row of `parameters`, indexed like the host index. Each kind stores its
  // default in its own union member, and angles are stored as 16.16 fixed point (90° becomes
  // 90·65536).
  params_.resize(parameters.size());
  for (std::size_t index = 0; index < parameters.size(); ++index) {
    const param::UserParam& row = parameters[index];
    PF_ParamDef& def = params_[index];
    if (row.kind == param::FLOAT_SLIDER) def.u.fs_d.value = std::get<float>(row.defaultValue);
    if (row.kind == param::ANGLE) def.u.ad.value = static_cast<PF_Fixed>(std::get<float>(row.defaultValue) * 65536);
    if (row.kind == param::POPUP) def.u.pd.value = std::get<int32_t>(row.defaultValue);
    if (row.kind == param::CHECKBOX) def.u.bd.value = std::get<bool>(row.defaultValue) ? 1 : 0;
  }
  // The getters read what the checkout wrote: serve the stored record.
  in_data.inter.checkout_param = [](PF_ProgPtr ref, PF_ParamIndex index, A_long t, A_long s, A_u_long sc,
                                    PF_ParamDef* param) {
    // A captureless lambda, so it converts to the plain function pointer and replaces the earlier
    // assignment. The stored record is copied only on success, so a failing read leaves `*param`
    // as the effect passed it.
    const PF_Err err = CheckoutParam(ref, index, t, s, sc, param);
    if (!err) *param = Host().params_[static_cast<std::size_t>(index)];
    return err;
  };

  // Every layer request in the pre-render tests is expected to carry this field and mask.
  preInput.output_request.field = 2;
  preInput.output_request.channel_mask = 0xF;
  preCallbacks.checkout_layer = CheckoutLayer;
  preExtra = {&preInput, &preOutput, &preCallbacks};

  renderCallbacks = {CheckoutLayerPixels, CheckinLayerPixels, CheckoutOutput};
  renderExtra = {&renderInput, &renderCallbacks};
  renderInput.what_gpu = PF_GPU_Framework_OPENCL;

  memory.allocate = [](std::size_t bytes) { return std::calloc(1, bytes); };
  memory.release = [](void* data) { std::free(data); };
}

RenderHost::~RenderHost() {
  // Releases the data of every world `NewGpuWorld` made, whether or not the effect disposed it.
  for (PF_LayerDef* world : ownedWorlds_) {
    memory.release(deviceData[world]);
    delete world;
  }
  // A host destroyed after a newer one was built leaves the newer one active.
  if (activeHost == this) activeHost = nullptr;
}

PF_ParamDef& RenderHost::ParamOf(int32_t diskId) {
  // Disk ids are mapped to host indices first. An id with no row would index outside `params_`.
  return params_[static_cast<std::size_t>(param::getID(diskId, parameters))];
}
void RenderHost::SetSlider(int32_t diskId, double value) { ParamOf(diskId).u.fs_d.value = value; }
void RenderHost::SetAngle(int32_t diskId, double degrees) {
  ParamOf(diskId).u.ad.value = static_cast<PF_Fixed>(degrees * 65536.0);
}
void RenderHost::SetPopup(int32_t diskId, int32_t value) { ParamOf(diskId).u.pd.value = value; }
void RenderHost::SetCheckbox(int32_t diskId, bool value) { ParamOf(diskId).u.bd.value = value ? 1 : 0; }

// The rectangle runs from (left, top) to (left+width, top+height), and the maximum is made equal
// to the result.
void RenderHost::SetWholeFrameResult(A_long id, A_long width, A_long height, A_long left, A_long top) {
  PF_CheckoutResult result{};
  result.result_rect = {left, top, left + width, top + height};
  result.max_result_rect = result.result_rect;
  checkoutResults[id] = result;
}

PF_LayerDef* RenderHost::NewGpuWorld(A_long width, A_long height, A_long pitchPixels) {
  auto* world = new PF_LayerDef{};
  world->width = width;
  world->height = height;
  // 16 bytes per pixel. For example, an 8×4 world with pitch 8 has 128 row bytes and 512 bytes of
  // data.
  world->rowbytes = pitchPixels * 16;
  world->pix_aspect_ratio = {1, 1};
  deviceData[world] = memory.allocate(static_cast<std::size_t>(world->rowbytes) * static_cast<std::size_t>(height));
  ownedWorlds_.push_back(world);
  return world;
}

int RenderHost::LiveCreatedWorlds() const {
  int live = 0;
  for (const PF_LayerDef* world : createdWorlds) {
    // Counts created worlds that never appear in `disposedWorlds`. Disposing a world the effect
    // did not create subtracts nothing.
    live += std::count(disposedWorlds.begin(), disposedWorlds.end(), world) == 0 ? 1 : 0;
  }
  return live;
}

