// The kernel source compiled into the test itself, so its routines can be called one by one.
#pragma once

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstring>

// The host types first: the kernel code below then uses the host's own KernelData, one definition.
#include "AePrGPU/AePrGPU_Types.h"

namespace K {
#include "Quorvex_Kernel.cu"
}  // namespace K
