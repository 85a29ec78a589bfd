// Fault injection for the Premiere Pro style host's suite calls: a call fails with a chosen code or
// reports success without handing anything out. Calls are counted so tests see what was asked.
#pragma once
#include <array>
#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include "PrSDKTypes.h"

namespace qvx::host::premiere {

enum class PremiereCall {
  GetDeviceInfo,
  CreateGPUPPix,
  GetGPUPPixData,
  GetGPUPPixDeviceIndex,
  DisposePPix,
  GetBounds,
  GetRowBytes,
  GetPixelAspectRatio,
  GetPixelFormat,
  GetFieldOrder,
  GetTicksPerSecond,
  GetParam,
  Count
};

struct PremiereFault {
  prSuiteError code = suiteError_NoError;
  bool nothing = false;  // success, but no frame (or value) handed out
};

class PremiereFaults {
 public:
  // The subject is the call's ordinal (0 for the first call of that kind), or for GetParam the
  // parameter index the plug-in asks for; none means every call.
  void Fail(PremiereCall call, prSuiteError code, std::optional<long> subject = std::nullopt);
  void GiveNothing(PremiereCall call, std::optional<long> subject = std::nullopt);
  void Clear();

  std::optional<PremiereFault> OnCall(PremiereCall call, std::optional<long> subject = std::nullopt);
  long Calls(PremiereCall call) const;

 private:
  struct Planned {
    PremiereCall call;
    std::optional<long> subject;
    PremiereFault fault;
  };
  static std::size_t Slot(PremiereCall call) { return static_cast<std::size_t>(call); }

  mutable std::mutex mutex_;
  std::vector<Planned> planned_;
  std::array<long, static_cast<std::size_t>(PremiereCall::Count)> calls_{};
};

}  // namespace qvx::host::premiere
