/*
 * Serves the layer and output checkouts of one smart render on the thread that runs it. Callbacks
 * carry only an effect reference, so SmartRenderSessionScope publishes the session in a
 * thread-local pointer, and each free callback reaches its member through InSession. Pre-render's
 * CheckoutLayer records which clip frame each checkout id covers. CheckoutLayerPixels loads that
 * frame into a CPU or GPU world on first use, and CheckoutOutput makes the output world.
 * TakeOutput reads the result back, and the destructor releases whatever is still checked out.
 */
#include "host/ae/SmartRenderSession.h"

#include <algorithm>
#include <chrono>
#include <new>

#include "host/ae/WorldConversion.h"
#include "host/gpu/GpuFrames.h"

namespace qvx::host {

namespace {
thread_local SmartRenderSession* tSession = nullptr;

// No overlap gives the all-zero rect. {0,0,100,50} and {80,40,200,90} give {80,40,100,50}, while
// {0,0,10,10} and {20,0,30,10} give {0,0,0,0}.
PF_LRect Intersection(const PF_LRect& a, const PF_LRect& b) {
  PF_LRect cut{std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right), std::min(a.bottom, b.bottom)};
  if (cut.left >= cut.right || cut.top >= cut.bottom) return {};
  return cut;
}

PF_LRect AsLRect(const PixelRect& rect) { return {rect.left, rect.top, rect.right, rect.bottom}; }

// On the GPU the space is the comp: its size, the output rect and the layer's placed rect. In
// software it is the clip's own pixels, with both rects at the origin and the layer's top-left
// kept last. A layer at {10,20,110,70} gives {0,0,100,50} twice and {10,20}.
EffectSpace SpaceOf(const LayerSource& source, bool onGpu) {
  const PF_LRect layer = AsLRect(source.LayerRect());
  if (onGpu) return {source.CompWidth(), source.CompHeight(), AsLRect(source.OutputRect()), layer, {0, 0}};
  const PF_LRect own{0, 0, layer.right - layer.left, layer.bottom - layer.top};
  return {source.Clip().Width(), source.Clip().Height(), own, own, {layer.left, layer.top}};
}
}  // namespace

SmartRenderSession::SmartRenderSession(HostState& host, LayerSource& source, const SmartRenderSettings& settings,
                                       SmartRenderCounts& counts, GpuFrameCache* frames)
    : host_(host), source_(source), settings_(settings), counts_(counts), frames_(frames),
      space_(SpaceOf(source, settings.gpuDevice.has_value())) {}

// Pixel worlds still checked out are counted in leftCheckedOut before they are released.
SmartRenderSession::~SmartRenderSession() {
  for (auto& [id, checkout] : checkouts_) {
    if (!checkout.pixels) continue;
    ++counts_.leftCheckedOut;
    ReleaseWorld(*checkout.pixels);
  }
  if (output_) ReleaseWorld(*output_);
}

// A session with a GPU device makes worlds on that device and throws GpuError for an unknown
// index. Otherwise it makes a CPU world at the session's depth, which starts zeroed regardless of
// clear.
SmartRenderSession::World SmartRenderSession::MakeWorld(A_long width, A_long height, bool clear) {
  World world;
  if (settings_.gpuDevice) {
    GpuDevice* device = host_.gpuDevices.Device(*settings_.gpuDevice);
    if (!device) throw GpuError("the host offers no GPU device " + std::to_string(*settings_.gpuDevice));
    world.gpu = host_.gpuWorlds.Create(*device, *settings_.gpuDevice, width, height, {1, 1}, clear);
  } else {
    world.cpu = std::make_unique<PixelWorld>(host_.worlds, width, height, settings_.cpuDepth);
  }
  return world;
}

SmartRenderSession::World SmartRenderSession::FrameWorld(int frame) {
  const auto load = [&] {
    const auto started = std::chrono::steady_clock::now();
    // On the GPU the uploaded world is what is kept; in software each checkout converts again.
    const std::shared_ptr<const RgbaImage> image = frames_ ? source_.TakeFrame(frame) : source_.Frame(frame);
    World world = MakeWorld(image->width, image->height, false);
    try {
      FillWorld(world, *image);
    } catch (...) {
      ReleaseWorld(world);
      throw;
    }
    counts_.checkoutNanoseconds += (std::chrono::steady_clock::now() - started).count();
    ++counts_.framesLoaded;
    return world;
  };
  // Without a frame cache or without a GPU, every call loads and converts the frame afresh.
  if (!frames_ || !settings_.gpuDevice) return load();
  World shared;
  // Through the cache, frames are shared GPU worlds. The deleter disposes of each one through the
  // host once the last reference drops, so the host must outlive every cached frame.
  shared.sharedGpu = frames_->Get<PF_EffectWorld>(frame, [&] {
    HostState& host = host_;
    return std::shared_ptr<PF_EffectWorld>(load().gpu, [&host](PF_EffectWorld* gone) { host.gpuWorlds.Dispose(gone); });
  });
  return shared;
}

// Only owned GPU worlds are disposed of here. Resetting the World destroys an owned CPU world and
// drops any reference to a shared cached one.
void SmartRenderSession::ReleaseWorld(World& world) {
  if (world.gpu) host_.gpuWorlds.Dispose(world.gpu);
  world = World{};
}

void SmartRenderSession::FillWorld(World& world, const RgbaImage& image) {
  if (world.gpu) {
    UploadImage(*host_.gpuWorlds.Find(world.gpu), image);
  } else {
    CopyImageToWorld(image, *world.cpu);
  }
}

// Frames of checkouts that lie inside the clip, each listed once however many ids share it.
std::set<int> SmartRenderSession::WindowFrames() const {
  std::set<int> frames;
  for (const auto& [id, checkout] : checkouts_) {
    if (checkout.frame) frames.insert(*checkout.frame);
  }
  return frames;
}

// No output world means the plug-in never checked one out. The world is released after reading, so
// a second call returns nothing.
std::optional<RgbaImage> SmartRenderSession::TakeOutput() {
  if (!output_) return std::nullopt;
  RgbaImage image = output_->gpu ? DownloadImage(*host_.gpuWorlds.Find(output_->gpu)) : CopyWorldToImage(*output_->cpu);
  ReleaseWorld(*output_);
  output_.reset();
  return image;
}

PF_Err SmartRenderSession::CheckoutLayer(PF_ParamIndex index, A_long id, const PF_RenderRequest* request,
                                         A_long time, A_u_long timeScale, PF_CheckoutResult* result) {
  if (const auto fault = host_.faults.OnCall(HostCall::CheckoutLayer, id)) return fault->code;
  if (!request || !result || index != 0) return PF_Err_BAD_CALLBACK_PARAM;
  ++counts_.layerCheckouts;
  *result = PF_CheckoutResult{};
  // There is no frame when the time lies outside the clip, and then nothing is covered.
  const std::optional<int> frame = source_.FrameAt(time, timeScale);
  const PF_LRect layer = space_.layer;
  // The request is in the layer's own coordinates; what it covers goes back in the effect's space,
  // where the layer sits. Outside the clip the layer shows nothing, though it could (its maximum
  // rectangle).
  const PF_LRect own{0, 0, layer.right - layer.left, layer.bottom - layer.top};
  const PF_LRect covered = frame ? Intersection(own, request->rect) : PF_LRect{};
  result->result_rect = covered;
  // Layer {10,20,110,70} with request {50,0,200,30}: own {0,0,100,50}, covered {50,0,100,30},
  // result {60,20,110,50}. An empty cover stays all zero rather than being shifted.
  if (covered.left < covered.right) {
    result->result_rect = {covered.left + layer.left, covered.top + layer.top, covered.right + layer.left,
                           covered.bottom + layer.top};
  }
  result->max_result_rect = layer;
  result->par = {1, 1};
  result->ref_width = layer.right - layer.left;
  result->ref_height = layer.bottom - layer.top;
  // Checking out an id again drops any pixels it still holds and restarts it with the new frame.
  LayerCheckout& checkout = checkouts_[id];
  if (checkout.pixels) ReleaseWorld(*checkout.pixels);
  checkout = LayerCheckout{frame, std::nullopt};
  return PF_Err_NONE;
}

PF_Err SmartRenderSession::CheckoutLayerPixels(A_long id, PF_EffectWorld** pixels) {
  if (!pixels) return PF_Err_BAD_CALLBACK_PARAM;
  *pixels = nullptr;
  const auto fault = host_.faults.OnCall(HostCall::CheckoutLayerPixels, id);
  // A fault marked nothing is not an error: the call succeeds with no pixels and is counted as a
  // frame outside the clip.
  if (fault && !fault->nothing) return fault->code;
  const auto found = checkouts_.find(id);
  if (found == checkouts_.end()) return PF_Err_BAD_CALLBACK_PARAM;  // not checked out at pre-render
  LayerCheckout& checkout = found->second;
  ++counts_.pixelCheckouts;
  if (fault || !checkout.frame) {
    ++counts_.framesOutsideClip;
    return PF_Err_NONE;
  }
  // The world is loaded once per checkout, and later calls until check-in return the same one.
  if (!checkout.pixels) checkout.pixels = FrameWorld(*checkout.frame);
  *pixels = checkout.pixels->Get();
  return PF_Err_NONE;
}

PF_Err SmartRenderSession::CheckinLayerPixels(A_long id) {
  if (const auto fault = host_.faults.OnCall(HostCall::CheckinLayerPixels, id)) return fault->code;
  const auto found = checkouts_.find(id);
  if (found == checkouts_.end()) return PF_Err_BAD_CALLBACK_PARAM;
  if (found->second.pixels) ReleaseWorld(*found->second.pixels);
  // The entry stays, so the same id can check its pixels out again without another pre-render
  // checkout.
  found->second.pixels.reset();
  return PF_Err_NONE;
}

PF_Err SmartRenderSession::CheckoutOutput(PF_EffectWorld** output) {
  if (!output) return PF_Err_BAD_CALLBACK_PARAM;
  *output = nullptr;
  const auto fault = host_.faults.OnCall(HostCall::CheckoutOutput);
  if (fault && !fault->nothing) return fault->code;
  if (fault) return PF_Err_NONE;
  if (!output_) {
    // Made cleared on first use, sized from outputRect_; later calls return the same world.
    output_ = MakeWorld(outputRect_.right - outputRect_.left, outputRect_.bottom - outputRect_.top, true);
  }
  *output = output_->Get();
  return PF_Err_NONE;
}

SmartRenderSessionScope::SmartRenderSessionScope(SmartRenderSession& session) : previous_(tSession) {
  tSession = &session;
}
SmartRenderSessionScope::~SmartRenderSessionScope() { tSession = previous_; }

namespace {
// Every callback answers for the session of its thread; the host's own failures (a frame that
// cannot be read, a GPU allocation) become error codes with the reason noted for the report.
template <typename Body>
PF_Err InSession(PF_ProgPtr effectRef, PF_Err failure, Body body) {
  // With no session on this thread, or a reference to another host, the call fails before the body
  // runs.
  if (!tSession || effectRef != tSession->Host().EffectRef()) return PF_Err_BAD_CALLBACK_PARAM;
  try {
    return body(*tSession);
  } catch (const GpuError& error) {
    NoteHostFailure(error.what());
    return PF_Err_OUT_OF_MEMORY;
  } catch (const std::bad_alloc&) {
    NoteHostFailure(kHostOutOfMemory);
    return PF_Err_OUT_OF_MEMORY;
  } catch (const std::exception& error) {
    NoteHostFailure(error.what());
    return failure;
  }
}

PF_Err CheckoutLayer(PF_ProgPtr effectRef, PF_ParamIndex index, A_long id, const PF_RenderRequest* request,
                     A_long time, A_long, A_u_long timeScale, PF_CheckoutResult* result) {
  return InSession(effectRef, PF_Err_INTERNAL_STRUCT_DAMAGED, [&](SmartRenderSession& session) {
    return session.CheckoutLayer(index, id, request, time, timeScale, result);
  });
}

PF_Err CheckoutLayerPixels(PF_ProgPtr effectRef, A_long id, PF_EffectWorld** pixels) {
  return InSession(effectRef, PF_Err_INTERNAL_STRUCT_DAMAGED,
                   [&](SmartRenderSession& session) { return session.CheckoutLayerPixels(id, pixels); });
}

PF_Err CheckinLayerPixels(PF_ProgPtr effectRef, A_long id) {
  return InSession(effectRef, PF_Err_INTERNAL_STRUCT_DAMAGED,
                   [&](SmartRenderSession& session) { return session.CheckinLayerPixels(id); });
}

PF_Err CheckoutOutput(PF_ProgPtr effectRef, PF_EffectWorld** output) {
  return InSession(effectRef, PF_Err_INTERNAL_STRUCT_DAMAGED,
                   [&](SmartRenderSession& session) { return session.CheckoutOutput(output); });
}
}  // namespace

PF_PreRenderCallbacks PreRenderCallbacks() { return {CheckoutLayer}; }
PF_SmartRenderCallbacks SmartRenderCallbacks() { return {CheckoutLayerPixels, CheckinLayerPixels, CheckoutOutput}; }

}  // namespace qvx::host
