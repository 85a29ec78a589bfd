// The effect's entry points, the command dispatcher and global set-up / set-down.
#pragma once
#include <array>
#include <map>
#include <string>

#include "AE_Effect.h"
#include "AE_GeneralPlug.h"
#include "core/Quorvex_UI_Handler.h"

// The effect's global data, kept in a host handle from global set-up to global set-down.
struct GlobalData {
  DrawbotCachedImage* aboutImage;  // owned; null when the about image could not be loaded
  AEGP_PluginID pluginID;          // from the host's plug-in services; 0 when not registered

  GlobalData() : aboutImage(nullptr), pluginID(0) {}
};

extern const std::array<std::string, PF_Cmd_NUM_CMDS + 1> CMD_NAMES;
extern const std::map<PF_Err, std::string> ERROR_NAMES;
std::string GET_PF_ERR(PF_Err err);

PF_Err GlobalSetup(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output);
PF_Err GlobalSetdown(PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[], PF_LayerDef* output);

// Smart rendering: pre-render fills a KernelData block that the host keeps and hands back at smart
// render; the host frees it through DisposePreRenderData.
PF_Err PreRender(PF_InData* in_data, PF_OutData* out_data, PF_PreRenderExtra* extra);
PF_Err SmartRender(PF_InData* in_data, PF_OutData* out_data, PF_SmartRenderExtra* extra, bool isGPU);
void DisposePreRenderData(void* block) noexcept;

// Copies a message into the host's return_msg through its string-copy callback, cut to fit.
void CopyReturnMessage(PF_InData* in_data, PF_OutData* out_data, const std::string& text);

extern "C" {
DllExport PF_Err PluginDataEntryFunction(PF_PluginDataPtr inPtr, PF_PluginDataCB inPluginDataCallBackPtr,
                                         SPBasicSuite* inSPBasicSuitePtr, const char* inHostName,
                                         const char* inHostVersion);
DllExport PF_Err EffectMain(PF_Cmd cmd, PF_InData* in_data, PF_OutData* out_data, PF_ParamDef* params[],
                            PF_LayerDef* output, void* extra);
}
