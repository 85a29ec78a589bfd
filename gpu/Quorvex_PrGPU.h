// Premiere Pro GPU filter: the exported entry that hands the host the filter's five entry points.
#pragma once
#include "AE_Effect.h"
#include "PrSDKGPUFilter.h"

extern "C" DllExport prSuiteError xGPUFilterEntry(csSDK_uint32 inHostInterfaceVersion, csSDK_int32* ioIndex,
                                                  prBool inStartup, piSuitesPtr piSuites, PrGPUFilter* outFilter,
                                                  PrGPUFilterInfo* outFilterInfo);
