// The GPU device suite the stand-in host offers.
#pragma once
#include "AE_EffectSuites.h"

namespace qvx::host {

const PF_GPUDeviceSuite1& GpuDeviceSuite();

}  // namespace qvx::host
