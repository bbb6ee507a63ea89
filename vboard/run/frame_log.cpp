#include "frame_log.h"

namespace vboard {

void FrameLog::frame_byte(std::string_view link, char kind, std::uint8_t sent, Ticks t) {
  if (open_ < 0 || frames_[static_cast<std::size_t>(open_)].link != link ||
      frames_[static_cast<std::size_t>(open_)].kind != kind) {
    frames_.push_back({t, std::string(link), kind, static_cast<std::uint32_t>(bytes_.size()), 0});
    open_ = static_cast<int>(frames_.size() - 1);
  }
  bytes_.push_back(sent);
  ++frames_[static_cast<std::size_t>(open_)].count;
}

void FrameLog::rom_byte(std::uint8_t sent, std::uint8_t, Ticks t) { frame_byte("rom", 'R', sent, t); }

void FrameLog::end_frame(std::string_view link) {
  if (open_ >= 0 && frames_[static_cast<std::size_t>(open_)].link == link) open_ = -1;
}

}  // namespace vboard
