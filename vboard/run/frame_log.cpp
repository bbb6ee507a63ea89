/*
 * Gathers traced bytes into frames, each an offset and count into one shared byte vector, so
 * end_frame has nothing to do.
 */
#include "frame_log.h"

namespace vboard {

void FrameLog::frame_byte(std::string_view link, char kind, std::uint8_t sent, Ticks t) {
  if (frames_.empty() || frames_.back().link != link || frames_.back().kind != kind)
    frames_.push_back({t, std::string(link), kind, static_cast<std::uint32_t>(bytes_.size()), 0});
  // Appended after the frame recorded its offset.
  bytes_.push_back(sent);
  ++frames_.back().count;
}

void FrameLog::rom_byte(std::uint8_t sent, std::uint8_t, Ticks t) { frame_byte("rom", 'R', sent, t); }

void FrameLog::end_frame(std::string_view) {}

}  // namespace vboard
