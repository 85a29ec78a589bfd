// Metal stand-in: the part of the C++ interface to Metal that the plug-in and its hosts use.
#pragma once
#include <Foundation/Foundation.hpp>

#include "MTLBuffer.hpp"
#include "MTLCommandBuffer.hpp"
#include "MTLCommandQueue.hpp"
#include "MTLComputeCommandEncoder.hpp"
#include "MTLComputePipeline.hpp"
#include "MTLDevice.hpp"
#include "MTLLibrary.hpp"
#include "MTLTypes.hpp"
