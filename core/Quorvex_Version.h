// The effect's registration data, defined once: PluginDataEntryFunction, GlobalSetup and the
// registration resource (PiPL) all read these values.
#pragma once
#include "AE_Effect.h"

namespace quorvex {

inline constexpr char kDisplayName[] = "Quorvex";
inline constexpr char kMatchName[] = "KWTLQRVX";
inline constexpr char kCategory[] = "Halvardine";
inline constexpr char kEntryPointName[] = "EffectMain";
inline constexpr A_long kPluginKind = PF_KIND_EFFECT;  // 'eFKT'

// The host SDK's effect interface version the effect is built against.
inline constexpr A_long kInterfaceVersionMajor = 13;
inline constexpr A_long kInterfaceVersionMinor = 28;
inline constexpr A_long kReservedInfo = 8;

inline constexpr int kVersionMajor = 1;
inline constexpr int kVersionMinor = 3;
inline constexpr int kVersionBugfix = 0;
inline constexpr int kVersionStage = PF_Stage_DEVELOP;
inline constexpr int kVersionBuild = 1;
inline constexpr A_u_long kEffectVersion =
    PF_VERSION(kVersionMajor, kVersionMinor, kVersionBugfix, kVersionStage, kVersionBuild);
static_assert(kEffectVersion == 0x00098001);

inline constexpr PF_OutFlags kOutFlags =
    PF_OutFlag_NON_PARAM_VARY | PF_OutFlag_PIX_INDEPENDENT | PF_OutFlag_CUSTOM_UI | PF_OutFlag_DEEP_COLOR_AWARE;
inline constexpr PF_OutFlags2 kOutFlags2 =
    PF_OutFlag2_PARAM_GROUP_START_COLLAPSED_FLAG | PF_OutFlag2_SUPPORTS_SMART_RENDER |
    PF_OutFlag2_FLOAT_COLOR_AWARE | PF_OutFlag2_CUSTOM_UI_ASYNC_MANAGER | PF_OutFlag2_SUPPORTS_GPU_RENDER_F32 |
    PF_OutFlag2_SUPPORTS_THREADED_RENDERING;
static_assert(kOutFlags == 0x02008404);
static_assert(kOutFlags2 == 0x0B001408);

// Names the log file on both platforms and finds the bundle's resources on macOS.
inline constexpr char kBundleIdentifier[] = "com.halvardine.quorvex";
inline constexpr char kCompanyName[] = "Halvardine";

}  // namespace quorvex
