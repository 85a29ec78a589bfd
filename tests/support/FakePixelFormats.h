// The host's pixel-format answers for tests that play the host: "PF World Suite" 2 (the format of a
// world) and "PF Pixel Format Suite" 1 (Premiere's format of a world, and the list of formats the
// effect declares). A query that fails returns its error and writes nothing, so the caller keeps
// the format it started with. The callbacks carry no context, so the most recently made one
// answers them. Header only: it needs the plug-in interface headers of the test that uses it.
#pragma once
#include <vector>

#include "AE_EffectSuites.h"
#include "FakeBasicSuite.h"

class FakePixelFormats {
 public:
  FakePixelFormats() { Active() = this; }
  ~FakePixelFormats() {
    if (Active() == this) Active() = nullptr;
  }
  FakePixelFormats(const FakePixelFormats&) = delete;
  FakePixelFormats& operator=(const FakePixelFormats&) = delete;

  void OfferTo(FakeBasicSuite& suites) const {
    static const PF_WorldSuite2 worlds{nullptr, nullptr, WorldFormat};
    static const PF_PixelFormatSuite1 formats{AddSupported, ClearSupported, PremiereFormat};
    suites.Offer(kPFWorldSuite, kPFWorldSuiteVersion2, &worlds);
    suites.Offer(kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1, &formats);
  }

  // The world suite's answer, and the worlds it was asked about.
  PF_PixelFormat worldFormat = PF_PixelFormat_INVALID;
  PF_Err worldError = PF_Err_NONE;
  std::vector<const PF_EffectWorld*> worldQueries;
  // The pixel-format suite's answer.
  PrPixelFormat premiereFormat = PF_PixelFormat_INVALID;
  PF_Err premiereError = PF_Err_NONE;
  // The formats declared through the pixel-format suite, in order.
  std::vector<PrPixelFormat> supported;

 private:
  static FakePixelFormats*& Active() {
    static FakePixelFormats* active = nullptr;
    return active;
  }

  static PF_Err WorldFormat(const PF_EffectWorld* world, PF_PixelFormat* format) {
    FakePixelFormats& self = *Active();
    self.worldQueries.push_back(world);
    if (self.worldError) return self.worldError;
    *format = self.worldFormat;
    return PF_Err_NONE;
  }
  static PF_Err PremiereFormat(PF_EffectWorld*, PrPixelFormat* format) {
    FakePixelFormats& self = *Active();
    if (self.premiereError) return self.premiereError;
    *format = self.premiereFormat;
    return PF_Err_NONE;
  }
  static PF_Err AddSupported(PF_ProgPtr, PrPixelFormat format) {
    Active()->supported.push_back(format);
    return PF_Err_NONE;
  }
  static PF_Err ClearSupported(PF_ProgPtr) {
    Active()->supported.clear();
    return PF_Err_NONE;
  }
};
