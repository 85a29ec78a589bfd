// "MediaCore Video Segment Suite": a GPU filter reads its effect's parameter values through it.
#pragma once
#include "PrSDKTypes.h"

#define kPrSDKVideoSegmentSuite "MediaCore Video Segment Suite"
#define kPrSDKVideoSegmentSuiteVersion 9

enum PrParamType : csSDK_int32 {
  kPrParamType_Int8 = 1,
  kPrParamType_Int16,
  kPrParamType_Int32,
  kPrParamType_Int64,
  kPrParamType_Float32,
  kPrParamType_Float64,
  kPrParamType_Bool,
};

// One parameter value; mType tells which member of the union holds it.
struct PrParam {
  PrParamType mType;
  union {
    csSDK_int8 mInt8;
    csSDK_int16 mInt16;
    csSDK_int32 mInt32;
    csSDK_int64 mInt64;
    float mFloat32;
    double mFloat64;
    prBool mBool;
  };
};

struct PrSDKVideoSegmentSuite {
  // inIndex counts the effect's parameters without its input layer, from 0.
  prSuiteError (*GetParam)(csSDK_int32 inNodeID, csSDK_int32 inIndex, PrTime inTime, PrParam* outParam);
};
