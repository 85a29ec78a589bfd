/*
 * Turns an OpenCL status code into one readable line. The table maps each listed status code to a
 * text, and CLErr prints the code in hex beside that text.
 */
#include "AePrGPU_OpenCL_Errors.h"

#include <cstdint>
#include <cstdio>

// The keys run from 0 to -19 and from -30 to -68. A code in the gap or outside it, such as -1001,
// has no entry and reads as unknown.
const std::map<cl_int, const char*> OPENCL_ERROR_NAMES = {
    {0, "Success"},
    {-1, "Device not found"},
    {-2, "Device not available"},
    {-3, "Compiler not available"},
    {-4, "Memory object allocation failure"},
    {-5, "Out of resources"},
    {-6, "Out of host memory"},
    {-7, "Profiling information not available"},
    {-8, "Memory copy overlap"},
    {-9, "Image format mismatch"},
    {-10, "Image format not supported"},
    {-11, "Build program failure"},
    {-12, "Map failure"},
    {-13, "Misaligned sub-buffer offset"},
    {-14, "Execution status error for events in wait list"},
    {-15, "Compile program failure"},
    {-16, "Linker not available"},
    {-17, "Link program failure"},
    {-18, "Device partition failed"},
    {-19, "Kernel argument information not available"},
    {-30, "Invalid value"},
    {-31, "Invalid device type"},
    {-32, "Invalid platform"},
    {-33, "Invalid device"},
    {-34, "Invalid context"},
    {-35, "Invalid queue properties"},
    {-36, "Invalid command queue"},
    {-37, "Invalid host pointer"},
    {-38, "Invalid memory object"},
    {-39, "Invalid image format descriptor"},
    {-40, "Invalid image size"},
    {-41, "Invalid sampler"},
    {-42, "Invalid binary"},
    {-43, "Invalid build options"},
    {-44, "Invalid program"},
    {-45, "Invalid program executable"},
    {-46, "Invalid kernel name"},
    {-47, "Invalid kernel definition"},
    {-48, "Invalid kernel"},
    {-49, "Invalid argument index"},
    {-50, "Invalid argument value"},
    {-51, "Invalid argument size"},
    {-52, "Invalid kernel arguments"},
    {-53, "Invalid work dimension"},
    {-54, "Invalid work group size"},
    {-55, "Invalid work item size"},
    {-56, "Invalid global offset"},
    {-57, "Invalid event wait list"},
    {-58, "Invalid event"},
    {-59, "Invalid operation"},
    {-60, "Invalid OpenGL object"},
    {-61, "Invalid buffer size"},
    {-62, "Invalid mipmap level"},
    {-63, "Invalid global work size"},
    {-64, "Invalid property"},
    {-65, "Invalid image descriptor"},
    {-66, "Invalid compiler options"},
    {-67, "Invalid linker options"},
    {-68, "Invalid device partition count"},
};

std::string CLErr(cl_int code) {
  char hex[16];
  // Casting through uint32_t prints a negative code as its 32-bit two's-complement pattern. That
  // is at most eight digits, which fits the 16-byte buffer with its terminator; -5 prints as
  // FFFFFFFB.
  std::snprintf(hex, sizeof hex, "%X", static_cast<unsigned int>(static_cast<uint32_t>(code)));
  // Using find rather than operator[] leaves the const map untouched and lets an absent code be
  // detected.
  const auto found = OPENCL_ERROR_NAMES.find(code);
  const char* text = found != OPENCL_ERROR_NAMES.end() ? found->second : "Unknown error";
  // Traced for -5 this gives "Code: 0xFFFFFFFB (Out of resources)", and for 0 it gives "Code: 0x0
  // (Success)".
  return std::string("Code: 0x") + hex + " (" + text + ")";
}
