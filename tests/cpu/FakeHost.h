// The least of a host a software render needs: a basic suite that offers "PF World Suite" 2 and
// "PF Pixel Format Suite" 1 (answering with the formats a test sets), and the ANSI strcpy callback.
#pragma once
#include <cstring>

#include "FakeBasicSuite.h"
#include "FakePixelFormats.h"

struct FakeHost {
  explicit FakeHost(A_long applicationId) {
    formats.OfferTo(suites);
    utils.ansi.strcpy = [](A_char* dest, const A_char* src) { return std::strcpy(dest, src); };
    in_data.appl_id = applicationId;
    in_data.pica_basicP = suites.Basic();
    in_data.utils = &utils;
  }

  PF_InData in_data{};
  PF_OutData out_data{};
  FakeBasicSuite suites;     // its `missing` names suites the host pretends not to have
  FakePixelFormats formats;  // what the two suites answer

 private:
  PF_UtilCallbacks utils{};
};
