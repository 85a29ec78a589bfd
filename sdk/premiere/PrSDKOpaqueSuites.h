// Suites the GPU filter kit acquires for every filter but Quorvex never calls: only their names,
// versions and types are needed.
#pragma once

#define kPrSDKMemoryManagerSuite "Premiere Memory Manager Suite"
#define kPrSDKMemoryManagerSuiteVersion 4
struct PrSDKMemoryManagerSuite;

#define kPrSDKGPUImageProcessingSuite "MediaCore GPU Image Processing Suite"
#define kPrSDKGPUImageProcessingSuiteVersion 1
struct PrSDKGPUImageProcessingSuite;

#define kPFTransitionSuite "PF Transition Suite"
#define kPFTransitionSuiteVersion 2
struct PF_TransitionSuite;
