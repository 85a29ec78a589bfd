/*
 * Builds PNG files as byte strings: the signature and IHDR, one IDAT of zlib-compressed rows, and
 * IEND. Each is wrapped as a chunk with its big-endian length and a CRC-32 over type and data.
 * SolidRgbaPng joins the pieces into a one-colour 8-bit RGBA picture, and tests may join them in
 * other ways.
 */
#include "PngFixtures.h"

#include <zlib.h>

#include <fstream>
#include <stdexcept>
#include <vector>

namespace qvx::host::test {

namespace {
// Most significant byte first, as PNG lengths and fields need: 13 gives 00 00 00 0D.
std::string BigEndian(uint32_t value) {
  return {static_cast<char>(value >> 24), static_cast<char>(value >> 16), static_cast<char>(value >> 8),
          static_cast<char>(value)};
}
}  // namespace

std::string PngChunk(std::string_view type, std::string_view data) {
  const std::string body = std::string(type) + std::string(data);
  const auto crc = static_cast<uint32_t>(
      crc32(0, reinterpret_cast<const Bytef*>(body.data()), static_cast<uInt>(body.size())));
  // The length counts the data only, not the type or the CRC.
  return BigEndian(static_cast<uint32_t>(data.size())) + body + BigEndian(crc);
}

std::string PngStart(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType) {
  const std::string header = BigEndian(width) + BigEndian(height) +
                             std::string{static_cast<char>(bitDepth), static_cast<char>(colourType), 0, 0, 0};
  return std::string("\x89PNG\r\n\x1a\n", 8) + PngChunk("IHDR", header);
}

std::string PngPixels(std::string_view rows) {
  // compress2 lowers size to the bytes it actually wrote, and only those go into the chunk.
  uLongf size = compressBound(static_cast<uLong>(rows.size()));
  std::vector<Bytef> packed(size);
  if (compress2(packed.data(), &size, reinterpret_cast<const Bytef*>(rows.data()), static_cast<uLong>(rows.size()),
                Z_BEST_COMPRESSION) != Z_OK) {
    throw std::runtime_error("zlib could not compress the fixture");
  }
  return PngChunk("IDAT", std::string_view(reinterpret_cast<const char*>(packed.data()), size));
}

std::string PngEnd() { return PngChunk("IEND", ""); }

std::string SolidRgbaPng(uint32_t width, uint32_t height, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha) {
  // Each row opens with filter byte 0, then four bytes per pixel, so width 2 gives rows of 9
  // bytes.
  std::string row(1, '\0');
  for (uint32_t x = 0; x < width; ++x) {
    row += {static_cast<char>(red), static_cast<char>(green), static_cast<char>(blue), static_cast<char>(alpha)};
  }
  std::string rows;
  for (uint32_t y = 0; y < height; ++y) rows += row;
  return PngStart(width, height, 8, 6) + PngPixels(rows) + PngEnd();
}

void WriteBytes(const std::filesystem::path& path, std::string_view bytes) {
  std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace qvx::host::test
