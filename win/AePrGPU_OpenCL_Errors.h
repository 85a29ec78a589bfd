// Readable forms of OpenCL status codes, for the "OpenCL Assert: " log lines.
#pragma once

#ifndef CL_TARGET_OPENCL_VERSION
#define CL_TARGET_OPENCL_VERSION 120
#endif
#include <CL/cl.h>

#include <map>
#include <string>

// The status codes of OpenCL 1.2 and their texts.
extern const std::map<cl_int, const char*> OPENCL_ERROR_NAMES;

// "Code: 0x<hex digits> (<text>)", with "Unknown error" for a code without an entry.
std::string CLErr(cl_int code);
