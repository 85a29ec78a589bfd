// The suite tables and callback tables the stand-in hosts hand to the plug-in.
#pragma once
#include "AE_EffectSuites.h"
#include "AE_GeneralPlug.h"

namespace qvx::host {

struct HostState;

SPBasicSuite* BasicSuite();
const AEGP_UtilitySuite3& UtilitySuite();
const AEGP_PFInterfaceSuite1& PFInterfaceSuite();
const AEGP_EffectSuite2& EffectSuite();
const PF_WorldSuite2& WorldSuite();
const PF_PixelFormatSuite1& PixelFormatSuite();
PF_InteractCallbacks InteractCallbacks();
PF_UtilCallbacks* UtilCallbacks();

// Fills a host's suite table with every suite the stand-in offers.
void RegisterHostSuites(HostState& host);

}  // namespace qvx::host
