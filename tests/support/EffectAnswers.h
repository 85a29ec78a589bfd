// What the effect answers its host, written out once for every test area that checks it (the
// plug-in alone, through a host, through the command line): the software render's halving of a
// pixel, the GPU-only message, the version and flag words of global set-up, and what a missing
// about image shows. Header only: it needs the plug-in interface headers of the test that uses it.
#pragma once
#include <cstdint>

#include "AE_Effect.h"

namespace answers {

// A software render halves red, green and blue (integers truncated toward zero) and keeps alpha.
inline constexpr PF_Pixel kHalvingInput{200, 255, 1, 128};
inline constexpr PF_Pixel kHalvingOutput{200, 127, 0, 64};
inline constexpr PF_PixelFloat kHalvingInputFloat{1.0f, 0.3f, -0.5f, 2.0f};
inline constexpr PF_PixelFloat kHalvingOutputFloat{1.0f, 0.15f, -0.25f, 1.0f};

// From the second software render while no GPU device is set up, once: the return message, with
// the display flag, and the status record's message and hint.
inline constexpr char kGpuOnlyMessageAfterEffects[] =
    "Wrong Settings for GPU Acceleration\n\nSorry, the current version of the plugin only supports GPU acceleration. "
    "Go in File > Project Settings and select 'Mercury GPU Acceleration'";
inline constexpr char kGpuOnlyMessagePremiere[] =
    "Wrong Settings for GPU Acceleration\n\nSorry, the current version of the plugin only supports GPU acceleration. "
    "Go in File > Project Settings > General and select 'Mercury GPU Acceleration'";
static_assert(sizeof kGpuOnlyMessageAfterEffects - 1 == 177 && sizeof kGpuOnlyMessagePremiere - 1 == 187,
              "the messages' lengths, which fit the host's 256-byte field");
inline constexpr char kGpuOnlyHintAfterEffects[] =
    "Go in File > Project Settings and select 'Mercury GPU Acceleration'";
inline constexpr char kGpuOnlyHintPremiere[] =
    "Go in File > Project Settings > General and select 'Mercury GPU Acceleration'";
inline constexpr char kGpuOnlyStatus[] = "Quorvex cannot render using CPU only.";
inline constexpr int32_t kDisplayErrorMessageFlag = 0x100;

// Global set-up: my_version is set, out_flags gets these bits added, out_flags2 is set; the
// registration resource carries the same three words.
inline constexpr uint32_t kMyVersion = 0x00098001;
inline constexpr int32_t kOutFlags = 0x02008404;
inline constexpr int32_t kOutFlags2 = 0x0B001408;

// An about image that cannot be loaded: the return message (with the display flag) and the text
// of global set-up's ERROR line; set-up goes on and returns 0.
inline constexpr char kAboutImageMissingMessage[] = "Cannot Load Image";
inline constexpr char kAboutImageMissingError[] = "Error loading about image";

}  // namespace answers
