// A minimal in-process host for the core unit tests: suites found by name, handles from the C
// heap, the pixel-format suites, a recorded add_param, a parameter checkout from a table, and
// switches to make calls fail.
#pragma once
#include <cstdarg>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "AE_EffectSuites.h"
#include "AE_GeneralPlug.h"
#include "FakeBasicSuite.h"
#include "FakePixelFormats.h"

namespace fake {

class Host {
 public:
  Host();
  ~Host();
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  PF_InData in_data{};
  PF_OutData out_data{};

  // Recorded calls
  std::vector<PF_ParamDef> addedParams;

  // Behaviour
  FakeBasicSuite suites;     // its `missing` names suites the host pretends not to have
  FakePixelFormats formats;  // the world and pixel-format suites, with the formats declared
  PF_Err addParamError = PF_Err_NONE;  // non-zero: every add_param fails with it
  PF_Err registerWithAEGPError = PF_Err_NONE;
  AEGP_PluginID pluginIdToGive = 77;
  PF_Err newEffectError = PF_Err_NONE;
  bool failNewHandle = false;
  std::function<void()> onSprintf;  // runs inside the host's sprintf (may throw)

  // Parameter checkout
  std::map<PF_ParamIndex, PF_ParamDef> checkoutValues;
  PF_Err checkoutError = PF_Err_NONE;
  PF_Err checkinError = PF_Err_NONE;
  int checkins = 0;

  // Handles
  std::size_t liveHandles() const { return handles_.size(); }
  std::size_t handleSize(PF_Handle handle) const;

  static Host* current;

 private:
  friend struct Callbacks;
  std::map<PF_Handle, std::size_t> handles_;
  PF_UtilCallbacks utils_{};
};

}  // namespace fake
