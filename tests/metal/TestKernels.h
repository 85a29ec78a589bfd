// Test-local kernels for the Metal stand-in and their Metal declarations.
#pragma once
#include <KernelCpp.h>

extern const char* const kTestKernelSource;
