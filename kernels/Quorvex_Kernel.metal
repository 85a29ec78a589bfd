// Metal form of the kernel set, preprocessed at build time into kQuorvex_Kernel_MetalString.
#define KERNEL_TARGET_METAL 1
#include "Quorvex_Kernel.cu"
