// A small host for driving the plug-in's custom UI directly: a basic suite that serves the
// Drawbot, custom-UI and handle suites and counts every acquisition and release, a handle suite
// that counts locks, and the global data with an about image, as global set-up leaves them.
#pragma once
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "AE_EffectSuites.h"
#include "CustomUi.h"
#include "DrawingSession.h"
#include "FakeBasicSuite.h"
#include "core/Quorvex.h"

namespace uitest {

struct HandleCounts {
  int locks = 0;
  int unlocks = 0;
  int live = 0;
};

// The about image in one of the layouts the two loaders produce.
struct AboutPicture {
  int width;
  int height;
  int channels;     // 3: R, G, B (mac build); 4: B, G, R, A (win build)
  int pixelLayout;  // 0 or 3
};
inline void PrintTo(const AboutPicture& picture, std::ostream* out) {
  *out << picture.width << "x" << picture.height << ", " << picture.channels << " channels";
}
inline constexpr AboutPicture kRgbPicture{250, 70, 3, kDRAWBOT_PixelLayout_24RGB};
inline constexpr AboutPicture kBgraPicture{250, 70, 4, kDRAWBOT_PixelLayout_32BGR};
// The colour the synthetic picture has in its first pixel, and everywhere else.
inline constexpr drawbot::Rgba8 kPictureFirstPixel{200, 120, 40, 255};
inline constexpr drawbot::Rgba8 kPictureBody{60, 90, 150, 255};

class UiTestHost {
 public:
  UiTestHost();
  ~UiTestHost();
  UiTestHost(const UiTestHost&) = delete;
  UiTestHost& operator=(const UiTestHost&) = delete;

  // Global data as global set-up leaves it: with the picture, or without one (failed load).
  void MakeGlobalData(const AboutPicture* picture);

  PF_InData* in_data() { return &inData_; }
  PF_OutData* out_data() { return &outData_; }
  FakeBasicSuite& suites() { return suites_; }
  const HandleCounts& handles() const { return handles_; }

 private:
  void FreeGlobalData();

  PF_InData inData_{};
  PF_OutData outData_{};
  FakeBasicSuite suites_;
  HandleCounts handles_;
  PF_Handle pixelsHandle_ = nullptr;
  DrawbotCachedImage* image_ = nullptr;
};

// The status record's strings, set directly as the render paths would leave them.
void SetStatus(const std::string& gpuName, const std::string& gpuFramework, const std::string& message,
               const std::string& hint);

}  // namespace uitest
