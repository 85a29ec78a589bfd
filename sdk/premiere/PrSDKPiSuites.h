// The host's suite table handed to plug-in entry points; the GPU filter reaches every suite
// through the basic suite it offers.
#pragma once
#include "PrSDKTypes.h"
#include "SPBasic.h"

typedef SPBasicSuite* (*plugGetSPBasicSuiteFunc)();

struct PlugUtilFuncs {
  plugGetSPBasicSuiteFunc getSPBasicSuite;
};
typedef PlugUtilFuncs* PlugUtilFuncsPtr;

struct piSuites {
  csSDK_int32 piInterfaceVer;
  PlugUtilFuncsPtr utilFuncs;
};
typedef piSuites* piSuitesPtr;
