// The kernel set as source text, embedded at build time (NUL-terminated).
#pragma once

extern const char kQuorvex_Kernel_OpenCLString[];  // win build: built for the OpenCL device at set-up
extern const char kQuorvex_Kernel_MetalString[];   // mac build: built for the Metal device at set-up
