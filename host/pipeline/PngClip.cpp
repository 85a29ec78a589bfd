// A clip of PNG files: a folder of frames (in natural order) or a numbered printf pattern.
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <climits>
#include <filesystem>
#include <map>
#include <optional>

#include "host/pipeline/FrameClip.h"

namespace qvx::host {

namespace fs = std::filesystem;

namespace {
constexpr int kWidestNumber = 16;

// A numbered file name such as "f%04d.png", parsed rather than handed to printf, so that a
// pattern with any other conversion is refused instead of reading arguments that do not exist.
struct NumberPattern {
  std::string folder;  // where the frames are; empty for the working folder
  std::string prefix;  // of the file name
  std::string suffix;
  int width = 0;
  char fill = '0';  // printf pads with spaces unless the width starts with 0

  // Pads on the left with `fill` up to `width` and never cuts a wider number: width 4 with fill
  // '0' makes 7 into "0007", 12345 stays "12345", and width 0 leaves every number as it is.
  std::string Digits(long long number) const {
    std::string digits = std::to_string(number);
    if (static_cast<int>(digits.size()) < width) digits.insert(0, static_cast<size_t>(width) - digits.size(), fill);
    return digits;
  }
  std::string Path(long long number) const { return (fs::path(folder) / (prefix + Digits(number) + suffix)).string(); }

  // The number a file name stands for, when it is one this pattern makes.
  std::optional<long long> NumberOf(const std::string& name) const {
    // The name must start with the prefix, end with the suffix and leave at least one character
    // between them, so with prefix "f" and suffix ".png" the name "f.png" is refused.
    if (name.size() <= prefix.size() + suffix.size() || name.compare(0, prefix.size(), prefix) != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
      return std::nullopt;
    }
    const std::string middle = name.substr(prefix.size(), name.size() - prefix.size() - suffix.size());
    // Strips the leading fill characters; a middle made only of fill, such as "0000", is read as
    // the number 0.
    const size_t first = middle.find_first_not_of(fill);
    const std::string digits = first == std::string::npos ? std::string(1, '0') : middle.substr(first);
    // Up to ten digits cannot overflow stoll; signs, spaces left after the fill and other
    // characters ("-1", "12a") are refused.
    if (digits.size() > 10 || !std::all_of(digits.begin(), digits.end(), [](unsigned char c) { return std::isdigit(c); })) {
      return std::nullopt;
    }
    const long long number = std::stoll(digits);
    // Only names this pattern would make count: with "%04d", "f7.png" and "f00007.png" are
    // refused, since Digits(7) is "0007". Numbers above INT_MAX are refused too.
    if (number > INT_MAX || Digits(number) != middle) return std::nullopt;
    return number;
  }
};

// Turns each "%%" into "%"; a lone '%' is copied as it is.
std::string Unescape(const std::string& text) {
  std::string plain;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 1 < text.size() && text[i + 1] == '%') ++i;
    plain += text[i];
  }
  return plain;
}

// Finds the first '%' that is not half of a "%%": in "a%%b%d" that is position 4. A lone '%' at
// the very end is returned as well.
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

// Accepts only '%', optional zeros, optional width digits, then 'd'. For "frames/f%04d.png" this
// gives folder "frames", prefix "f", fill '0', width 4 and suffix ".png". For "%5d" it gives fill
// ' ' and width 5.
NumberPattern ParsePattern(const std::string& pattern) {
  const auto start = FindConversion(pattern);
  const std::string refusal = "pattern '" + pattern + "' must hold one number conversion such as %04d";
  if (!start) throw FrameError(refusal);
  size_t end = *start + 1;
  NumberPattern parsed;
  // The fill becomes '0' only when zeros follow the '%' directly, as printf's zero flag.
  parsed.fill = ' ';
  for (; end < pattern.size() && pattern[end] == '0'; ++end) parsed.fill = '0';
  const size_t widthStart = end;
  while (end < pattern.size() && std::isdigit(static_cast<unsigned char>(pattern[end]))) ++end;
  if (end >= pattern.size() || pattern[end] != 'd') throw FrameError(refusal);
  const std::string width = pattern.substr(widthStart, end - widthStart);
  // Checking the length first keeps stoi away from a long run of digits.
  if (width.size() > 2 || (!width.empty() && std::stoi(width) > kWidestNumber)) {
    throw FrameError("pattern '" + pattern + "' asks for numbers " + width + " digits wide; the widest is " +
                     std::to_string(kWidestNumber));
  }
  parsed.width = width.empty() ? 0 : std::stoi(width);
  const std::string suffix = pattern.substr(end + 1);
  // Only one number per name: a second conversion after the first is refused.
  if (FindConversion(suffix)) throw FrameError(refusal);
  // The prefix may name folders, but the number and what follows it must lie within the file name.
  if (suffix.find('/') != std::string::npos) {
    throw FrameError("pattern '" + pattern + "' must number the file name, not a folder");
  }
  // Escapes are undone before the split, so a "%%" in a folder name becomes a plain "%".
  const fs::path before(Unescape(pattern.substr(0, *start)));
  parsed.folder = before.parent_path().string();
  parsed.prefix = before.filename().string();
  parsed.suffix = Unescape(suffix);
  return parsed;
}

// Only regular files are frames: a FIFO or a device would block or never end.
void RefuseUnlessRegular(const fs::path& path) {
  if (const auto reason = WhyNotRegularFile(path.string())) {
    throw FrameError("cannot read PNG '" + path.string() + "': " + *reason);
  }
}

// Every number from the lowest to the highest, each a regular file.
std::vector<std::string> FilesOfPattern(const std::string& pattern) {
  // Scans only the pattern's own folder, not the folders below it. The map orders the matches by
  // number.
  const NumberPattern parsed = ParsePattern(pattern);
  std::map<long long, fs::path> numbered;
  std::error_code error;
  // An empty folder is searched as ".", while the paths built from it stay relative, such as
  // "f0001.png".
  for (const auto& entry : fs::directory_iterator(parsed.folder.empty() ? "." : parsed.folder, error)) {
    const std::string name = entry.path().filename().string();
    if (const auto number = parsed.NumberOf(name)) numbered[*number] = fs::path(parsed.folder) / name;
  }
  // With an error code, a folder that cannot be opened yields no entries, so the failure is
  // reported only after the loop.
  if (error) throw FrameError("cannot read folder '" + parsed.folder + "' of pattern '" + pattern + "': " + error.message());
  std::vector<std::string> files;
  for (const auto& [number, path] : numbered) {
    // The numbers must run without a gap from the lowest one, which may be any number. For 3, 4, 6
    // the third entry expects 5 and reports "f0005.png" as missing.
    const long long expected = numbered.begin()->first + static_cast<long long>(files.size());
    if (number != expected) {
      throw FrameError("frame '" + parsed.Path(expected) + "' is missing: the frames of '" + pattern + "' run from " +
                       std::to_string(numbered.begin()->first) + " to " + std::to_string(numbered.rbegin()->first));
    }
    RefuseUnlessRegular(path);
    files.push_back(path.string());
  }
  return files;
}

// Compares without regard to case: "A.PNG" counts, "a.png.bak" does not.
bool IsPng(const fs::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return extension == ".png";
}

// Any entry with a PNG extension that is not a regular file stops the whole clip with an error
// instead of being skipped. Sorting gives a fixed order whatever order the folder listing has.
std::vector<std::string> FilesOfFolder(const std::string& folder) {
  std::vector<std::string> files;
  std::error_code error;
  for (const auto& entry : fs::directory_iterator(folder, error)) {
    if (!IsPng(entry.path())) continue;
    RefuseUnlessRegular(entry.path());
    files.push_back(entry.path().string());
  }
  if (error) throw FrameError("cannot read folder '" + folder + "': " + error.message());
  std::sort(files.begin(), files.end(), NaturalLess);
  return files;
}

// The clip's size is read from the first file's header when the clip is made, and every frame is
// checked against it.
class PngClip : public FrameClip {
 public:
  PngClip(std::string input, std::vector<std::string> files, FrameRate rate)
      : input_(std::move(input)), files_(std::move(files)), rate_(rate), size_(PngReader(files_.front()).Size()) {}
  int FrameCount() const override { return static_cast<int>(files_.size()); }
  int Width() const override { return size_.width; }
  int Height() const override { return size_.height; }
  FrameRate Rate() const override { return rate_; }
  std::string Describe() const override { return std::to_string(files_.size()) + " PNG frames from " + input_; }
  std::vector<std::string> Files() const override { return files_; }

  // The size is checked before anything is decoded.
  RgbaImage Frame(int index) const override {
    // An index outside the clip makes at() throw std::out_of_range, not FrameError.
    const std::string& path = files_.at(static_cast<size_t>(index));
    PngReader reader(path);
    const PngSize size = reader.Size();
    if (size.width != size_.width || size.height != size_.height) {
      throw FrameError("frame '" + path + "' is " + std::to_string(size.width) + "x" + std::to_string(size.height) +
                       ", but the clip's first frame is " + std::to_string(size_.width) + "x" +
                       std::to_string(size_.height));
    }
    RgbaImage image(size.width, size.height);
    reader.DecodeRgba(image.pixels.data());
    return image;
  }

 private:
  std::string input_;
  std::vector<std::string> files_;
  FrameRate rate_;
  PngSize size_;
};
}  // namespace

// Orders names the way people count: "f2" comes before "f10", and "f9" before "f010", because
// "010" is read as "10".
bool NaturalLess(const std::string& a, const std::string& b) {
  const auto digit = [](char c) { return std::isdigit(static_cast<unsigned char>(c)) != 0; };
  size_t i = 0;
  size_t j = 0;
  while (i < a.size() && j < b.size()) {
    if (digit(a[i]) && digit(b[j])) {
      // Runs of digits compare by value: without leading zeros, the longer run is the larger.
      const size_t runA = std::find_if_not(a.begin() + static_cast<long>(i), a.end(), digit) - a.begin();
      const size_t runB = std::find_if_not(b.begin() + static_cast<long>(j), b.end(), digit) - b.begin();
      size_t valueA = i;
      size_t valueB = j;
      while (valueA + 1 < runA && a[valueA] == '0') ++valueA;
      while (valueB + 1 < runB && b[valueB] == '0') ++valueB;
      const std::string_view numberA(a.data() + valueA, runA - valueA);
      const std::string_view numberB(b.data() + valueB, runB - valueB);
      // With no leading zeros, the longer number is the larger; at equal length, comparing the
      // characters matches comparing the values.
      if (numberA.size() != numberB.size()) return numberA.size() < numberB.size();
      if (numberA != numberB) return numberA < numberB;
      i = runA;
      j = runB;
      continue;
    }
    if (a[i] != b[j]) return a[i] < b[j];
    ++i;
    ++j;
  }
  // When one name runs out first, it comes first: "f1" before "f1a".
  if ((i < a.size()) != (j < b.size())) return j < b.size();
  // The plain comparison settles names that are equal by value, so every pair of different names
  // still has an order.
  return a < b;  // the same by value ("f01", "f1"): any fixed order
}

std::unique_ptr<FrameClip> OpenPngClip(const std::string& input, FrameRate rate) {
  std::error_code error;
  // A folder is tried before a pattern, and an error while checking counts as "not a folder".
  const bool folder = fs::is_directory(input, error);
  if (!folder && input.find('%') == std::string::npos) {
    throw FrameError("input '" + input + "' is neither a folder nor a numbered pattern such as f%04d.png");
  }
  std::vector<std::string> files = folder ? FilesOfFolder(input) : FilesOfPattern(input);
  // Reached when a folder holds no PNG files or no file name matches the pattern.
  if (files.empty()) throw FrameError("no PNG frames found at '" + input + "'");
  return std::make_unique<PngClip>(input, std::move(files), rate);
}

}  // namespace qvx::host
