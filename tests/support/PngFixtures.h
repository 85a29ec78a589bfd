// Small PNG files made byte by byte, so a test can break one in the way it needs.
#pragma once
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>

namespace qvx::host::test {

// One chunk: length, type, data and the CRC of type and data.
std::string PngChunk(std::string_view type, std::string_view data);
// The signature and the IHDR chunk.
std::string PngStart(uint32_t width, uint32_t height, uint8_t bitDepth, uint8_t colourType);
// An IDAT chunk of the rows (each led by its filter byte), compressed.
std::string PngPixels(std::string_view rows);
std::string PngEnd();

// A whole 8-bit RGBA picture of one colour.
std::string SolidRgbaPng(uint32_t width, uint32_t height, uint8_t red, uint8_t green, uint8_t blue, uint8_t alpha);

void WriteBytes(const std::filesystem::path& path, std::string_view bytes);

}  // namespace qvx::host::test
