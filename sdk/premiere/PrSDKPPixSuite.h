// "Premiere PPix Suite" and "Premiere PPix 2 Suite": what a plug-in may ask of a host frame.
#pragma once
#include "PrSDKTypes.h"

#define kPrSDKPPixSuite "Premiere PPix Suite"
#define kPrSDKPPixSuiteVersion 1

struct PrSDKPPixSuite {
  prSuiteError (*Dispose)(PPixHand inPPixHand);
  prSuiteError (*GetBounds)(PPixHand inPPixHand, prRect* outBoundingRect);
  prSuiteError (*GetRowBytes)(PPixHand inPPixHand, csSDK_int32* outRowBytes);
  prSuiteError (*GetPixelAspectRatio)(PPixHand inPPixHand, csSDK_uint32* outPARNumerator,
                                      csSDK_uint32* outPARDenominator);
  prSuiteError (*GetPixelFormat)(PPixHand inPPixHand, PrPixelFormat* outPixelFormat);
};

#define kPrSDKPPix2Suite "Premiere PPix 2 Suite"
#define kPrSDKPPix2SuiteVersion 3

struct PrSDKPPix2Suite {
  prSuiteError (*GetFieldOrder)(PPixHand inPPixHand, prFieldType* outFieldType);
};
