/*
 * Entry point of the After Effects and Premiere effect. It registers the effect, dispatches host
 * commands through a table, sets up and tears down the host-held global data, and renders.
 * PreRender reads the controls through a second table into a zeroed KernelData block, derives the
 * probe offsets and the window size, checks out the current and older frames, and hands the block
 * to the host, which frees it with DisposePreRenderData. SmartRender later reads that block back
 * from pre_render_data on the GPU path, so PreRender must run first. Either path returns its
 * checked-out ids through LayerCheckins.
 */
#include "core/Quorvex.h"
#include "core/Quorvex_CPU.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <new>
#include <sstream>

#include "AEFX_SuiteHelper.h"
#include "AEGP_SuiteHandler.h"
#include "LogsController.h"
#include "PrSDKPixelFormat.h"
#include "Smart_Utils.h"
#include "core/Quorvex_Parameters.h"
#include "core/Quorvex_Version.h"
#include "gpu/Quorvex_AeGPU.h"

// ---------------------------------------------------------------------------------------------
// Names for the log

const std::array<std::string, PF_Cmd_NUM_CMDS + 1> CMD_NAMES = {
    "PF_Cmd_ABOUT",
    "PF_Cmd_GLOBAL_SETUP",
    "PF_Cmd_UNUSED_0",
    "PF_Cmd_GLOBAL_SETDOWN",
    "PF_Cmd_PARAMS_SETUP",
    "PF_Cmd_SEQUENCE_SETUP",
    "PF_Cmd_SEQUENCE_RESETUP",
    "PF_Cmd_SEQUENCE_FLATTEN",
    "PF_Cmd_SEQUENCE_SETDOWN",
    "PF_Cmd_DO_DIALOG",
    "PF_Cmd_FRAME_SETUP",
    "PF_Cmd_RENDER",
    "PF_Cmd_FRAME_SETDOWN",
    "PF_Cmd_USER_CHANGED_PARAM",
    "PF_Cmd_UPDATE_PARAMS_UI",
    "PF_Cmd_EVENT",
    "PF_Cmd_GET_EXTERNAL_DEPENDENCIES",
    "PF_Cmd_COMPLETELY_GENERAL",
    "PF_Cmd_QUERY_DYNAMIC_FLAGS",
    "PF_Cmd_AUDIO_RENDER",
    "PF_Cmd_AUDIO_SETUP",
    "PF_Cmd_AUDIO_SETDOWN",
    "PF_Cmd_ARBITRARY_CALLBACK",
    "PF_Cmd_SMART_PRE_RENDER",
    "PF_Cmd_SMART_RENDER",
    "PF_Cmd_RESERVED1",
    "PF_Cmd_RESERVED2",
    "PF_Cmd_RESERVED3",
    "PF_Cmd_GET_FLATTENED_SEQUENCE_DATA",
    "PF_Cmd_TRANSLATE_PARAMS_TO_PREFS",
    "PF_Cmd_RESERVED4",
    "PF_Cmd_SMART_RENDER_GPU",
    "PF_Cmd_GPU_DEVICE_SETUP",
    "PF_Cmd_GPU_DEVICE_SETDOWN",
    "PF_Cmd_NUM_CMDS",
};

// Only these codes have names; GET_PF_ERR labels any other code "PF_Err?UNKNOWN".
const std::map<PF_Err, std::string> ERROR_NAMES = {
    {PF_Err_NONE, "PF_Err_NONE"},
    {PF_Err_OUT_OF_MEMORY, "PF_Err_OUT_OF_MEMORY"},
    {PF_Err_INTERNAL_STRUCT_DAMAGED, "PF_Err_INTERNAL_STRUCT_DAMAGED"},
    {PF_Err_INVALID_INDEX, "PF_Err_INVALID_INDEX"},
    {PF_Err_UNRECOGNIZED_PARAM_TYPE, "PF_Err_UNRECOGNIZED_PARAM_TYPE"},
    {PF_Err_INVALID_CALLBACK, "PF_Err_INVALID_CALLBACK"},
    {PF_Err_BAD_CALLBACK_PARAM, "PF_Err_BAD_CALLBACK_PARAM"},
    {PF_Interrupt_CANCEL, "PF_Interrupt_CANCEL"},
    {PF_Err_CANNOT_PARSE_KEYFRAME_TEXT, "PF_Err_CANNOT_PARSE_KEYFRAME_TEXT"},
};

// Always appends the numeric code, so PF_Err_NONE becomes "PF_Err_NONE (0)" and an unlisted code
// such as 42 becomes "PF_Err?UNKNOWN (42)".
std::string GET_PF_ERR(PF_Err err) {
  const auto found = ERROR_NAMES.find(err);
  const std::string name = found != ERROR_NAMES.end() ? found->second : "PF_Err?UNKNOWN";
  return name + " (" + std::to_string(err) + ")";
}

// ---------------------------------------------------------------------------------------------
// Registration

extern "C" DllExport PF_Err PluginDataEntryFunction(PF_PluginDataPtr inPtr, PF_PluginDataCB inPluginDataCallBackPtr,
                                                    SPBasicSuite*, const char*, const char*) {
  PF_Err result = PF_Err_INVALID_CALLBACK;
  // Passes the display, match, category and entry-point names with the kind and interface version
  // to the host's callback, and returns the callback's result unchanged.
  result = inPluginDataCallBackPtr(
      inPtr, reinterpret_cast<const A_u_char*>(quorvex::kDisplayName),
      reinterpret_cast<const A_u_char*>(quorvex::kMatchName), reinterpret_cast<const A_u_char*>(quorvex::kCategory),
      reinterpret_cast<const A_u_char*>(quorvex::kEntryPointName), quorvex::kPluginKind,
      quorvex::kInterfaceVersionMajor, quorvex::kInterfaceVersionMinor, quorvex::kReservedInfo);
  return result;
}

// ---------------------------------------------------------------------------------------------
// Dispatcher

namespace {

// Bundles EffectMain's arguments, so every table handler has the same signature and casts `extra`
// to the type its command uses.
struct CommandCall {
  PF_InData* in_data;
  PF_OutData* out_data;
  PF_ParamDef** params;
  PF_LayerDef* output;
  void* extra;
};

// A command and the lambda that unpacks a CommandCall for its handler.
struct CommandRow {
  PF_Cmd cmd;
  PF_Err (*handler)(const CommandCall& call);
};

// The input layer's world; null when the host sent no parameter array or no input entry, so that
// the render answers for the missing world instead of reading through it.
PF_LayerDef* InputLayer(PF_ParamDef** params) {
  // A host may call without a parameter array; the index comes from param::getID on the layer's
  // disk id 0.
  if (!params) return nullptr;
  PF_ParamDef* input = params[param::getID(0, parameters)];
  return input ? &input->u.ld : nullptr;
}

// One row per command the effect answers; every other command needs no work of the effect.
constexpr CommandRow kCommandTable[] = {
    {PF_Cmd_GLOBAL_SETUP, [](const CommandCall& c) { return GlobalSetup(c.in_data, c.out_data, c.params, c.output); }},
    {PF_Cmd_GLOBAL_SETDOWN, [](const CommandCall& c) { return GlobalSetdown(c.in_data, c.out_data, c.params, c.output); }},
    {PF_Cmd_PARAMS_SETUP, [](const CommandCall& c) { return ParamsSetup(c.in_data, c.out_data, c.params, c.output); }},
    {PF_Cmd_RENDER, [](const CommandCall& c) { return RenderCPU(c.in_data, c.out_data, InputLayer(c.params), c.output); }},
    {PF_Cmd_USER_CHANGED_PARAM, [](const CommandCall& c) { return UserChangedParam(c.in_data, c.out_data, c.params, static_cast<const PF_UserChangedParamExtra*>(c.extra)); }},
    {PF_Cmd_EVENT, [](const CommandCall& c) { return HandleEvent(c.in_data, c.out_data, c.params, c.output, static_cast<PF_EventExtra*>(c.extra)); }},
    {PF_Cmd_SMART_PRE_RENDER, [](const CommandCall& c) { return PreRender(c.in_data, c.out_data, static_cast<PF_PreRenderExtra*>(c.extra)); }},
    {PF_Cmd_SMART_RENDER, [](const CommandCall& c) { return SmartRender(c.in_data, c.out_data, static_cast<PF_SmartRenderExtra*>(c.extra), false); }},
    {PF_Cmd_SMART_RENDER_GPU, [](const CommandCall& c) { return SmartRender(c.in_data, c.out_data, static_cast<PF_SmartRenderExtra*>(c.extra), true); }},
    {PF_Cmd_GPU_DEVICE_SETUP, [](const CommandCall& c) { return GPUDeviceSetup(c.in_data, c.out_data, static_cast<PF_GPUDeviceSetupExtra*>(c.extra)); }},
    {PF_Cmd_GPU_DEVICE_SETDOWN, [](const CommandCall& c) { return GPUDeviceSetdown(c.in_data, c.out_data, static_cast<PF_GPUDeviceSetdownExtra*>(c.extra)); }},
};

// Linear search over the eleven rows, first match wins; null means EffectMain does nothing and
// returns PF_Err_NONE.
const CommandRow* FindCommand(PF_Cmd cmd) {
  const auto row = std::find_if(std::begin(kCommandTable), std::end(kCommandTable),
                                [cmd](const CommandRow& candidate) { return candidate.cmd == cmd; });
  return row == std::end(kCommandTable) ? nullptr : row;
}

}  // namespace

// Handler error codes are logged and returned. A thrown PF_Err is returned as it is, and any other
// exception becomes PF_Err_INTERNAL_STRUCT_DAMAGED, so no exception crosses into the host.
extern "C" DllExport PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                       PF_LayerDef* output, void* extra) {
  PF_Err result = PF_Err_NONE;
  try {
    const CommandRow* row = FindCommand(cmd);
    if (row) result = row->handler(CommandCall{in_data, out_data, params, output, extra});
    // Logs with the command's name from CMD_NAMES.
    if (result != PF_Err_NONE) LOG_ERROR(CMD_NAMES[cmd] << ". Code: " << GET_PF_ERR(result));
  } catch (PF_Err thrown) {
    LOG_ERROR("Try Catch Exception code at event " << CMD_NAMES[cmd] << " is " << GET_PF_ERR(thrown));
    return thrown;
  } catch (const std::exception& e) {
    LOG_ERROR("Try Catch Exception at event " << CMD_NAMES[cmd] << ". Error is " << e.what());
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  } catch (...) {
    LOG_ERROR("Try Catch Uknown Exception at event " << CMD_NAMES[cmd]);
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
  return result;
}

// ---------------------------------------------------------------------------------------------
// Global set-up and set-down

void CopyReturnMessage(PF_InData* in_data, PF_OutData* out_data, const std::string& text) {
  // The host's strcpy is unbounded: cut the text to the 255 characters return_msg can hold.
  const std::string fitted = text.substr(0, sizeof(out_data->return_msg) - 1);
  // Without the host's strcpy, the memcpy copies the fitted text plus its terminator.
  if (in_data->utils && in_data->utils->ansi.strcpy) {
    in_data->utils->ansi.strcpy(out_data->return_msg, fitted.c_str());
  } else {
    std::memcpy(out_data->return_msg, fitted.c_str(), fitted.size() + 1);
  }
}

namespace {

// For a version 1.2.3 build in AE 13.28 the second line reads "<display name>, v1.2.3 in AE
// 13.28".
void WriteWelcomeLines(const PF_InData* in_data) {
  spdlog_log("Welcome!");
  std::ostringstream line;
  line << quorvex::kDisplayName << ", v" << quorvex::kVersionMajor << "." << quorvex::kVersionMinor << "."
       << quorvex::kVersionBugfix << " in " << (in_data->appl_id == PF_APPL_ID_PREMIERE ? "Premiere " : "AE ")
       << in_data->version.major << "." << in_data->version.minor;
  spdlog_log(std::move(line));
}

// Loads the about image into the global data; returns the loader's code.
PF_Err AttachAboutImage(PF_InData* in_data, GlobalData* global) {
  // The unique_ptr deletes the image when loading fails; on success the global data takes
  // ownership and GlobalSetdown deletes it.
  auto image = std::make_unique<DrawbotCachedImage>();
  const PF_Err err = LoadAboutImage(in_data, image.get());
  if (err == PF_Err_NONE) global->aboutImage = image.release();
  return err;
}

// Premiere is offered a single pixel format, 32-bit float ARGB 4444, after the list is cleared.
void DeclarePremierePixelFormat(PF_InData* in_data, PF_OutData* out_data) {
  AEFX_SuiteScoper<PF_PixelFormatSuite1> pixelFormats(in_data, kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1,
                                                      out_data);
  pixelFormats->ClearSupportedPixelFormats(in_data->effect_ref);
  pixelFormats->AddSupportedPixelFormat(in_data->effect_ref, PrPixelFormat_ARGB_4444_32f);
}

}  // namespace

// The version and flags are set first, so the host sees them even when a later step returns an
// error.
PF_Err GlobalSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef*[], PF_LayerDef*) {
  out_data->my_version = quorvex::kEffectVersion;
  out_data->out_flags |= quorvex::kOutFlags;
  out_data->out_flags2 = quorvex::kOutFlags2;

  // An empty string means the logger started; otherwise the failure text becomes the host's return
  // message and no welcome lines are written.
  const std::string logFailure = LoggerInit(quorvex::kBundleIdentifier, quorvex::kCompanyName);
  if (logFailure.empty()) {
    WriteWelcomeLines(in_data);
  } else {
    CopyReturnMessage(in_data, out_data, logFailure);
  }

  AEGP_SuiteHandler suites(in_data->pica_basicP);
  // The handle stays locked from here until GlobalSetdown unlocks and disposes it.
  PF_Handle globalHandle = suites.HandleSuite1()->host_new_handle(sizeof(GlobalData));
  if (!globalHandle) {
    LOG_ERROR("Global Data Handle memory allocation failed");
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
  out_data->global_data = globalHandle;
  void* memory = suites.HandleSuite1()->host_lock_handle(globalHandle);
  if (!memory) {
    LOG_ERROR("Global Data memory allocation failed");
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
  // Zeroed before construction, so any member GlobalData's constructor leaves alone reads as 0.
  std::memset(memory, 0, sizeof(GlobalData));
  auto* global = new (memory) GlobalData();

  // Neither a missing about image nor a failed registration stops the effect from running.
  const PF_Err imageErr = AttachAboutImage(in_data, global);
  if (imageErr != PF_Err_NONE) {
    LOG_ERROR("Error loading about image");
    CopyReturnMessage(in_data, out_data, "Cannot Load Image");
    out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
  }
  // In After Effects, AEGP registration happens only when the about image loaded; Premiere never
  // registers.
  if (in_data->appl_id == PF_APPL_ID_PREMIERE) {
    DeclarePremierePixelFormat(in_data, out_data);
  } else if (imageErr == PF_Err_NONE) {
    suites.UtilitySuite3()->AEGP_RegisterWithAEGP(nullptr, quorvex::kDisplayName, &global->pluginID);
  }
  return PF_Err_NONE;
}

// A missing global handle means set-up never stored one, so there is nothing to free.
PF_Err GlobalSetdown(PF_InData* in_data, PF_OutData*, PF_ParamDef*[], PF_LayerDef*) {
  spdlog_log("Clean data");
  if (!in_data->global_data) return PF_Err_NONE;

  AEGP_SuiteHandler suites(in_data->pica_basicP);
  PF_HandleSuite1* handles = suites.HandleSuite1();
  auto* global = static_cast<GlobalData*>(handles->host_lock_handle(in_data->global_data));
  DrawbotCachedImage* image = nullptr;
  // The swap takes the image out of the global data before the handle holding it is disposed.
  if (global) std::swap(image, global->aboutImage);
  if (image && image->pixels) {
    handles->host_unlock_handle(image->pixels);
    handles->host_dispose_handle(image->pixels);
  }
  handles->host_unlock_handle(in_data->global_data);
  handles->host_dispose_handle(in_data->global_data);
  delete image;
  return PF_Err_NONE;
}

// ---------------------------------------------------------------------------------------------
// Pre-render and smart render

namespace {

// Replaces the output request's rectangle with a 20000 × 20000 pixel square around the origin, so
// the checkout is not limited to the area being rendered.
constexpr PF_LRect kWholeLayerRequest = {-10000, -10000, 10000, 10000};

// Values read at pre-render that reach the block only through a further step.
struct PreRenderLocals {
  float frameOffset = 0.0f;
  double motionSize = 0.0;
  double motionAngle = 0.0;
};

// diskId is mapped through param::getID to the host's index before the read runs.
struct ParamRead {
  int32_t diskId;
  PF_Err (*read)(PF_InData* in_data, PF_OutData* out_data, int32_t index, KernelData& block, PreRenderLocals& locals);
};

// How each control becomes a block field, in the order the controls are read.
constexpr ParamRead kParamReads[] = {
    {6, [](PF_InData* i, PF_OutData* o, int32_t x, KernelData& b, PreRenderLocals&) {
       return param::getFloatSliderParam(i, o, x, &b.numFrames, 1.0f);
     }},
    {7, [](PF_InData* i, PF_OutData* o, int32_t x, KernelData&, PreRenderLocals& l) {
       return param::getFloatSliderParam(i, o, x, &l.frameOffset, 1.0f);
     }},
    {19, [](PF_InData* i, PF_OutData* o, int32_t x, KernelData& b, PreRenderLocals&) {
       return param::getFloatSliderParam(i, o, x, &b.trailIntensity, 2.0f);
     }},
    {20, [](PF_InData* i, PF_OutData* o, int32_t x, KernelData& b, PreRenderLocals&) {
       return param::getFloatSliderParam(i, o, x, &b.displaceIntensity, 2.0f);
     }},
    {10, [](PF_InData* i, PF_OutData* o, int32_t x, KernelData& b, PreRenderLocals&) {
       return param::getFloatSliderParam(i, o, x, &b.threshold, 50.0f);
     }},
    {11, [](PF_InData* i, PF_OutData* o, int32_t x, KernelData& b, PreRenderLocals&) {
       return param::getFloatSliderParam(i, o, x, &b.lambda, 100.0f);
     }},
    {8, [](PF_InData* i, PF_OutData* o, int32_t x, KernelData& b, PreRenderLocals&) {
       return param::getFloatSliderParam(i, o, x, &b.minVel, 100.0f);
     }},
    {9, [](PF_InData* i, PF_OutData* o, int32_t x, KernelData& b, PreRenderLocals&) {
       return param::getFloatSliderParam(i, o, x, &b.maxVel, 100.0f);
     }},
    {13, [](PF_InData* i, PF_OutData* o, int32_t x, KernelData&, PreRenderLocals& l) {
       return param::getFloatSliderParam(i, o, x, &l.motionSize, 100.0f);
     }},
    {12, [](PF_InData* i, PF_OutData* o, int32_t x, KernelData&, PreRenderLocals& l) {
       return param::getAngleParam(i, o, x, &l.motionAngle, true);
     }},
    {16, [](PF_InData* i, PF_OutData* o, int32_t x, KernelData& b, PreRenderLocals&) {
       return param::getFloatSliderParam(i, o, x, &b.chromatic, 100.0f);
     }},
    {17, [](PF_InData* i, PF_OutData* o, int32_t x, KernelData& b, PreRenderLocals&) {
       return param::getAngleParam(i, o, x, &b.chromaticOffset, true);
     }},
    {18, [](PF_InData* i, PF_OutData* o, int32_t x, KernelData& b, PreRenderLocals&) {
       return param::getFloatSliderParam(i, o, x, &b.percentEase, 20.0f);
     }},
    {3, [](PF_InData* i, PF_OutData* o, int32_t x, KernelData& b, PreRenderLocals&) {
       return param::getPopupParam(i, o, x, &b.showDebugData);
     }},
    {23, [](PF_InData* i, PF_OutData* o, int32_t x, KernelData& b, PreRenderLocals&) {
       return param::getPopupParam(i, o, x, &b.preset);
     }},
    {22, [](PF_InData* i, PF_OutData* o, int32_t x, KernelData& b, PreRenderLocals&) {
       return param::getCheckboxParam(i, o, x, &b.isPremult);
     }},
};

// Reads stop at the first error. Block fields from later rows keep calloc's zeros, and the error
// is still passed to CheckoutWindow.
PF_Err ReadParams(PF_InData* in_data, PF_OutData* out_data, KernelData& block, PreRenderLocals& locals) {
  PF_Err err = PF_Err_NONE;
  for (const ParamRead& row : kParamReads) {
    if (err) break;
    err = row.read(in_data, out_data, param::getID(row.diskId, parameters), block, locals);
  }
  return err;
}

void SetProbeOffsets(KernelData& block, const PreRenderLocals& locals) {
  // A polar-to-Cartesian conversion, with the angle taken as radians. For example, size 0.1 at π/4
  // gives offsets of about 0.0707 on both axes.
  const float angle = static_cast<float>(locals.motionAngle);
  block.offsetX = static_cast<float>(static_cast<double>(std::cos(angle)) * locals.motionSize);
  block.offsetY = static_cast<float>(static_cast<double>(std::sin(angle)) * locals.motionSize);
}

// Out-of-range and NaN values saturate instead of being undefined.
A_long ToLong(double value) {
  // Examples: NaN gives 0, 3e9 gives INT32_MAX, and -2.7 truncates to -2.
  if (std::isnan(value)) return 0;
  return static_cast<A_long>(std::clamp(value, static_cast<double>(INT32_MIN), static_cast<double>(INT32_MAX)));
}

// T(i): single-precision steps, truncated toward zero.
A_long FrameTime(const PF_InData* in_data, A_long index, float frameOffset) {
  // The step is multiplied in 64 bits before narrowing. Example: current_time 1000, time_step 100,
  // index 3 and offset 1.5 give step 300, reach 450 and time 550.
  const auto step = static_cast<A_long>(static_cast<int64_t>(in_data->time_step) * index);
  const float reach = static_cast<float>(step) * frameOffset;
  const float time = static_cast<float>(in_data->current_time) - reach;
  return ToLong(static_cast<double>(time));
}

A_long ScaledSize(A_long size, const PF_RationalScale& scale) {
  // Rounds up. At 1/2 downsampling, 1920 gives 960 and 1921 gives 961 (ceil of 960.5).
  return ToLong(std::ceil(static_cast<double>(size) * scale.num / scale.den));
}

void DeclareOutputRects(const PF_InData* in_data, const PF_CheckoutResult& current, PF_PreRenderOutput* output) {
  const PF_LRect& maximum = current.max_result_rect;
  // When the checkout's maximum rectangle has width or top exceeds bottom, the whole downsampled
  // layer is declared; otherwise the checkout's own rectangles are. Either way they are unioned
  // into what the output already holds.
  if (maximum.right > maximum.left || maximum.top > maximum.bottom) {
    const PF_LRect full = {0, 0, ScaledSize(in_data->width, in_data->downsample_x),
                           ScaledSize(in_data->height, in_data->downsample_y)};
    UnionLRect(&full, &output->result_rect);
    UnionLRect(&full, &output->max_result_rect);
  } else {
    UnionLRect(&current.result_rect, &output->result_rect);
    UnionLRect(&maximum, &output->max_result_rect);
  }
}

// The index must stay below KERNEL_DATA_MAX_FRAMES; PreRender clamps numFrames before
// CheckoutWindow runs.
void RecordOrigin(KernelData& block, A_long index, const PF_CheckoutResult& result) {
  block.originH[index] = result.result_rect.left;
  block.originV[index] = result.result_rect.top;
}

// Checks out the current frame and the window's other frames; declares the output rectangles.
PF_Err CheckoutWindow(PF_InData* in_data, PF_PreRenderExtra* extra, const PF_RenderRequest& request,
                      KernelData& block, float frameOffset, PF_Err err) {
  const int32_t layer = param::getID(0, parameters);
  PF_CheckoutResult result{};
  // After an error, later checkouts are skipped. The remaining origins copy the last filled
  // result, or zeros when nothing was checked out.
  if (!err) {
    err = extra->cb->checkout_layer(in_data->effect_ref, layer, layer, &request, in_data->current_time,
                                    in_data->time_step, in_data->time_scale, &result);
  }
  RecordOrigin(block, 0, result);
  DeclareOutputRects(in_data, result, extra->output);
  for (A_long i = 1; i < block.numFrames; ++i) {
    if (!err) {
      // Frame i uses checkout id layer + i at FrameTime(i), so larger ids reach further back for a
      // positive offset.
      err = extra->cb->checkout_layer(in_data->effect_ref, layer, layer + i, &request,
                                      FrameTime(in_data, i, frameOffset), in_data->time_step, in_data->time_scale,
                                      &result);
    }
    RecordOrigin(block, i, result);
  }
  return err;
}

// The frame world array of one GPU smart render, in a host handle locked for the render. A missing
// handle suite is the suite handler's thrown error, with no message for the user.
class FrameWorldArray {
 public:
  // The array holds `count` pointers. worlds_ stays null when the handle cannot be made or locked,
  // and every entry starts null.
  FrameWorldArray(PF_InData* in_data, A_long count)
      : suites_(in_data->pica_basicP),
        handles_(suites_.HandleSuite1()),
        handle_(handles_->host_new_handle(static_cast<A_u_long>(count * sizeof(PF_LayerDef*)))) {
    if (handle_) worlds_ = static_cast<PF_LayerDef**>(handles_->host_lock_handle(handle_));
    if (worlds_) std::fill(worlds_, worlds_ + count, nullptr);
  }
  // The handle is unlocked only if it was locked, and disposed whenever it exists.
  ~FrameWorldArray() {
    if (!handle_) return;
    if (worlds_) handles_->host_unlock_handle(handle_);
    handles_->host_dispose_handle(handle_);
  }
  FrameWorldArray(const FrameWorldArray&) = delete;
  FrameWorldArray& operator=(const FrameWorldArray&) = delete;

  PF_LayerDef** worlds() const { return worlds_; }

 private:
  AEGP_SuiteHandler suites_;
  PF_HandleSuite1* handles_;
  PF_Handle handle_;
  PF_LayerDef** worlds_ = nullptr;
};

// Checks every id of the render in exactly once, also when an exception leaves the render early.
class LayerCheckins {
 public:
  // Covers ids firstId through firstId + count - 1.
  LayerCheckins(PF_InData* in_data, PF_SmartRenderExtra* extra, A_long firstId, A_long count)
      : in_data_(in_data), extra_(extra), firstId_(firstId), count_(count) {}
  ~LayerCheckins() { CheckInAll(PF_Err_NONE); }
  LayerCheckins(const LayerCheckins&) = delete;
  LayerCheckins& operator=(const LayerCheckins&) = delete;

  // Checks in every id even after an error and keeps the first error found. A second call,
  // including the destructor's, returns its argument without checking in again.
  PF_Err CheckInAll(PF_Err err) {
    if (done_) return err;
    done_ = true;
    for (A_long id = firstId_; id < firstId_ + count_; ++id) {
      const PF_Err checkinErr = extra_->cb->checkin_layer_pixels(in_data_->effect_ref, id);
      if (!err) err = checkinErr;
    }
    return err;
  }

 private:
  PF_InData* in_data_;
  PF_SmartRenderExtra* extra_;
  A_long firstId_;
  A_long count_;
  bool done_ = false;
};

// The window's size as the frame array holds it: the current frame always, never more than the block's origins.
A_long WindowSize(const KernelData& block) { return std::clamp(block.numFrames, 1, KERNEL_DATA_MAX_FRAMES); }

// Fills entries 1 and on; a frame the host has no world for repeats the next newer one.
PF_Err CheckoutOlderFrames(PF_InData* in_data, PF_SmartRenderExtra* extra, PF_LayerDef** worlds, A_long count) {
  PF_Err err = PF_Err_NONE;
  // Each null entry copies entry p - 1, which was filled the same way. If frames 1 and 2 are both
  // missing, both repeat frame 0. Only a null last frame is logged.
  for (A_long p = 1; p < count && !err; ++p) {
    err = extra->cb->checkout_layer_pixels(in_data->effect_ref, p, &worlds[p]);
    if (!err && !worlds[p]) {
      worlds[p] = worlds[p - 1];
      if (p == count - 1) LOG_ERROR_AS("SmartRender", "Reached a last NULL frame");
    }
  }
  return err;
}

PF_Err SmartRenderOnGPU(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra) {
  // Written by PreRender; null means the host skipped pre-render or dropped its data.
  auto* block = static_cast<KernelData*>(extra->input->pre_render_data);
  if (!block) return PF_Err_INTERNAL_STRUCT_DAMAGED;
  // Clamped again, so the array never outgrows the block's origins whatever the block holds.
  const A_long count = WindowSize(*block);
  FrameWorldArray frames(in_data, count);
  PF_LayerDef** worlds = frames.worlds();
  if (!worlds) {
    LOG_ERROR_AS("SmartRender", "Cannot initialize layer frames");
    return PF_Err_OUT_OF_MEMORY;
  }
  // Acquired before any checkout, so a missing suite leaves nothing checked out.
  AEFX_SuiteScoper<PF_WorldSuite2> worldSuite(in_data, kPFWorldSuite, kPFWorldSuiteVersion2, out_data);
  // Checks in ids 0 through count - 1, matching the pixel indices checked out below, on every exit
  // path.
  LayerCheckins checkins(in_data, extra, 0, count);
  PF_LayerDef* output = nullptr;
  PF_Err err = extra->cb->checkout_layer_pixels(in_data->effect_ref, 0, &worlds[0]);
  if (!err) err = extra->cb->checkout_output(in_data->effect_ref, &output);
  // Nothing to render from or into: the host answered without a world.
  if (!err && (!worlds[0] || !output)) err = PF_Err_INTERNAL_STRUCT_DAMAGED;
  PF_PixelFormat format = PF_PixelFormat_INVALID;
  // The pixel format is read from the current frame's world, so the older frames are assumed to
  // share it.
  if (!err) err = worldSuite->PF_GetPixelFormat(worlds[0], &format);
  if (!err) err = CheckoutOlderFrames(in_data, extra, worlds, count);
  if (!err) err = SmartRenderGPU(in_data, out_data, format, worlds, output, extra, block);
  // Returns the render's error unless it was none, in which case a check-in error is returned.
  return checkins.CheckInAll(err);
}

PF_Err SmartRenderOnCPU(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra) {
  const int32_t layer = param::getID(0, parameters);
  // Only the single input id is checked out and checked in here; RenderCPU works on the current
  // frame alone.
  LayerCheckins checkins(in_data, extra, layer, 1);
  PF_LayerDef* input = nullptr;
  PF_LayerDef* output = nullptr;
  PF_Err err = extra->cb->checkout_layer_pixels(in_data->effect_ref, layer, &input);
  if (!err) err = extra->cb->checkout_output(in_data->effect_ref, &output);
  if (!err) err = RenderCPU(in_data, out_data, input, output);
  return checkins.CheckInAll(err);
}

}  // namespace

// free matches the calloc in PreRender; the host calls this once it is done with the block.
void DisposePreRenderData(void* block) noexcept { std::free(block); }

PF_Err PreRender(PF_InData* in_data, PF_OutData* out_data, PF_PreRenderExtra* extra) {
  // Every pointer in extra used below must be present, or the call is refused before anything is
  // allocated.
  if (!extra || !extra->input || !extra->output || !extra->cb) return PF_Err_BAD_CALLBACK_PARAM;
  PF_RenderRequest request = extra->input->output_request;
  request.rect = kWholeLayerRequest;
  // Asks the host to keep the colour of pixels whose alpha is zero rather than clearing it.
  request.preserve_rgb_of_zero_alpha = 1;
  // Declares that the GPU path may be used and that the result may extend beyond the request.
  extra->output->flags |= PF_RenderOutputFlag_GPU_RENDER_POSSIBLE | PF_RenderOutputFlag_RETURNS_EXTRA_PIXELS;

  // Cleared, so that fields a failed read never reached are 0 rather than leftovers.
  auto* block = static_cast<KernelData*>(std::calloc(1, sizeof(KernelData)));
  if (!block) {
    LOG_ERROR("Something wrong with allocation of Kernel Data");
    return PF_Err_OUT_OF_MEMORY;
  }
  block->reservedFlag = false;
  // Time in seconds, for example 48 ticks at a time_scale of 24 gives 2.0.
  block->time = static_cast<float>(in_data->current_time) / static_cast<float>(in_data->time_scale);
  PreRenderLocals locals;
  PF_Err err = ReadParams(in_data, out_data, *block, locals);
  // Runs even after a failed read, with zeros standing in for locals that were never read.
  SetProbeOffsets(*block, locals);
  // The origins hold 50 frames and the current frame is always checked out.
  block->numFrames = WindowSize(*block);
  // The block is handed to the host before the checkouts, so the host frees it even when a
  // checkout fails.
  extra->output->pre_render_data = block;
  extra->output->delete_pre_render_data_func = DisposePreRenderData;
  return CheckoutWindow(in_data, extra, request, *block, locals.frameOffset, err);
}

// Unlike PreRender, the output is not checked here because the checkout calls supply it.
PF_Err SmartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra, bool isGPU) {
  if (!extra || !extra->input || !extra->cb) return PF_Err_BAD_CALLBACK_PARAM;
  return isGPU ? SmartRenderOnGPU(in_data, out_data, extra) : SmartRenderOnCPU(in_data, out_data, extra);
}
