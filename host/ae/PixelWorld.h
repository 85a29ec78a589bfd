// A host-owned pixel world (PF_LayerDef) in one of the three ARGB depths, with the format codes
// the hosts report for it.
#pragma once
#include <cstddef>
#include <map>
#include <mutex>
#include <optional>
#include <string_view>
#include <vector>

#include "AE_Effect.h"

namespace qvx::host {

enum class PixelDepth { Eight, Sixteen, Float };

std::optional<PixelDepth> ParsePixelDepth(std::string_view bits);  // "8", "16", "32"
int BitsOf(PixelDepth depth);
size_t BytesPerPixel(PixelDepth depth);
PF_PixelFormat AfterEffectsFormat(PixelDepth depth);  // "argb", "ae16", "ae32"
A_long PremiereFormat(PixelDepth depth);               // 'argb', 'Argb', 'ARgb'
std::optional<PixelDepth> DepthOfPremiereFormat(A_long format);

// Which world data belongs to which depth, so the pixel-format queries can answer for a layer
// record that is a copy of the world's own. Render threads make worlds at once, hence the lock.
class WorldRegistry {
 public:
  void Note(const void* data, PixelDepth depth);
  void Forget(const void* data);
  std::optional<PixelDepth> DepthOf(const void* data) const;

 private:
  mutable std::mutex mutex_;
  std::map<const void*, PixelDepth> depths_;
};

class PixelWorld {
 public:
  // Rows are padded to a multiple of 64 bytes, so rowbytes is wider than the pixels, as in hosts.
  PixelWorld(WorldRegistry& registry, A_long width, A_long height, PixelDepth depth);
  ~PixelWorld();
  PixelWorld(const PixelWorld&) = delete;
  PixelWorld& operator=(const PixelWorld&) = delete;

  PF_LayerDef& Layer() { return layer_; }
  const PF_LayerDef& Layer() const { return layer_; }
  PixelDepth Depth() const { return depth_; }
  std::byte* Row(A_long y) { return storage_.data() + static_cast<size_t>(y) * layer_.rowbytes; }
  const std::byte* Row(A_long y) const {
    return storage_.data() + static_cast<size_t>(y) * layer_.rowbytes;
  }

 private:
  WorldRegistry& registry_;
  PixelDepth depth_;
  std::vector<std::byte> storage_;
  PF_LayerDef layer_{};
};

}  // namespace qvx::host
