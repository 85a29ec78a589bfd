// A clip of PNG files: a folder of frames or a numbered printf pattern.
#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>

#include "host/FrameClip.h"

namespace qvx::host {

namespace fs = std::filesystem;

namespace {
// A numbered file name such as "f%04d.png", parsed rather than handed to printf, so that a
// pattern with any other conversion is refused instead of reading arguments that do not exist.
struct NumberPattern {
  // The text before the number, with each "%%" already turned into "%".
  std::string prefix;
  std::string suffix;
  // The minimum number of digits, zero-padded; 0 means no padding.
  int width = 0;

  std::string Name(int number) const {
    std::string digits = std::to_string(number);
    // With width 4, number 7 becomes "0007"; numbers wider than the width are not cut.
    if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<size_t>(width) - digits.size(), '0');
    return prefix + digits + suffix;
  }
};

std::string Unescape(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    // "%%" stands for one percent sign, as in printf: "a%%b" becomes "a%b".
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
    plain += text[i];
  }
  return plain;
}

// Returns the position of the first '%' that is not part of a "%%", or none.
std::optional<size_t> FindConversion(const std::string& pattern) {
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] != '%') continue;
    if (i + 1 < pattern.size() && pattern[i + 1] == '%') {
      ++i;
      continue;
    }
    return i;
  }
  return std::nullopt;
}

NumberPattern ParsePattern(const std::string& pattern) {
  // For "f%04d.png" the conversion starts after "f", the digits are "04", the suffix is ".png",
  // and the width is 4.
  const auto start = FindConversion(pattern);
  const std::string refusal = "pattern '" + pattern + "' must hold one number conversion such as %04d";
  if (!start) throw FrameError(refusal);
  size_t end = *start + 1;
  while (end < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[end]))) ++end;
  // Only digits may sit between '%' and 'd'; flags, precision or any other conversion refuse the
  // pattern.
  if (end >= pattern.size() || pattern[end] != 'd') throw FrameError(refusal);
  const std::string digits = pattern.substr(*start + 1, end - *start - 1);
  const std::string suffix = pattern.substr(end + 1);
  // A second conversion in the suffix is refused too, so the pattern holds exactly one.
  if (FindConversion(suffix)) throw FrameError(refusal);
  NumberPattern parsed;
  parsed.prefix = Unescape(pattern.substr(0, *start));
  parsed.suffix = Unescape(suffix);
  // The width is capped at 16 digits.
  parsed.width = digits.empty() ? 0 : std::min(std::stoi(digits), 16);
  return parsed;
}

std::vector<std::string> FilesOfPattern(const std::string& pattern) {
  const NumberPattern parsed = ParsePattern(pattern);
  std::vector<std::string> files;
  // Numbering starts at 0 when that file exists and at 1 otherwise, and stops at the first missing
  // number, so a gap ends the clip.
  const int first = fs::exists(parsed.Name(0)) ? 0 : 1;
  for (int number = first; fs::exists(parsed.Name(number)); ++number) files.push_back(parsed.Name(number));
  return files;
}

// The extension is compared case-insensitively, so ".PNG" also counts.
bool IsPng(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".png";
}

std::vector<std::string> FilesOfFolder(const std::string& folder) {
  std::vector<std::string> files;
  // This form of directory_iterator throws std::filesystem::filesystem_error when the folder
  // cannot be read.
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.is_regular_file() && IsPng(entry.path())) files.push_back(entry.path().string());
  }
  // Plain byte order, so "f10.png" sorts before "f2.png".
  std::sort(files.begin(), files.end());
  return files;
}

class PngClip : public FrameClip {
 public:
  // Reads the first file right away to fix the clip's size; the file list must not be empty, which
  // OpenPngClip makes sure of.
  PngClip(std::string input, std::vector<std::string> files, FrameRate rate)
      : input_(std::move(input)), files_(std::move(files)), rate_(rate) {
    const RgbaImage first = ReadPng(files_.front());
    width_ = first.width;
    height_ = first.height;
  }
  int FrameCount() const override { return static_cast<int>(files_.size()); }
  int Width() const override { return width_; }
  int Height() const override { return height_; }
  FrameRate Rate() const override { return rate_; }
  std::string Describe() const override { return std::to_string(files_.size()) + " PNG frames from " + input_; }

  // Each call reads the file again, with nothing cached here; at() throws std::out_of_range for a
  // bad index.
  RgbaImage Frame(int index) const override {
    const std::string& path = files_.at(static_cast<size_t>(index));
    RgbaImage image = ReadPng(path);
    if (image.width != width_ || image.height != height_) {
      throw FrameError("frame '" + path + "' is " + std::to_string(image.width) + "x" +
                       std::to_string(image.height) + ", but the clip's first frame is " +
                       std::to_string(width_) + "x" + std::to_string(height_));
    }
    return image;
  }

 private:
  std::string input_;
  std::vector<std::string> files_;
  FrameRate rate_;
  int width_ = 0;
  int height_ = 0;
};
}  // namespace

std::unique_ptr<FrameClip> OpenPngClip(const std::string& input, FrameRate rate) {
  std::error_code error;
  // The error-code form returns false instead of throwing when the path cannot be examined.
  const bool folder = fs::is_directory(input, error);
  // Anything that is not a folder must hold a '%' to be taken as a pattern.
  if (!folder && input.find('%') == std::string::npos) {
    throw FrameError("input '" + input + "' is neither a folder nor a numbered pattern such as f%04d.png");
  }
  std::vector<std::string> files = folder ? FilesOfFolder(input) : FilesOfPattern(input);
  if (files.empty()) throw FrameError("no PNG frames found at '" + input + "'");
  return std::make_unique<PngClip>(input, std::move(files), rate);
}

}  // namespace qvx::host
