// "Premiere Time Suite": the length of a tick.
#pragma once
#include "PrSDKTypes.h"

#define kPrSDKTimeSuite "Premiere Time Suite"
#define kPrSDKTimeSuiteVersion 1

struct PrSDKTimeSuite {
  prSuiteError (*GetTicksPerSecond)(PrTime* outTicksPerSec);
};
