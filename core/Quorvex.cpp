#include "core/Quorvex.h"
#include "core/Quorvex_CPU.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <new>
#include <sstream>

#include "AEFX_SuiteHelper.h"
#include "AEGP_SuiteHandler.h"
#include "LogsController.h"
#include "PrSDKPixelFormat.h"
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

struct CommandCall {
  PF_InData* in_data;
  PF_OutData* out_data;
  PF_ParamDef** params;
  PF_LayerDef* output;
  void* extra;
};

struct CommandRow {
  PF_Cmd cmd;
  PF_Err (*handler)(const CommandCall& call);
};

// One row per command the effect answers; every other command needs no work of the effect.
constexpr CommandRow kCommandTable[] = {
    {PF_Cmd_GLOBAL_SETUP, [](const CommandCall& c) { return GlobalSetup(c.in_data, c.out_data, c.params, c.output); }},
    {PF_Cmd_GLOBAL_SETDOWN, [](const CommandCall& c) { return GlobalSetdown(c.in_data, c.out_data, c.params, c.output); }},
    {PF_Cmd_PARAMS_SETUP, [](const CommandCall& c) { return ParamsSetup(c.in_data, c.out_data, c.params, c.output); }},
    {PF_Cmd_RENDER, [](const CommandCall& c) { return RenderCPU(c.in_data, c.out_data, &c.params[param::getID(0, parameters)]->u.ld, c.output); }},
    {PF_Cmd_USER_CHANGED_PARAM, [](const CommandCall& c) { return UserChangedParam(c.in_data, c.out_data, c.params, static_cast<const PF_UserChangedParamExtra*>(c.extra)); }},
    {PF_Cmd_EVENT, [](const CommandCall& c) { return HandleEvent(c.in_data, c.out_data, c.params, c.output, static_cast<PF_EventExtra*>(c.extra)); }},
    {PF_Cmd_GPU_DEVICE_SETUP, [](const CommandCall& c) { return GPUDeviceSetup(c.in_data, c.out_data, static_cast<PF_GPUDeviceSetupExtra*>(c.extra)); }},
    {PF_Cmd_GPU_DEVICE_SETDOWN, [](const CommandCall& c) { return GPUDeviceSetdown(c.in_data, c.out_data, static_cast<PF_GPUDeviceSetdownExtra*>(c.extra)); }},
};

const CommandRow* FindCommand(PF_Cmd cmd) {
  const auto row = std::find_if(std::begin(kCommandTable), std::end(kCommandTable),
                                [cmd](const CommandRow& candidate) { return candidate.cmd == cmd; });
  return row == std::end(kCommandTable) ? nullptr : row;
}

}  // namespace

extern "C" DllExport PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                                       PF_LayerDef* output, void* extra) {
  PF_Err result = PF_Err_NONE;
  try {
    const CommandRow* row = FindCommand(cmd);
    if (row) result = row->handler(CommandCall{in_data, out_data, params, output, extra});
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
  if (in_data->utils && in_data->utils->ansi.strcpy) {
    in_data->utils->ansi.strcpy(out_data->return_msg, fitted.c_str());
  } else {
    std::memcpy(out_data->return_msg, fitted.c_str(), fitted.size() + 1);
  }
}

namespace {

void WriteWelcomeLines(const PF_InData* in_data) {
  spdlog_log("Welcome!");
  std::ostringstream line;
  line << quorvex::kDisplayName << ", v" << quorvex::kVersionMajor << "." << quorvex::kVersionMinor << "."
       << quorvex::kVersionBugfix << " in " << (in_data->appl_id == PF_APPL_ID_PREMIERE ? "Premiere " : "AE ")
       << in_data->version.major << "." << in_data->version.minor;
  spdlog_log(std::move(line));
}

// Loads the about image into the global data; returns the loader's code.
PF_Err AttachAboutImage(PF_InData* in_data, PF_OutData* out_data, GlobalData* global) {
  auto* image = new DrawbotCachedImage{};
  const PF_Err err = LoadAboutImage(in_data, image);
  if (err == PF_Err_NONE) {
    global->aboutImage = image;
    return err;
  }
  LOG_ERROR("Error loading about image");
  CopyReturnMessage(in_data, out_data, "Cannot Load Image");
  out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
  delete image;
  return err;
}

void DeclarePremierePixelFormat(PF_InData* in_data, PF_OutData* out_data) {
  AEFX_SuiteScoper<PF_PixelFormatSuite1> pixelFormats(in_data, kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1,
                                                      out_data);
  pixelFormats->ClearSupportedPixelFormats(in_data->effect_ref);
  pixelFormats->AddSupportedPixelFormat(in_data->effect_ref, PrPixelFormat_ARGB_4444_32f);
}

}  // namespace

PF_Err GlobalSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef*[], PF_LayerDef*) {
  out_data->my_version = quorvex::kEffectVersion;
  out_data->out_flags |= quorvex::kOutFlags;
  out_data->out_flags2 = quorvex::kOutFlags2;

  const std::string logFailure = LoggerInit(quorvex::kBundleIdentifier, quorvex::kCompanyName);
  if (logFailure.empty()) {
    WriteWelcomeLines(in_data);
  } else {
    CopyReturnMessage(in_data, out_data, logFailure);
  }

  AEGP_SuiteHandler suites(in_data->pica_basicP);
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
  std::memset(memory, 0, sizeof(GlobalData));
  auto* global = new (memory) GlobalData();

  // Neither a missing about image nor a failed registration stops the effect from running.
  const PF_Err imageErr = AttachAboutImage(in_data, out_data, global);
  if (in_data->appl_id == PF_APPL_ID_PREMIERE) {
    DeclarePremierePixelFormat(in_data, out_data);
  } else if (imageErr == PF_Err_NONE) {
    suites.UtilitySuite3()->AEGP_RegisterWithAEGP(nullptr, quorvex::kDisplayName, &global->pluginID);
  }
  return PF_Err_NONE;
}

PF_Err GlobalSetdown(PF_InData* in_data, PF_OutData*, PF_ParamDef*[], PF_LayerDef*) {
  spdlog_log("Clean data");
  if (!in_data->global_data) return PF_Err_NONE;

  AEGP_SuiteHandler suites(in_data->pica_basicP);
  PF_HandleSuite1* handles = suites.HandleSuite1();
  auto* global = static_cast<GlobalData*>(handles->host_lock_handle(in_data->global_data));
  DrawbotCachedImage* image = nullptr;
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
