/*
 * Serves a font image as a read-only SPI memory. Raising the select line starts a frame, in which
 * the first byte is the command, the next three the address, and each later exchange returns one
 * image byte until select falls. Port changes drive the phase and the exchanges act on it, so a
 * select edge must arrive before the bytes of its frame. An image opened as a file stays on disk
 * behind a descriptor and is read in blocks, each kept once loaded.
 */
#include "font_rom.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <stdexcept>
#include <utility>

#ifndef FONT_ROM_IMAGE_PATH
#define FONT_ROM_IMAGE_PATH ""
#endif

namespace vboard {

namespace {
constexpr std::uint32_t kAddressMask = 0xFFFFFF;  // 24 address bits
constexpr std::uint8_t kFloating = 0xFF;          // undriven data line, pulled up
}  // namespace

FontRomImage FontRomImage::open_file(const std::string& path) {
  if (path.empty()) throw std::runtime_error("font ROM: no image configured (FONTROM_IMAGE is empty)");
  FontRomImage image;
  image.fd_ = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st {};
  // A throw from here on still closes an opened descriptor, because `image` is already constructed
  // and its destructor runs.
  if (image.fd_ < 0 || ::fstat(image.fd_, &st) != 0) throw std::runtime_error("font ROM: cannot open image " + path);
  if (st.st_size <= 0) throw std::runtime_error("font ROM: image is empty: " + path);
  image.size_ = static_cast<std::size_t>(st.st_size);
  // Rounds up, so a file one byte longer than a whole number of blocks gets a slot for that last
  // byte.
  image.blocks_.resize((image.size_ + kBlockBytes - 1) / kBlockBytes);
  return image;
}

// The descriptor has one owner: the source is left with -1, so its destructor closes nothing.
FontRomImage::FontRomImage(FontRomImage&& o) noexcept
    : bytes_(std::move(o.bytes_)), size_(o.size_), fd_(std::exchange(o.fd_, -1)), blocks_(std::move(o.blocks_)),
      unreadable_bytes_(o.unreadable_bytes_) {}

FontRomImage& FontRomImage::operator=(FontRomImage&& o) noexcept {
  // Without this test a self-assignment would close the descriptor it is about to keep.
  if (this != &o) {
    if (fd_ >= 0) ::close(fd_);
    bytes_ = std::move(o.bytes_);
    size_ = o.size_;
    fd_ = std::exchange(o.fd_, -1);
    blocks_ = std::move(o.blocks_);
    unreadable_bytes_ = o.unreadable_bytes_;
  }
  return *this;
}

FontRomImage::~FontRomImage() {
  if (fd_ >= 0) ::close(fd_);
}

// `block` must lie inside the image; otherwise the unsigned `size_ - offset` would wrap.
void FontRomImage::read_block(std::size_t block) {
  auto bytes = std::make_unique<std::uint8_t[]>(kBlockBytes);
  const std::size_t offset = block * kBlockBytes, want = std::min(kBlockBytes, size_ - offset);
  std::size_t got = 0;
  while (got < want) {
    // pread may return fewer bytes than asked, so the loop resumes at `offset + got`; end of file
    // or an error other than EINTR ends it.
    const ssize_t n = ::pread(fd_, bytes.get() + got, want - got, static_cast<off_t>(offset + got));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<std::size_t>(n);
  }
  // What the file no longer gives (cut short, unreadable) reads as an
  // erased ROM would.
  std::fill(bytes.get() + got, bytes.get() + kBlockBytes, kFloating);
  // Counts only bytes the image size promised, not the padding after a short last block.
  unreadable_bytes_ += want - got;
  blocks_[block] = std::move(bytes);
}

FontRom::FontRom(BoardIo& board, std::vector<std::uint8_t> image, bool watch_select)
    : FontRom(board, FontRomImage(std::move(image)), watch_select) {}

FontRom::FontRom(BoardIo& board, FontRomImage image, bool watch_select) : board_(board), image_(std::move(image)) {
  // When false, the caller must pass on the select edges, as the colour bus does.
  if (watch_select) board_.observe_port(kSelect.port, this);
  // A line already high gives no rising edge, so the first frame is opened here.
  if (board_.pin_level(kSelect)) select();
}

std::vector<std::uint8_t> FontRom::load_image(const std::string& path) {
  if (path.empty()) throw std::runtime_error("font ROM: no image configured (FONTROM_IMAGE is empty)");
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("font ROM: cannot open image " + path);
  // In one read: the image is megabytes, too many for a character at a time.
  in.seekg(0, std::ios::end);
  const std::streamoff size = in.tellg();
  in.seekg(0, std::ios::beg);
  // tellg gives -1 on failure, which becomes an empty vector and is reported below as an empty
  // image.
  std::vector<std::uint8_t> bytes(size > 0 ? static_cast<std::size_t>(size) : 0);
  if (!bytes.empty() && !in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size())))
    throw std::runtime_error("font ROM: cannot read image " + path);
  if (bytes.empty()) throw std::runtime_error("font ROM: image is empty: " + path);
  return bytes;
}

// Clears the address too, so bytes of an address cut short by deselection cannot mix into the
// next.
void FontRom::select() {
  phase_ = Phase::Command;
  address_bytes_ = 0;
  address_ = 0;
}

void FontRom::on_port_change(Port port, std::uint16_t before, std::uint16_t after, Ticks) {
  if (port != kSelect.port) return;
  const bool was_high = (before & kSelect.mask()) != 0;
  const bool is_high = (after & kSelect.mask()) != 0;
  if (!was_high && is_high) select();
  if (was_high && !is_high) phase_ = Phase::Deselected;  // ends any read in progress
}

std::uint8_t FontRom::next_data_byte() {
  std::uint8_t value = kFloating;
  if (address_ < image_.size()) {
    value = image_.at(address_);
  } else {
    reads_past_image_++;
  }
  // Wraps from FFFFFFh to 0; addresses past the image read FFh but still advance and count as
  // served.
  address_ = (address_ + 1) & kAddressMask;
  bytes_served_++;
  return value;
}

bool FontRom::spi_exchange(std::uint8_t mosi, std::uint8_t& miso, Ticks) {
  // `miso` is left untouched here; the caller supplies the idle level.
  if (phase_ == Phase::Deselected) return false;
  miso = kFloating;
  switch (phase_) {
    case Phase::Command:
      if (mosi == kRead) {
        phase_ = Phase::Address;
        reads_++;
      } else {
        phase_ = Phase::Ignoring;
        ignored_commands_++;
      }
      break;
    case Phase::Address:
      // High byte first: 01h, 02h, 03h give 010203h. The third byte itself is still answered with
      // FFh; data starts with the next exchange.
      address_ = (address_ << 8) | mosi;
      if (++address_bytes_ == 3) phase_ = Phase::Data;
      break;
    case Phase::Data:
      miso = next_data_byte();
      break;
    case Phase::Ignoring:
    case Phase::Deselected:
      break;
  }
  return true;
}

const char* font_rom_image_path() { return FONT_ROM_IMAGE_PATH; }

std::unique_ptr<FontRom> attach_font_rom(BoardIo& board, Outputs& outputs, bool watch_select) {
  auto rom = std::make_unique<FontRom>(board, FontRomImage::open_file(font_rom_image_path()), watch_select);
  // The summary keeps this raw pointer, so the ROM must still exist whenever the summary is
  // produced; moving the unique_ptr does not move the object.
  const FontRom* r = rom.get();
  outputs.add_summary([r] {
    std::string line = "font ROM: " + std::to_string(r->reads()) + " reads, " + std::to_string(r->bytes_served()) +
                       " bytes, " + std::to_string(r->ignored_commands()) + " other commands ignored";
    if (r->reads_past_image() != 0) line += ", " + std::to_string(r->reads_past_image()) + " bytes past the image";
    if (r->unreadable_bytes() != 0)
      line += ", " + std::to_string(r->unreadable_bytes()) + " bytes of the image unreadable (read FFh)";
    return line;
  });
  return rom;
}

}  // namespace vboard
