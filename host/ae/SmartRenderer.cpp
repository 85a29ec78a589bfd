/*
 * Renders one output frame by smart rendering. RenderFrame builds a SmartRenderSession and a
 * FrameCall, makes the session current on the thread, and sends the pre-render command. It then
 * sends the GPU or software render command and reads the output world back, placed in the
 * composition. A PreRenderData guard hands the effect's pre-render data back on every return. The
 * constructor caps the spare GPU buffers by thread count and the destructor empties them. Time
 * inside the effect adds up across frames in an atomic counter.
 */
#include "host/ae/SmartRenderer.h"

#include <algorithm>
#include <new>

#include "host/ae/ErrorNames.h"
#include "host/ae/SmartRenderSession.h"

namespace qvx::host {

namespace {
using Clock = std::chrono::steady_clock;

constexpr A_long kChannelMaskArgb = 0xF;
// GPU worlds are always sent as 32 bits per channel, whatever cpuDepth says; cpuDepth sets the bit
// depth only when no device is named.
constexpr A_short kGpuBitDepth = 32;

// The effect's pre-render data goes back through its own disposal function, on every path.
class PreRenderData {
 public:
  // The guard must be built before PF_Cmd_SMART_PRE_RENDER is sent, so that every return after it,
  // early or not, disposes the data.
  PreRenderData(const PF_PreRenderOutput& output, SmartRenderCounts& counts) : output_(output), counts_(counts) {}
  ~PreRenderData() {
    // Nothing is disposed unless the effect set both the data and its disposal function; only real
    // disposals are counted.
    if (!output_.pre_render_data || !output_.delete_pre_render_data_func) return;
    output_.delete_pre_render_data_func(output_.pre_render_data);
    ++counts_.preRenderDataDisposed;
  }
  PreRenderData(const PreRenderData&) = delete;
  PreRenderData& operator=(const PreRenderData&) = delete;

 private:
  // A reference, not a copy: the effect fills pre_render_data in after the guard is made, and a
  // copy would still hold nothing.
  const PF_PreRenderOutput& output_;
  SmartRenderCounts& counts_;
};

// Intersection of two rectangles. For example, {0,0,100,100} cut by {50,20,80,200} gives
// {50,20,80,100}. Rectangles that only touch or miss each other give an all-zero rectangle,
// because the test uses >=.
PF_LRect Clipped(const PF_LRect& rect, const PF_LRect& bounds) {
  PF_LRect cut{std::max(rect.left, bounds.left), std::max(rect.top, bounds.top), std::min(rect.right, bounds.right),
               std::min(rect.bottom, bounds.bottom)};
  if (cut.left >= cut.right || cut.top >= cut.bottom) return {};
  return cut;
}

// What both smart-render commands of one frame are sent with.
struct FrameCall {
  CommandContext context;
  PF_RenderRequest request;
  A_short bitDepth;
  void* gpuData;
  PF_GPU_Framework framework;
  A_u_long deviceIndex;
  std::vector<PF_ParamDef> records;
  // Filled only once records is complete; the pointers hold only while records is not resized.
  std::vector<PF_ParamDef*> params;  // into records
};

FrameCall MakeFrameCall(const HostState& state, const LayerSource& source, const EffectSpace& space,
                        const SmartRenderSettings& settings, int index) {
  // The frame's time is index × timeStep in units of timeScale. For example, frame 3 at timeStep
  // 1001 and timeScale 30000 gives time 3003 and duration 1001.
  const FrameRate rate = source.Clip().Rate();
  const A_u_long deviceIndex = settings.gpuDevice.value_or(0);
  // device is null when no GPU is named or the lookup finds none, and the framework is then
  // PF_GPU_Framework_NONE. deviceIndex falls back to 0 but goes with null GPU data.
  const GpuDevice* device = settings.gpuDevice ? state.gpuDevices.Device(deviceIndex) : nullptr;
  // The same 1/N scale goes on both axes, with N being the source's downsample factor.
  const PF_RationalScale downsample{1, static_cast<A_u_long>(source.DownsampleFactor())};
  FrameCall call{
      {{index * rate.timeStep, rate.timeStep, static_cast<A_u_long>(rate.timeScale)},
       space.width,
       space.height,
       downsample,
       downsample},
      {space.bounds, 0, kChannelMaskArgb, 0, {}, {}},
      settings.gpuDevice ? kGpuBitDepth : static_cast<A_short>(BitsOf(settings.cpuDepth)),
      settings.gpuDevice ? state.gpuDevices.GpuData(deviceIndex) : nullptr,
      device ? device->Framework() : PF_GPU_Framework_NONE,
      deviceIndex,
      state.parameters.Snapshot(),
      {}};
  for (PF_ParamDef& record : call.records) call.params.push_back(&record);
  return call;
}

}  // namespace

SmartRenderer::SmartRenderer(EffectHost& host, const FrameClip& clip, SmartRenderSettings settings, RenderPlan plan)
    : host_(host), settings_(settings), pipeline_(clip, settings.placement, plan, settings.gpuDevice.has_value()) {
  if (settings_.gpuDevice) {
    // Spare GPU buffers are capped at kSpareGpuBuffersPerThread × the plan's thread count.
    host.State().gpuWorlds.Spares().KeepAtMost(kSpareGpuBuffersPerThread * static_cast<size_t>(pipeline_.Plan().threads));
  }
}

SmartRenderer::~SmartRenderer() {
  // Drops every spare GPU buffer once this renderer is gone.
  if (settings_.gpuDevice) host_.State().gpuWorlds.Spares().KeepAtMost(0);
}

std::string SmartRenderer::DeviceName() const {
  if (!settings_.gpuDevice) return "software smart render (CPU, " + std::to_string(BitsOf(settings_.cpuDepth)) + "-bit ARGB)";
  const GpuDevice* device = host_.State().gpuDevices.Device(*settings_.gpuDevice);
  return device ? device->Name() : "no GPU device";
}

std::chrono::steady_clock::duration SmartRenderer::EffectTime() const {
  return Clock::duration(effectNanoseconds_.load());
}

// The clip argument is unused; frames come from the pipeline's own LayerSource.
PF_Err SmartRenderer::RenderFrame(const FrameClip&, int index, RgbaImage& result, FrameFailure* failure) {
  HostState& state = host_.State();
  LayerSource& source = pipeline_.Source();
  // Locals are destroyed in reverse order. preRenderData is disposed first, then the scope stops
  // the session being current, and the session is destroyed last, returning whatever the effect
  // left checked out.
  SmartRenderSession session(state, source, settings_, counts_, pipeline_.DeviceFrames());
  FrameCall call = MakeFrameCall(state, source, session.Space(), settings_, index);
  SmartRenderSessionScope current(session);
  const auto fail = [&](PF_Cmd cmd, PF_Err err) {
    // The message is whatever failure the host recorded, or empty if none.
    if (failure) *failure = FrameFailure{cmd, TakeHostFailure().value_or(""), {}};
    return err;
  };

  const FramePipeline::OutputFrame inFlight(pipeline_, index);

  // Timing starts before pre-render and stops after the device's Finish, so it covers both
  // commands and the GPU's wait.
  const auto started = Clock::now();
  PF_PreRenderInput preInput{call.request, call.bitDepth, call.gpuData, call.framework, call.deviceIndex};
  PF_PreRenderOutput preOutput{};
  PF_PreRenderCallbacks preCallbacks = PreRenderCallbacks();
  PF_PreRenderExtra preExtra{&preInput, &preOutput, &preCallbacks};
  const PreRenderData preRenderData(preOutput, counts_);
  if (const PF_Err err = host_.Send(PF_Cmd_SMART_PRE_RENDER, call.params.data(), nullptr, &preExtra, call.context)) {
    return fail(PF_Cmd_SMART_PRE_RENDER, err);
  }
  // The effect's result rect cut to the request; when they do not overlap, the output rect is all
  // zeros.
  session.SetOutputRect(Clipped(preOutput.result_rect, call.request.rect));
  // Tells the pipeline which clip frames this output frame checked out at pre-render.
  pipeline_.WindowKnown(index, session.WindowFrames());

  const PF_Cmd renderCmd = settings_.gpuDevice ? PF_Cmd_SMART_RENDER_GPU : PF_Cmd_SMART_RENDER;
  // The pre-render data goes back to the effect unchanged in the render input.
  PF_SmartRenderInput input{call.request, call.bitDepth, preOutput.pre_render_data, call.gpuData, call.framework,
                            call.deviceIndex};
  PF_SmartRenderCallbacks callbacks = SmartRenderCallbacks();
  PF_SmartRenderExtra extra{&input, &callbacks};
  if (const PF_Err err = host_.Send(renderCmd, call.params.data(), nullptr, &extra, call.context)) {
    return fail(renderCmd, err);
  }
  // A false result from RunHostStep (with failure filled by it) becomes
  // PF_Err_INTERNAL_STRUCT_DAMAGED.
  const bool readBack = RunHostStep(failure, renderCmd, "reading back the output of " + CommandName(renderCmd), [&] {
    if (settings_.gpuDevice) {
      GpuDevice& device = *state.gpuDevices.Device(*settings_.gpuDevice);
      // The disposal mark is read before device.Finish(), and Recycle is given that mark.
      const uint64_t disposed = state.gpuWorlds.Spares().DisposalMark();
      device.Finish();
      state.gpuWorlds.Spares().Recycle(device, disposed);
    }
    effectNanoseconds_ += (Clock::now() - started).count();
    std::optional<RgbaImage> output = session.TakeOutput();
    // The output world's pixels placed at their rectangle in the (transparent) composition.
    const PixelRect comp = source.OutputRect();
    const PF_Point origin = session.Space().origin;
    // Placed on a canvas of comp.right × comp.bottom, at the space's origin plus the output rect's
    // corner. For example, origin (100,50) with an output rect at (10,20) puts it at (110,70).
    // With no output, an empty image is placed.
    result = Placed(output ? std::move(*output) : RgbaImage(), comp.right, comp.bottom,
                    origin.h + session.OutputRect().left, origin.v + session.OutputRect().top);
  });
  return readBack ? PF_Err_NONE : PF_Err_INTERNAL_STRUCT_DAMAGED;
}

}  // namespace qvx::host
