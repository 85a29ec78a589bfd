// OpenCL form of the kernel set, preprocessed at build time into kQuorvex_Kernel_OpenCLString.
#define KERNEL_TARGET_OPENCL 1
#include "Quorvex_Kernel.cu"
