/*
 * Renders the effect in software: each output pixel gets the input's red, green and blue halved
 * and its alpha kept. It also counts software renders so that a GPU-only message is raised once.
 * RenderCPU first records the render on the shared status record. It then asks the host for the
 * input's pixel format and maps it to a bit depth through a per-host table, which picks the 8, 16
 * or 32-bit pixel type. The row loop from Quorvex_CPU_Rows.h applies the per-pixel dim function to
 * every row. On macOS those rows run on a Grand Central Dispatch queue.
 */
#include "core/Quorvex_CPU.h"

#include <string>

#include "AEFX_SuiteHelper.h"
#include "LogsController.h"
#include "MachineInfo.h"
#include "core/Quorvex.h"
#include "core/Quorvex_CPU_Rows.h"

#if defined(AE_OS_MAC)
#include <dispatch/dispatch.h>
#endif

namespace {

// Packs a four-character literal into a format code; the array size of 5 means the argument must
// be exactly four characters plus the terminator.
constexpr A_long FourCC(const char (&code)[5]) { return PF_PIXEL_FORMAT_FOURCC(code[0], code[1], code[2], code[3]); }

struct FormatDepth {
  A_long code;
  int bits;
};

// Formats After Effects can hand the effect, with their bits per channel; the GPU format counts as
// 32-bit.
constexpr FormatDepth kAfterEffectsFormats[] = {
    {FourCC("ae32"), 32}, {PF_PixelFormat_GPU_BGRA128, 32}, {FourCC("ae16"), 16},
    {FourCC("bgra"), 8},  {FourCC("vuya"), 8},               {FourCC("argb"), 8},
};

// Premiere's formats. The 10 and 12-bit entries let GetBitDepth report those depths, but RenderCPU
// only has paths for 8, 16 and 32.
constexpr FormatDepth kPremiereFormats[] = {
    {FourCC("v210"), 10}, {FourCC("v211"), 10}, {FourCC("RGB1"), 10},
    {0x32515040, 12},     {0x37515040, 12},     {0x50515040, 12},
    {FourCC("Bgra"), 16}, {FourCC("Vuya"), 16}, {FourCC("Argb"), 16}, {FourCC("Prgb"), 16},
    {FourCC("Xrgb"), 16}, {FourCC("Bgrp"), 16}, {FourCC("Bgrx"), 16},
    {FourCC("VUp7"), 32}, {FourCC("UYv7"), 32}, {FourCC("VUx7"), 32}, {FourCC("BGaL"), 32},
    {FourCC("ARgL"), 32}, {FourCC("PRgL"), 32}, {FourCC("XRgL"), 32}, {FourCC("BGpL"), 32},
    {FourCC("BGxL"), 32}, {FourCC("vUYa"), 32}, {FourCC("BGra"), 32}, {FourCC("VUya"), 32},
    {FourCC("ARgb"), 32}, {FourCC("PRgb"), 32}, {FourCC("XRgb"), 32}, {FourCC("BGrp"), 32},
    {FourCC("VUyp"), 32}, {FourCC("BGrx"), 32}, {FourCC("VUyx"), 32}, {FourCC("UYvy"), 32},
    {FourCC("yuy2"), 8},  {FourCC("yuy3"), 8},  {FourCC("vup7"), 8},  {FourCC("uyv7"), 8},
    {FourCC("vux7"), 8},  {FourCC("VUYA"), 8},  {FourCC("bgra"), 8},  {FourCC("vuya"), 8},
    {FourCC("argb"), 8},  {FourCC("prgb"), 8},  {FourCC("xrgb"), 8},  {FourCC("bgrp"), 8},
    {FourCC("vuyp"), 8},  {FourCC("bgrx"), 8},  {FourCC("vuyx"), 8},  {FourCC("uyvy"), 8},
};

// A linear scan where the first match wins. A return of 0 marks an unknown format, which RenderCPU
// logs as a wrong bit depth.
template <std::size_t N>
int LookUpDepth(const FormatDepth (&table)[N], int pixelFormat) {
  for (const auto& row : table) {
    if (row.code == pixelFormat) return row.bits;
  }
  return 0;
}

bool IsPremiere(const PF_InData* in_data) { return in_data->appl_id == PF_APPL_ID_PREMIERE; }

// Fills the status message and hint on the shared record after clearing its GPU fields; the
// Premiere hint names the General tab. With no out_data, only the status record changes and
// nothing reaches the host.
void RaiseGpuOnlyMessage(PF_InData* in_data, PF_OutData* out_data, Machine::SystemInfo& status) {
  status.gpuName.clear();
  status.gpuFramework.clear();
  status.statusMessage = "Quorvex cannot render using CPU only.";
  status.statusHint = std::string(IsPremiere(in_data) ? "Go in File > Project Settings > General"
                                                      : "Go in File > Project Settings") +
                      " and select 'Mercury GPU Acceleration'";
  if (!out_data) return;
  CopyReturnMessage(in_data, out_data,
                    "Wrong Settings for GPU Acceleration\n\nSorry, the current version of the plugin only "
                    "supports GPU acceleration. " +
                        status.statusHint);
  out_data->out_flags |= PF_OutFlag_DISPLAY_ERROR_MESSAGE;
}

// One step on the shared status record: the second software render without a GPU device shows
// the message once.
void NoteSoftwareRender(PF_InData* in_data, PF_OutData* out_data) {
  // Trace with gpuDown set: the first call finds cpuFallbackSeen false, shows nothing and sets the
  // flag. The second call finds the flag set and the message empty, so the message is raised.
  // While statusMessage stays non-empty, later calls raise nothing. Without gpuDown the flag never
  // turns on.
  auto status = Machine::SkeletonInfo::getInstance().lock();
  if (status->statusMessage.empty() && status.record().cpuFallbackSeen) {
    RaiseGpuOnlyMessage(in_data, out_data, *status);
  }
  if (status.record().gpuDown) status.record().cpuFallbackSeen = true;
}

// The world suite's answer goes to err; Premiere's own suite decides the format there.
PF_PixelFormat InputPixelFormat(PF_InData* in_data, PF_OutData* out_data, PF_LayerDef* input, PF_Err& err) {
  AEFX_SuiteScoper<PF_WorldSuite2> worldSuite(in_data, kPFWorldSuite, kPFWorldSuiteVersion2, out_data);
  PF_PixelFormat format = PF_PixelFormat_INVALID;
  // err keeps only the world suite's result; in Premiere the pixel format suite's answer then
  // replaces the format.
  err = worldSuite->PF_GetPixelFormat(input, &format);
  if (IsPremiere(in_data)) {
    AEFX_SuiteScoper<PF_PixelFormatSuite> pixelFormatSuite(in_data, kPFPixelFormatSuite,
                                                           kPFPixelFormatSuiteVersion1, out_data);
    PrPixelFormat premiereFormat = PF_PixelFormat_INVALID;
    pixelFormatSuite->GetPixelFormat(input, &premiereFormat);
    format = premiereFormat;
  }
  return format;
}

template <typename Pixel>
void DimWorld(PF_LayerDef* input, PF_LayerDef* output, PF_InData* in_data) {
  // dim is overloaded, so the typed PixelFunction variable selects the overload that matches
  // Pixel.
  const PixelFunction<Pixel> halve = dim;
  iterateParallel(halve, nullptr, input, output, in_data);
}

// Examples: 255 becomes 127 in 8-bit, 32768 becomes 16384 in 16-bit, and 1.0 becomes 0.5 in float.
template <typename Channel>
Channel Half(Channel channel) {
  // Integer channels truncate toward zero; float channels round back from double.
  return static_cast<Channel>(static_cast<double>(channel) * 0.5);
}

template <typename Pixel>
PF_Err DimPixel(const Pixel* in, Pixel* out) {
  // All four channels are read before any write, which is what lets in and out point at the same
  // pixel.
  const auto alpha = in->alpha;
  const auto red = Half(in->red);
  const auto green = Half(in->green);
  const auto blue = Half(in->blue);
  out->red = red;
  out->green = green;
  out->blue = blue;
  out->alpha = alpha;
  return PF_Err_NONE;
}

}  // namespace

// The status step runs before the format query, so even a render that then fails on bit depth
// counts toward the GPU-only message. For example, Premiere's v210 gives depth 10, which falls to
// default and returns BAD_CALLBACK_PARAM.
PF_Err RenderCPU(PF_InData* in_data, PF_OutData* out_data, PF_LayerDef* input, PF_LayerDef* output) {
  if (!input || !output || !in_data) {
    LOG_ERROR("Input or Output data is unavailable");
    return PF_Err_INTERNAL_STRUCT_DAMAGED;
  }
  NoteSoftwareRender(in_data, out_data);

  PF_Err err = PF_Err_NONE;
  const PF_PixelFormat format = InputPixelFormat(in_data, out_data, input, err);
  switch (const int depth = GetBitDepth(in_data, format)) {
    case 8:
      DimWorld<PF_Pixel>(input, output, in_data);
      break;
    case 16:
      DimWorld<PF_Pixel16>(input, output, in_data);
      break;
    case 32:
      DimWorld<PF_PixelFloat>(input, output, in_data);
      break;
    default:
      LOG_ERROR("Wrong bitdepth: " << depth);
      err = PF_Err_BAD_CALLBACK_PARAM;
  }
  return err;
}

// A null in_data falls back to the After Effects table.
int GetBitDepth(PF_InData* in_data, int pixelFormat) {
  if (in_data && IsPremiere(in_data)) return LookUpDepth(kPremiereFormats, pixelFormat);
  return LookUpDepth(kAfterEffectsFormats, pixelFormat);
}

// These are the PixelFunction targets that DimWorld picks; refcon, x and y are ignored.
PF_Err dim(void*, A_long, A_long, PF_Pixel* in, PF_Pixel* out) { return DimPixel(in, out); }
PF_Err dim(void*, A_long, A_long, PF_Pixel16* in, PF_Pixel16* out) { return DimPixel(in, out); }
PF_Err dim(void*, A_long, A_long, PF_PixelFloat* in, PF_PixelFloat* out) { return DimPixel(in, out); }

// Each overload forwards to the shared IterateRows template, which returns BAD_CALLBACK_PARAM for
// a missing argument before any row runs.
PF_Err iterateParallel(PixelFunction<PF_Pixel> fn, void* refcon, PF_LayerDef* src, PF_LayerDef* dst,
                       PF_InData* in_data) {
  return IterateRows(fn, refcon, src, dst, in_data);
}
PF_Err iterateParallel(PixelFunction<PF_Pixel16> fn, void* refcon, PF_LayerDef* src, PF_LayerDef* dst,
                       PF_InData* in_data) {
  return IterateRows(fn, refcon, src, dst, in_data);
}
PF_Err iterateParallel(PixelFunction<PF_PixelFloat> fn, void* refcon, PF_LayerDef* src, PF_LayerDef* dst,
                       PF_InData* in_data) {
  return IterateRows(fn, refcon, src, dst, in_data);
}

#if defined(AE_OS_MAC)

namespace {

// Carries the typed row callback and its job through the single context pointer that
// dispatch_apply_f passes along.
struct RowCall {
  const void* job;
  void (*runRow)(const void*, A_long);
};

// Turns dispatch_apply_f's size_t iteration index back into the A_long row; the index fits because
// the count came from an A_long height.
void RunRowCall(void* call, size_t y) {
  const auto* row = static_cast<const RowCall*>(call);
  row->runRow(row->job, static_cast<A_long>(y));
}

}  // namespace

// One iteration per row; dispatch_apply_f returns when every row is done.
void RunRowsInParallel(A_long height, const void* job, void (*runRow)(const void* job, A_long y)) {
  // call can live on this stack frame because the apply is synchronous. A height of 0 runs no
  // iterations.
  RowCall call{job, runRow};
  dispatch_apply_f(static_cast<size_t>(height), dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), &call,
                   RunRowCall);
}

#endif  // AE_OS_MAC
