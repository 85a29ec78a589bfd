// The least of a host a software render needs: a basic suite that offers "PF World Suite" 2 and
// "PF Pixel Format Suite" 1 (answering with the formats a test sets), and the ANSI strcpy callback.
#pragma once
#include <cstring>
#include <string>

#include "AE_EffectSuites.h"

struct FakeHost {
  // What the two suites answer; one fake host per test.
  inline static PF_PixelFormat worldFormat = PF_PixelFormat_INVALID;
  inline static PF_Err worldResult = PF_Err_NONE;
  inline static PrPixelFormat premiereFormat = PF_PixelFormat_INVALID;
  inline static bool offerSuites = true;
  inline static int suitesHeld = 0;

  explicit FakeHost(A_long applicationId) {
    worldFormat = premiereFormat = PF_PixelFormat_INVALID;
    worldResult = PF_Err_NONE;
    offerSuites = true;
    suitesHeld = 0;
    basic.AcquireSuite = &AcquireSuite;
    basic.ReleaseSuite = &ReleaseSuite;
    utils.ansi.strcpy = [](A_char* dest, const A_char* src) { return std::strcpy(dest, src); };
    in_data.appl_id = applicationId;
    in_data.pica_basicP = &basic;
    in_data.utils = &utils;
  }

  PF_InData in_data{};
  PF_OutData out_data{};

 private:
  static SPErr AcquireSuite(const char* name, int32_t version, const void** suite) {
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
    *suite = nullptr;
    if (offerSuites && std::string(name) == kPFWorldSuite && version == kPFWorldSuiteVersion2) *suite = &world;
    if (offerSuites && std::string(name) == kPFPixelFormatSuite && version == kPFPixelFormatSuiteVersion1) {
      *suite = &pixelFormat;
    }
    if (!*suite) return kSPSuiteNotFoundError;
    ++suitesHeld;
    return kSPNoError;
  }
  static SPErr ReleaseSuite(const char*, int32_t) {
    --suitesHeld;
    return kSPNoError;
  }

  SPBasicSuite basic{};
  PF_UtilCallbacks utils{};
};
