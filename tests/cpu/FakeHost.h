// The least of a host a software render needs: a basic suite that offers "PF World Suite" 2 and
// "PF Pixel Format Suite" 1 (answering with the formats a test sets), and the ANSI strcpy callback.
#pragma once
#include <cstring>
#include <string>

#include "AE_EffectSuites.h"
#include "FakeBasicSuite.h"

struct FakeHost {
  // What the two suites answer; one fake host per test.
  inline static PF_PixelFormat worldFormat = PF_PixelFormat_INVALID;
  inline static PF_Err worldResult = PF_Err_NONE;
  inline static PrPixelFormat premiereFormat = PF_PixelFormat_INVALID;

  explicit FakeHost(A_long applicationId) {
    worldFormat = premiereFormat = PF_PixelFormat_INVALID;
    worldResult = PF_Err_NONE;
    OfferSuites();
    utils.ansi.strcpy = [](A_char* dest, const A_char* src) { return std::strcpy(dest, src); };
    in_data.appl_id = applicationId;
    in_data.pica_basicP = suites.Basic();
    in_data.utils = &utils;
  }

  PF_InData in_data{};
  PF_OutData out_data{};
  FakeBasicSuite suites;  // its `missing` names suites the host pretends not to have

 private:
  void OfferSuites() {
    static PF_WorldSuite2 world = [] {
      PF_WorldSuite2 table{};
      table.PF_GetPixelFormat = [](const PF_EffectWorld*, PF_PixelFormat* format) {
        *format = worldFormat;
        return worldResult;
      };
      return table;
    }();
    static PF_PixelFormatSuite1 pixelFormat = [] {
      PF_PixelFormatSuite1 table{};
      table.GetPixelFormat = [](PF_EffectWorld*, PrPixelFormat* format) -> PF_Err {
        *format = premiereFormat;
        return PF_Err_NONE;
      };
      return table;
    }();
    suites.Offer(kPFWorldSuite, kPFWorldSuiteVersion2, &world);
    suites.Offer(kPFPixelFormatSuite, kPFPixelFormatSuiteVersion1, &pixelFormat);
  }

  PF_UtilCallbacks utils{};
};
