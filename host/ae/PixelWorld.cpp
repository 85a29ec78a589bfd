/*
 * Maps the three pixel depths to bit counts, byte sizes and each host's format codes, and builds
 * zero-filled, row-padded ARGB worlds. While it lives, each PixelWorld notes its data pointer and
 * depth in a shared WorldRegistry. That way, a depth can later be found from nothing but the data
 * pointer of a copied layer record.
 */
#include "host/ae/PixelWorld.h"

#include "PrSDKPixelFormat.h"

namespace qvx::host {

std::optional<PixelDepth> ParsePixelDepth(std::string_view bits) {
  if (bits == "8") return PixelDepth::Eight;
  if (bits == "16") return PixelDepth::Sixteen;
  if (bits == "32") return PixelDepth::Float;
  return std::nullopt;
}

int BitsOf(PixelDepth depth) {
  switch (depth) {
    case PixelDepth::Eight: return 8;
    case PixelDepth::Sixteen: return 16;
    case PixelDepth::Float: return 32;
  }
  return 0;
}

// Four channels of bits/8 bytes each: 8 gives 4 bytes, 16 gives 8, and 32 (float) gives 16.
size_t BytesPerPixel(PixelDepth depth) { return static_cast<size_t>(BitsOf(depth) / 2); }

PF_PixelFormat AfterEffectsFormat(PixelDepth depth) {
  switch (depth) {
    case PixelDepth::Eight: return PF_PixelFormat_ARGB32;
    case PixelDepth::Sixteen: return PF_PixelFormat_ARGB64;
    case PixelDepth::Float: return PF_PixelFormat_ARGB128;
  }
  return PF_PixelFormat_INVALID;
}

A_long PremiereFormat(PixelDepth depth) {
  switch (depth) {
    case PixelDepth::Eight: return PrPixelFormat_ARGB_4444_8u;
    case PixelDepth::Sixteen: return PrPixelFormat_ARGB_4444_16u;
    case PixelDepth::Float: return PrPixelFormat_ARGB_4444_32f;
  }
  return PrPixelFormat_Invalid;
}

std::optional<PixelDepth> DepthOfPremiereFormat(A_long format) {
  // A reverse lookup by trying each depth in turn; a code matching none of them gives no depth.
  for (PixelDepth depth : {PixelDepth::Eight, PixelDepth::Sixteen, PixelDepth::Float}) {
    if (PremiereFormat(depth) == format) return depth;
  }
  return std::nullopt;
}

void WorldRegistry::Note(const void* data, PixelDepth depth) {
  std::lock_guard lock(mutex_);
  // A second note for the same pointer overwrites the first.
  depths_[data] = depth;
}

void WorldRegistry::Forget(const void* data) {
  std::lock_guard lock(mutex_);
  depths_.erase(data);
}

std::optional<PixelDepth> WorldRegistry::DepthOf(const void* data) const {
  std::lock_guard lock(mutex_);
  const auto found = depths_.find(data);
  if (found == depths_.end()) return std::nullopt;
  return found->second;
}

PixelWorld::PixelWorld(WorldRegistry& registry, A_long width, A_long height, PixelDepth depth)
    : registry_(registry), depth_(depth) {
  const size_t packed = static_cast<size_t>(width) * BytesPerPixel(depth);
  // Rounds each row up to a multiple of 64 bytes: 100 pixels at 8 bits pack into 400 bytes and get
  // rowbytes 448.
  const size_t rowbytes = (packed + 63) / 64 * 64;
  // resize zero-fills the buffer, so a new world starts with every channel at zero.
  storage_.resize(rowbytes * static_cast<size_t>(height) + 64);
  layer_.data = reinterpret_cast<PF_PixelPtr>(storage_.data());
  layer_.rowbytes = static_cast<A_long>(rowbytes);
  layer_.width = width;
  layer_.height = height;
  layer_.extent_hint = {0, 0, width, height};
  layer_.pix_aspect_ratio = {1, 1};
  // Only the 8-bit depth leaves out the deep flag.
  layer_.world_flags = PF_WorldFlag_WRITEABLE | (depth == PixelDepth::Eight ? 0 : PF_WorldFlag_DEEP);
  registry_.Note(layer_.data, depth);
}

PixelWorld::~PixelWorld() { registry_.Forget(layer_.data); }

}  // namespace qvx::host
