// The main kernel written out plainly, with no work skipped: every pixel estimates its gradients,
// takes its three displaced samples and evaluates the ease. The kernel must give the same bits.
#pragma once

#include "KernelFixtures.h"

// The split's cos and sin: the C++ library's unless a test substitutes both, as it may for the kernel.
struct SplitFunctions {
  float (*cos)(float);
  float (*sin)(float);
};
SplitFunctions LibrarySplit();

void StraightforwardMainKernel(const PixelImage& pre, const PixelImage& cur, PixelImage& dst,
                               const KernelData& params, SplitFunctions split = LibrarySplit());
