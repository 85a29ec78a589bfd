// The main kernel written out plainly, with no work skipped: every pixel estimates its gradients,
// takes its three displaced samples and evaluates the ease. The kernel must give the same bits.
#pragma once

#include "KernelFixtures.h"

void StraightforwardMainKernel(const PixelImage& pre, const PixelImage& cur, PixelImage& dst,
                               const KernelData& params);
