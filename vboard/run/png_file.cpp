#include "png_file.h"

#include <png.h>
#include <zlib.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <memory>
#include <vector>

namespace vboard {
namespace {
static_assert(sizeof(Rgb) == 3, "an Image row is its RGB bytes");

struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// The encoder is ours rather than libpng's: libpng tries every filter on
// every row and compresses at zlib's default level, which made writing the
// screens a third of a run. Here every row but the first uses the Up filter
// (screens are flat colours and the scaled copies repeat each row, so most
// filtered rows are zeros), deflate runs at level 1, and large pictures are
// deflated in slices at the same time, joined as one zlib stream.
constexpr std::uint8_t kFilterNone = 0, kFilterUp = 2;
constexpr std::size_t kSliceBytes = 256 * 1024;  // filtered bytes per slice
constexpr unsigned kMaxSlices = 8;

// One slice of the picture: rows y0..y1 filtered (a filter byte, then the
// row's bytes) and deflated raw, ending on a byte boundary (sync flush)
// unless it is the last, which ends the stream. Rows are filtered a block
// at a time into one small buffer, and the output buffer, sized for the
// worst case, is left uninitialised: memory touched follows the compressed
// size, not the picture's. Every buffer, zlib's state included, is
// allocated by the thread that writes the file, so the threads deflating
// slices allocate nothing (each would otherwise keep an arena of freed
// memory of its own).
constexpr std::size_t kBlockBytes = 64 * 1024;  // filtered bytes deflated at a time
class Slice {
 public:
  Slice(const Image& image, int y0, int y1)
      : image_(image), y0_(y0), y1_(y1), stride_(static_cast<std::size_t>(image.width) * 3 + 1),
        block_rows_(static_cast<int>(std::max<std::size_t>(1, kBlockBytes / stride_))),
        raw_(std::make_unique_for_overwrite<std::uint8_t[]>(stride_ * static_cast<std::size_t>(block_rows_))) {
    ready_ = deflateInit2(&z_, 1, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY) == Z_OK;
    if (ready_) {
      capacity_ = deflateBound(&z_, length()) + 16;
      deflated_ = std::make_unique_for_overwrite<std::uint8_t[]>(capacity_);
    }
  }
  ~Slice() {
    if (ready_) deflateEnd(&z_);
  }
  Slice(const Slice&) = delete;
  Slice& operator=(const Slice&) = delete;

  void deflate_rows() {
    if (!ready_) return;
    z_.next_out = deflated_.get();
    z_.avail_out = static_cast<uInt>(capacity_);
    const bool last_slice = y1_ == image_.height;
    for (int y = y0_; y < y1_; y += block_rows_) {
      const int end = std::min(y1_, y + block_rows_);
      const std::size_t n = filter(y, end);
      adler_ = adler32(adler_, raw_.get(), static_cast<uInt>(n));
      z_.next_in = raw_.get();
      z_.avail_in = static_cast<uInt>(n);
      const bool last_block = end == y1_;
      const int rc = deflate(&z_, !last_block ? Z_NO_FLUSH : last_slice ? Z_FINISH : Z_SYNC_FLUSH);
      ok_ = last_block && last_slice ? rc == Z_STREAM_END : rc == Z_OK && z_.avail_in == 0;
      if (!ok_) return;
    }
  }
  bool ok() const { return ok_; }
  const std::uint8_t* data() const { return deflated_.get(); }
  std::size_t size() const { return z_.total_out; }
  uLong adler() const { return adler_; }
  uLong length() const { return static_cast<uLong>(stride_ * static_cast<std::size_t>(y1_ - y0_)); }

 private:
  // Sixteen bytes at a time (the compiler leaves the plain loop byte by
  // byte, and it was a tenth of writing a picture), the rest one by one.
  static void up_filter(std::uint8_t* out, const std::uint8_t* row, const std::uint8_t* above, std::size_t n) {
    using Bytes16 = std::uint8_t __attribute__((vector_size(16)));
    std::size_t i = 0;
    for (; i + 16 <= n; i += 16) {
      Bytes16 a, b;
      std::memcpy(&a, row + i, 16);
      std::memcpy(&b, above + i, 16);
      a -= b;
      std::memcpy(out + i, &a, 16);
    }
    for (; i < n; ++i) out[i] = static_cast<std::uint8_t>(row[i] - above[i]);
  }
  // Rows y..end filtered into raw_; returns the bytes written.
  std::size_t filter(int y, int end) {
    const std::size_t stride = stride_ - 1;
    const auto* px = reinterpret_cast<const std::uint8_t*>(image_.pixels.data());
    std::uint8_t* o = raw_.get();
    for (; y < end; ++y) {
      const std::uint8_t* row = px + stride * static_cast<std::size_t>(y);
      if (y == 0) {
        *o++ = kFilterNone;
        std::memcpy(o, row, stride);
      } else {
        *o++ = kFilterUp;
        up_filter(o, row, row - stride, stride);
      }
      o += stride;
    }
    return static_cast<std::size_t>(o - raw_.get());
  }

  const Image& image_;
  int y0_, y1_;
  std::size_t stride_;
  int block_rows_;
  std::unique_ptr<std::uint8_t[]> raw_, deflated_;
  std::size_t capacity_ = 0;
  z_stream z_{};
  bool ready_ = false, ok_ = false;
  uLong adler_ = 1;
};

void put32(std::vector<std::uint8_t>& out, std::uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(v >> shift));
}

void put_chunk(std::vector<std::uint8_t>& out, const char type[4], const std::uint8_t* data, std::size_t size) {
  put32(out, static_cast<std::uint32_t>(size));
  const std::size_t start = out.size();
  out.insert(out.end(), type, type + 4);
  out.insert(out.end(), data, data + size);
  put32(out, static_cast<std::uint32_t>(crc32(0, out.data() + start, static_cast<uInt>(size + 4))));
}

// The zlib stream of the whole picture, or nothing on failure.
std::vector<std::uint8_t> zlib_stream(const Image& image) {
  const std::size_t row_bytes = static_cast<std::size_t>(image.width) * 3 + 1;
  const std::size_t total = row_bytes * static_cast<std::size_t>(image.height);
  const unsigned slices = static_cast<unsigned>(
      std::clamp<std::size_t>(total / kSliceBytes, 1, std::min<std::size_t>(kMaxSlices, static_cast<std::size_t>(image.height))));
  const int rows_per_slice = (image.height + static_cast<int>(slices) - 1) / static_cast<int>(slices);
  std::vector<std::unique_ptr<Slice>> parts;
  for (int y0 = 0; y0 < image.height; y0 += rows_per_slice)
    parts.push_back(std::make_unique<Slice>(image, y0, std::min(image.height, y0 + rows_per_slice)));
  {
    // The calling thread deflates the first slice, one thread each the others.
    std::vector<std::jthread> helpers;
    for (std::size_t i = 1; i < parts.size(); ++i) helpers.emplace_back([&slice = *parts[i]] { slice.deflate_rows(); });
    parts[0]->deflate_rows();
  }
  std::vector<std::uint8_t> out = {0x78, 0x01};  // deflate, 32 KiB window, fastest
  uLong adler = 1;
  for (const auto& s : parts) {
    if (!s->ok()) return {};
    out.insert(out.end(), s->data(), s->data() + s->size());
    adler = adler32_combine(adler, s->adler(), static_cast<z_off_t>(s->length()));
  }
  put32(out, static_cast<std::uint32_t>(adler));
  return out;
}
}  // namespace

bool write_png(const std::string& path, const Image& image, std::string* error) {
  const auto failed = [&](const std::string& reason) {
    if (error) *error = path + ": " + reason;
    return false;
  };
  if (image.width <= 0 || image.height <= 0 ||
      image.pixels.size() != static_cast<std::size_t>(image.width) * static_cast<std::size_t>(image.height))
    return failed("no picture to write");
  const std::vector<std::uint8_t> idat = zlib_stream(image);
  if (idat.empty()) return failed("compression failed");
  static constexpr std::array<std::uint8_t, 8> kSignature = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
  std::vector<std::uint8_t> file(kSignature.begin(), kSignature.end());
  std::vector<std::uint8_t> ihdr;
  put32(ihdr, static_cast<std::uint32_t>(image.width));
  put32(ihdr, static_cast<std::uint32_t>(image.height));
  ihdr.insert(ihdr.end(), {8, 2, 0, 0, 0});  // 8 bits, RGB, deflate, adaptive filtering, no interlace
  put_chunk(file, "IHDR", ihdr.data(), ihdr.size());
  put_chunk(file, "IDAT", idat.data(), idat.size());
  put_chunk(file, "IEND", nullptr, 0);
  std::FILE* raw = std::fopen(path.c_str(), "wb");
  if (!raw) return failed(std::string("cannot create: ") + std::strerror(errno));
  File f(raw);
  // What is still buffered reaches the file only at the flush.
  const bool write_failed =
      std::fwrite(file.data(), 1, file.size(), f.get()) != file.size() || std::fflush(f.get()) != 0 || std::ferror(f.get());
  const int saved = errno;
  if (std::fclose(f.release()) != 0 || write_failed)
    return failed(std::string("write failed: ") + std::strerror(write_failed ? saved : errno));
  return true;
}

std::optional<Image> read_png(const std::string& path) {
  png_image img{};
  img.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&img, path.c_str())) return std::nullopt;
  img.format = PNG_FORMAT_RGB;
  std::vector<png_byte> buf(PNG_IMAGE_SIZE(img));
  if (!png_image_finish_read(&img, nullptr, buf.data(), 0, nullptr)) {
    png_image_free(&img);
    return std::nullopt;
  }
  Image out(static_cast<int>(img.width), static_cast<int>(img.height));
  for (std::size_t i = 0; i < out.pixels.size(); ++i) out.pixels[i] = {buf[3 * i], buf[3 * i + 1], buf[3 * i + 2]};
  return out;
}

Image scale_image(const Image& in, int factor) {
  Image out;
  scale_image_into(in, factor, out);
  return out;
}

void scale_image_into(const Image& in, int factor, Image& out) {
  out.width = in.width * factor;
  out.height = in.height * factor;
  out.pixels.resize(static_cast<std::size_t>(out.width) * static_cast<std::size_t>(out.height));
  // Each row widened once, then copied to the rows it covers.
  const auto w = static_cast<std::size_t>(out.width);
  for (int y = 0; y < in.height; ++y) {
    Rgb* row = out.pixels.data() + static_cast<std::size_t>(y) * static_cast<std::size_t>(factor) * w;
    for (int x = 0; x < in.width; ++x) std::fill_n(row + x * factor, factor, in.at(x, y));
    for (int dy = 1; dy < factor; ++dy) std::copy_n(row, w, row + static_cast<std::size_t>(dy) * w);
  }
}

}  // namespace vboard
