// The software render path: the input written to the output with red, green and blue halved and
// alpha kept, plus the one-time message that asks the user to switch to GPU acceleration.
#pragma once
#include "AE_Effect.h"

PF_Err RenderCPU(PF_InData* in_data, PF_OutData* out_data, PF_LayerDef* input, PF_LayerDef* output);

// Bits per channel of a pixel format code in the running host (8, 10, 12, 16 or 32); 0 if unknown.
int GetBitDepth(PF_InData* in_data, int pixelFormat);

template <typename Pixel>
using PixelFunction = PF_Err (*)(void* refcon, A_long x, A_long y, Pixel* in, Pixel* out);

// Runs fn over every pixel of dst, rows in parallel; returns when all rows are done. Output pixels
// that src does not cover (src smaller than dst) are set to transparent black, never read from src.
// 516 when src, dst, in_data or fn is null.
PF_Err iterateParallel(PixelFunction<PF_Pixel> fn, void* refcon, PF_LayerDef* src, PF_LayerDef* dst,
                       PF_InData* in_data);
PF_Err iterateParallel(PixelFunction<PF_Pixel16> fn, void* refcon, PF_LayerDef* src, PF_LayerDef* dst,
                       PF_InData* in_data);
PF_Err iterateParallel(PixelFunction<PF_PixelFloat> fn, void* refcon, PF_LayerDef* src, PF_LayerDef* dst,
                       PF_InData* in_data);

// Halves the three channels after the first in memory and copies the first; in may equal out.
PF_Err dim(void* refcon, A_long x, A_long y, PF_Pixel* in, PF_Pixel* out);
PF_Err dim(void* refcon, A_long x, A_long y, PF_Pixel16* in, PF_Pixel16* out);
PF_Err dim(void* refcon, A_long x, A_long y, PF_PixelFloat* in, PF_PixelFloat* out);
