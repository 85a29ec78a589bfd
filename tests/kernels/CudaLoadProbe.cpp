// A shared library holding the CUDA kernel set and nothing else, exporting only what the plug-in
// exports: loading it runs the fat-binary registration, unloading it the unregistration.
#include "Quorvex_Kernel_CUDA.h"

extern "C" __attribute__((visibility("default"))) void* xGPUFilterEntry() {
  return reinterpret_cast<void*>(&LaunchMainKernel);
}
