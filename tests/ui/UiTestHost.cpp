/*
 * Acts as a fake host for the plug-in's UI. The constructor points the file-level pointers at this
 * host and its counters, so the handle functions served through FindHostSuite count locks, unlocks
 * and live handles for this host. MakeGlobalData builds the global handle and an optional picture.
 * FreeGlobalData tears them down, and SetStatus writes the shared status record.
 */
#include "UiTestHost.h"

#include <cstdlib>
#include <cstring>
#include <new>

#include "MachineInfo.h"
#include "Suites.h"

namespace uitest {
namespace {

UiTestHost* activeHost = nullptr;
HandleCounts* activeHandles = nullptr;

// A handle is a pointer to its block; the block carries nothing else.
PF_Handle NewHandle(A_u_long size) {
  // A zero size still allocates one byte, so the handle never wraps an empty request, and calloc
  // leaves the block zero-filled.
  auto** handle = new void*(std::calloc(size ? size : 1, 1));
  ++activeHandles->live;
  return handle;
}
void* LockHandle(PF_Handle handle) {
  ++activeHandles->locks;
  return *handle;
}
void UnlockHandle(PF_Handle) { ++activeHandles->unlocks; }
void DisposeHandle(PF_Handle handle) {
  // A null handle returns before the live count drops, so disposing an unset handle keeps the
  // count balanced.
  if (!handle) return;
  std::free(*handle);
  delete handle;
  --activeHandles->live;
}

PF_HandleSuite1 handleSuite{NewHandle, LockHandle, UnlockHandle, DisposeHandle, nullptr, nullptr};

const void* FindHostSuite(const std::string& name, int32_t version) {
  // The handle suite is matched by name alone, at any version; every other name goes to the
  // Drawbot lookup.
  if (name == kPFHandleSuite) return &handleSuite;
  return drawbot::findSuite(name.c_str(), version);
}

void FillPicture(unsigned char* bytes, const AboutPicture& picture) {
  // Four channels are written as B, G, R and then a zero byte; any other channel count writes R,
  // G, B.
  const bool bgr = picture.channels == 4;
  for (int i = 0; i < picture.width * picture.height; ++i) {
    const drawbot::Rgba8 colour = i == 0 ? kPictureFirstPixel : kPictureBody;
    unsigned char* pixel = bytes + static_cast<std::ptrdiff_t>(i) * picture.channels;
    pixel[0] = bgr ? colour.blue : colour.red;
    pixel[1] = colour.green;
    pixel[2] = bgr ? colour.red : colour.blue;
    if (bgr) pixel[3] = 0;  // ignored by the layout the plug-in names
  }
}

}  // namespace

UiTestHost::UiTestHost() {
  activeHost = this;
  activeHandles = &handles_;
  suites_.OfferThrough(FindHostSuite);
  inData_.pica_basicP = suites_.Basic();
  inData_.appl_id = PF_APPL_ID_AE;
}

UiTestHost::~UiTestHost() {
  FreeGlobalData();
  activeHost = nullptr;
}

void UiTestHost::MakeGlobalData(const AboutPicture* picture) {
  FreeGlobalData();
  inData_.global_data = NewHandle(sizeof(GlobalData));
  auto* global = new (*inData_.global_data) GlobalData();
  if (!picture) return;
  // For kBgraPicture this is 250 × 70 × 4 = 70000 bytes, and for kRgbPicture 250 × 70 × 3 = 52500.
  const auto size = static_cast<A_u_long>(picture->width * picture->height * picture->channels);
  pixelsHandle_ = NewHandle(size);
  FillPicture(static_cast<unsigned char*>(*pixelsHandle_), *picture);
  image_ = new DrawbotCachedImage{pixelsHandle_, picture->channels, picture->width, picture->height,
                                  picture->pixelLayout};
  global->aboutImage = image_;
}

void UiTestHost::FreeGlobalData() {
  delete image_;
  image_ = nullptr;
  DisposeHandle(pixelsHandle_);
  pixelsHandle_ = nullptr;
  DisposeHandle(inData_.global_data);
  inData_.global_data = nullptr;
}

void SetStatus(const std::string& gpuName, const std::string& gpuFramework, const std::string& message,
               const std::string& hint) {
  auto status = Machine::SkeletonInfo::getInstance().lock();
  status->gpuName = gpuName;
  status->gpuFramework = gpuFramework;
  status->statusMessage = message;
  status->statusHint = hint;
}

}  // namespace uitest
