// The Premiere Pro GPU filter interface: the records the host hands a GPU filter and the entry
// point table the filter fills at start-up.
#pragma once
#include "PrSDKPiSuites.h"
#include "PrSDKTypes.h"

#define PrSDKGPUFilterInterfaceVersion2 2

struct PrGPUFilterInstance {
  piSuitesPtr piSuites;
  PrTimelineID inTimelineID;
  csSDK_int32 inNodeID;
  csSDK_uint32 inDeviceIndex;
  void* ioPrivatePluginData;  // the filter's object between creation and disposal
};

struct PrGPUFilterRenderParams {
  PrTime inClipTime;
  PrTime inSequenceTime;
  csSDK_int32 inRenderWidth;
  csSDK_int32 inRenderHeight;
  PrTime inRenderTicksPerFrame;
};

enum PrGPUFilterFrameDependencyType : csSDK_int32 {
  PrGPUDependency_InputFrame = 1,  // another frame of the filter's own input
};

struct PrGPUFilterFrameDependency {
  PrGPUFilterFrameDependencyType outDependencyType;
  PrTime outSequenceTime;
};

struct PrGPUFilterInfo {
  csSDK_uint32 outInterfaceVersion;
  PrSDKString outMatchName;
};

struct PrGPUFilter {
  prSuiteError (*CreateInstance)(PrGPUFilterInstance* ioInstanceData);
  prSuiteError (*DisposeInstance)(PrGPUFilterInstance* ioInstanceData);
  // Called with *ioQueryIndex 0, 1, ... until the filter leaves the index unchanged.
  prSuiteError (*GetFrameDependencies)(PrGPUFilterInstance* inInstanceData, const PrGPUFilterRenderParams* inRenderParams,
                                       csSDK_int32* ioQueryIndex, PrGPUFilterFrameDependency* outFrameDependencies);
  prSuiteError (*Precompute)(PrGPUFilterInstance* inInstanceData, const PrGPUFilterRenderParams* inRenderParams,
                             csSDK_int32 inIndex, PPixHand inFrame);
  // inFrames[0] is the current frame, inFrames[q + 1] the answer to dependency query q.
  prSuiteError (*Render)(PrGPUFilterInstance* inInstanceData, const PrGPUFilterRenderParams* inRenderParams,
                         const PPixHand* inFrames, csSDK_size_t inFrameCount, PPixHand* outFrame);
};

// The filter's exported entry: inStartup non-zero fills outFilter and outFilterInfo for plug-in
// *ioIndex; zero shuts the filter down.
typedef prSuiteError (*PrGPUFilterEntry)(csSDK_uint32 inHostInterfaceVersion, csSDK_int32* ioIndex, prBool inStartup,
                                         piSuitesPtr piSuites, PrGPUFilter* outFilter,
                                         PrGPUFilterInfo* outFilterInfo);
