#include "host/pipeline/PngFiles.h"

#include <fcntl.h>
#include <spng.h>
#include <zlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <exception>
#include <memory>
#include <vector>

#include "host/pipeline/AtomicFile.h"

namespace qvx::host {

namespace {
// Ancillary chunks (text, profiles) beyond these are refused rather than held in memory.
constexpr size_t kChunkSizeLimit = size_t{64} << 20;
constexpr size_t kChunkCacheLimit = size_t{128} << 20;
// Speed over size: frames are written once per render and read by people and tests. One cheap
// filter (each byte less the one to its left) and run-length matching write a 1080p frame several
// times faster than trying every filter per row with deflate's full matching, and no larger,
// smooth or noisy.
constexpr int kCompressionLevel = 1;
constexpr int kCompressionStrategy = Z_RLE;
constexpr int kFilterChoice = SPNG_FILTER_CHOICE_SUB;

std::string KindOf(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISCHR(mode)) return "a character device";
  if (S_ISBLK(mode)) return "a block device";
  if (S_ISSOCK(mode)) return "a socket";
  return "a special file";
}

// Opened without waiting on a FIFO's writer, checked to be a regular file, then read normally.
std::FILE* OpenRegularFile(const std::string& path, std::string& refusal) {
  const int descriptor = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
  if (descriptor < 0) {
    refusal = std::strerror(errno);
    return nullptr;
  }
  struct stat status {};
  if (::fstat(descriptor, &status) != 0) {
    refusal = std::strerror(errno);
  } else if (!S_ISREG(status.st_mode)) {
    refusal = KindOf(status.st_mode) + ", not a regular file";
  }
  if (!refusal.empty()) {
    ::close(descriptor);
    return nullptr;
  }
  ::fcntl(descriptor, F_SETFL, ::fcntl(descriptor, F_GETFL) & ~O_NONBLOCK);
  std::FILE* file = ::fdopen(descriptor, "rb");
  if (!file) {
    refusal = std::strerror(errno);
    ::close(descriptor);
  }
  return file;
}
}  // namespace

PngReader::PngReader(const std::string& path)
    : path_(path), file_(nullptr, std::fclose), context_(spng_ctx_new(0), spng_ctx_free) {
  std::string refusal;
  file_.reset(OpenRegularFile(path, refusal));
  if (!file_) throw FrameError("cannot read PNG '" + path + "': " + refusal);
  if (!context_) Fail(SPNG_EMEM);
  spng_set_image_limits(context_.get(), kMaxPngSide, kMaxPngSide);
  spng_set_chunk_limits(context_.get(), kChunkSizeLimit, kChunkCacheLimit);
  spng_set_png_file(context_.get(), file_.get());
  spng_ihdr header{};
  if (const int error = spng_get_ihdr(context_.get(), &header)) Fail(error);
  size_ = {static_cast<int>(header.width), static_cast<int>(header.height)};
}

void PngReader::Fail(int error) const {
  // The library calls the size limit set above the user's; it is the host's own.
  std::string reason = spng_strerror(error);
  if (error == SPNG_EUSER_WIDTH || error == SPNG_EUSER_HEIGHT) {
    reason = std::string(error == SPNG_EUSER_WIDTH ? "width" : "height") + " exceeds the host's limit of " +
             std::to_string(kMaxPngSide) + " pixels";
  }
  throw FrameError("cannot read PNG '" + path_ + "': " + reason);
}

void PngReader::DecodeRgba(uint8_t* rgba) {
  spng_ihdr header{};
  if (const int error = spng_get_ihdr(context_.get(), &header)) Fail(error);
  if (header.color_type == SPNG_COLOR_TYPE_INDEXED) {
    DecodeIndexed(header.bit_depth, rgba);
  } else {
    size_t bytes = 0;
    if (const int error = spng_decoded_image_size(context_.get(), SPNG_FMT_RGBA8, &bytes)) Fail(error);
    if (const int error = spng_decode_image(context_.get(), rgba, bytes, SPNG_FMT_RGBA8, SPNG_DECODE_TRNS)) Fail(error);
  }
  // The chunks after the pixels: the last checksum and the end chunk of a whole file.
  if (const int error = spng_decode_chunks(context_.get())) Fail(error);
}

// The library maps an index beyond the palette to black; here such a picture is refused, so the
// indices are read as they are stored and looked up in the palette here.
void PngReader::DecodeIndexed(int bitDepth, uint8_t* rgba) {
  size_t bytes = 0;
  if (const int error = spng_decoded_image_size(context_.get(), SPNG_FMT_PNG, &bytes)) Fail(error);
  std::vector<uint8_t> indices(bytes);
  if (const int error = spng_decode_image(context_.get(), indices.data(), bytes, SPNG_FMT_PNG, 0)) Fail(error);
  spng_plte palette{};
  if (const int error = spng_get_plte(context_.get(), &palette)) Fail(error);
  spng_trns transparency{};
  if (spng_get_trns(context_.get(), &transparency) != 0) transparency.n_type3_entries = 0;
  const auto width = static_cast<size_t>(size_.width);
  const size_t rowBytes = (width * static_cast<size_t>(bitDepth) + 7) / 8;
  const unsigned perByte = 8u / static_cast<unsigned>(bitDepth);
  const unsigned mask = (1u << bitDepth) - 1u;
  for (size_t y = 0; y < static_cast<size_t>(size_.height); ++y) {
    const uint8_t* row = indices.data() + y * rowBytes;
    for (size_t x = 0; x < width; ++x, rgba += 4) {
      // Packed from the most significant bits, the leftmost pixel first.
      const unsigned shift = (perByte - 1u - static_cast<unsigned>(x % perByte)) * static_cast<unsigned>(bitDepth);
      const unsigned index = (row[x / perByte] >> shift) & mask;
      if (index >= palette.n_entries) Fail(SPNG_EPLTE_IDX);
      const spng_plte_entry& entry = palette.entries[index];
      rgba[0] = entry.red;
      rgba[1] = entry.green;
      rgba[2] = entry.blue;
      rgba[3] = index < transparency.n_type3_entries ? transparency.type3_alpha[index] : 255;
    }
  }
}

std::optional<std::string> WhyNotRegularFile(const std::string& path) {
  struct stat status {};
  if (::stat(path.c_str(), &status) == 0) {
    if (S_ISREG(status.st_mode)) return std::nullopt;
    return KindOf(status.st_mode) + ", not a regular file";
  }
  const int error = errno;
  if (::lstat(path.c_str(), &status) == 0 && S_ISLNK(status.st_mode)) return std::string("a broken symbolic link");
  return std::string(std::strerror(error));
}

RgbaImage ReadPng(const std::string& path) {
  PngReader reader(path);
  RgbaImage image(reader.Size().width, reader.Size().height);
  reader.DecodeRgba(image.pixels.data());
  return image;
}

namespace {
// The encoder's output goes to the sink; a failed write stops the encoder and is rethrown after.
struct EncoderOutput {
  FileSink& sink;
  std::exception_ptr failure;
};

int WriteToSink(spng_ctx*, void* user, void* bytes, size_t size) {
  auto* output = static_cast<EncoderOutput*>(user);
  try {
    output->sink.Write(bytes, size);
    return 0;
  } catch (...) {
    output->failure = std::current_exception();
    return SPNG_IO_ERROR;
  }
}

void EncodeRgba(FileSink& sink, const std::string& path, int width, int height, const uint8_t* rgba) {
  std::unique_ptr<spng_ctx, void (*)(spng_ctx*)> encoder(spng_ctx_new(SPNG_CTX_ENCODER), spng_ctx_free);
  if (!encoder) throw FrameError("cannot write '" + path + "': out of memory");
  EncoderOutput output{sink, nullptr};
  spng_ihdr header{static_cast<uint32_t>(width), static_cast<uint32_t>(height), 8, SPNG_COLOR_TYPE_TRUECOLOR_ALPHA,
                   0, 0, 0};
  spng_set_png_stream(encoder.get(), WriteToSink, &output);
  spng_set_option(encoder.get(), SPNG_IMG_COMPRESSION_LEVEL, kCompressionLevel);
  spng_set_option(encoder.get(), SPNG_IMG_COMPRESSION_STRATEGY, kCompressionStrategy);
  spng_set_option(encoder.get(), SPNG_FILTER_CHOICE, kFilterChoice);
  int error = spng_set_ihdr(encoder.get(), &header);
  const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) * 4;
  if (!error) error = spng_encode_image(encoder.get(), rgba, bytes, SPNG_FMT_PNG, SPNG_ENCODE_FINALIZE);
  if (output.failure) std::rethrow_exception(output.failure);
  if (error) throw FrameError("cannot write '" + path + "': " + spng_strerror(error));
}
}  // namespace

void WritePngFile(const std::string& path, int width, int height, const uint8_t* rgba) {
  WriteFileAtomically(path, [&](FileSink& sink) { EncodeRgba(sink, path, width, height, rgba); });
}

void WritePng(const std::string& path, const RgbaImage& image) {
  WritePngFile(path, image.width, image.height, image.pixels.data());
}

}  // namespace qvx::host
