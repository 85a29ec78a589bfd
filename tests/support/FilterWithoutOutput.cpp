// A test-only plug-in whose GPU filter returns success from Render without handing the host a frame
// of its own: built twice, once leaving the host's offer in the output place and once clearing it
// (QVX_FILTER_CLEARS_OUTPUT). Everything else is the least a host needs to load it and render: it
// registers, answers every command with success and registers no control, starts up, makes
// instances and asks for no other frame.
#include "AE_Effect.h"
#include "PrSDKGPUFilter.h"

#define QVX_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

int gInstanceObject = 0;  // what an instance holds: the host only needs it set

prSuiteError CreateInstance(PrGPUFilterInstance* instance) {
  instance->ioPrivatePluginData = &gInstanceObject;
  return 0;
}

prSuiteError DisposeInstance(PrGPUFilterInstance* instance) {
  instance->ioPrivatePluginData = nullptr;
  return 0;
}

// Leaving the index as it came means no frame besides the current one.
prSuiteError GetFrameDependencies(PrGPUFilterInstance*, const PrGPUFilterRenderParams*, csSDK_int32*,
                                  PrGPUFilterFrameDependency*) {
  return 0;
}

prSuiteError Precompute(PrGPUFilterInstance*, const PrGPUFilterRenderParams*, csSDK_int32, PPixHand) { return 0; }

prSuiteError Render(PrGPUFilterInstance*, const PrGPUFilterRenderParams*, const PPixHand*, csSDK_size_t,
                    PPixHand* outFrame) {
#if QVX_FILTER_CLEARS_OUTPUT
  *outFrame = nullptr;
#else
  (void)outFrame;
#endif
  return 0;
}

}  // namespace

QVX_EXPORT PF_Err PluginDataEntryFunction(PF_PluginDataPtr data, PF_PluginDataCB registration, SPBasicSuite*,
                                          const char*, const char*) {
  const auto text = [](const char* value) { return reinterpret_cast<const A_u_char*>(value); };
  return registration(data, text("Filter Without Output"), text("QVX Filter Without Output"), text("Tests"),
                      text("EffectMain"), 0, 0, 0, 0);
}

QVX_EXPORT PF_Err EffectMain(PF_Cmd cmd, PF_InData*, PF_OutData* out_data, PF_ParamDef*[], PF_LayerDef*, void*) {
  if (cmd == PF_Cmd_PARAMS_SETUP) out_data->num_params = 1;  // the input layer alone
  return PF_Err_NONE;
}

QVX_EXPORT prSuiteError xGPUFilterEntry(csSDK_uint32 hostInterfaceVersion, csSDK_int32*, prBool startup,
                                        piSuitesPtr, PrGPUFilter* outFilter, PrGPUFilterInfo* outFilterInfo) {
  if (!startup) return 0;
  *outFilter = {CreateInstance, DisposeInstance, GetFrameDependencies, Precompute, Render};
  *outFilterInfo = {};
  outFilterInfo->outInterfaceVersion = hostInterfaceVersion;
  return 0;
}
