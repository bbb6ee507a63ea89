// ST7735S command decoder and frame memory. Datasheet facts used here:
// - D/CX low: command; high: parameter, or memory data after RAMWR. A new
//   command ends the previous one; parameters are stored as they arrive, so
//   a command cut short keeps the old values of the bytes it did not send.
// - CASET/RASET: XS hi, XS lo, XE hi, XE lo; this controller refers only
//   to the low bytes.
// - RAMWR puts the counters at (XS, YS); each complete pixel steps the
//   column; past XE it returns to XS and the row steps; past YE the row
//   returns to YS. Only complete pixels are stored.
// - Addresses outside 132 x 162 (162 x 132 with MV) are not stored, and
//   the counters still step.
// - MADCTL MY/MX/MV steer writes into memory; they do not move what it
//   holds. Its RGB bit tells the colour filter order and is applied when the
//   memory is shown.
// - COLMOD: 5 = 16 bits per pixel, high byte first (R5 G6 B5); 6 = 18 bits
//   in three bytes, each colour in bits 7..2; 18-bit after reset.
// - Hardware reset: sleep in, display off, registers at their defaults, the
//   memory kept. Power-on memory is random (a fixed seed keeps runs repeatable).
// - Unknown commands are NOPs; F0h and F6h are factory test commands that
//   take one parameter each and change nothing seen here.
#include "st7735s.h"

#include <algorithm>
#include <string>

#include "display/st7735s.h"

namespace vboard::small {

namespace {

using namespace display::st7735s;

bool known_command(std::uint8_t op) {
  switch (op) {
    case kNop: case kSwReset: case kRddId: case kRddSt: case kRddPm: case kRddMadctl: case kRddColmod:
    case kRddIm: case kRddSm: case kRddSdr: case kSlpIn: case kSlpOut: case kPtlOn: case kNorOn: case kInvOff:
    case kInvOn: case kGamSet: case kDispOff: case kDispOn: case kCaset: case kRaset: case kRamwr: case kRgbSet:
    case kRamrd: case kPtlar: case kScrlar: case kTeOff: case kTeOn: case kMadctl: case kVscsad: case kIdmOff:
    case kIdmOn: case kColmod: case kFrmCtr1: case kFrmCtr2: case kFrmCtr3: case kInvCtr: case kDisSet5:
    case kPwCtr1: case kPwCtr2: case kPwCtr3: case kPwCtr4: case kPwCtr5: case kVmCtr1: case kVmOfCtr:
    case kWrId2: case kWrId3: case kRdId1: case kRdId2: case kRdId3: case kNvFCtr1: case kNvFCtr2: case kNvFCtr3:
    case kGmCtrP1: case kGmCtrN1: case kGcv:
      return true;
    default:
      return false;
  }
}

// Parameter bytes of the commands whose count is known: the DCS system
// commands and the panel-function commands of the ST7735S command tables
// (project notes §3.2; PWCTR1 takes 3 and VMCTR1 1 on the R and S parts).
// -1: not checked (a stream, a read, or a count not in the notes).
int parameter_count(std::uint8_t op) {
  switch (op) {
    case kNop: case kSwReset: case kSlpIn: case kSlpOut: case kPtlOn: case kNorOn: case kInvOff: case kInvOn:
    case kDispOff: case kDispOn: case kTeOff: case kIdmOff: case kIdmOn:
      return 0;
    case kGamSet: case kTeOn: case kMadctl: case kColmod: case kInvCtr: case kPwCtr2: case kVmCtr1:
    case kTestF0: case kTestF6:
      return 1;
    case kVscsad: case kPwCtr3: case kPwCtr4: case kPwCtr5:
      return 2;
    case kFrmCtr1: case kFrmCtr2: case kPwCtr1:
      return 3;
    case kCaset: case kRaset: case kPtlar:
      return 4;
    case kFrmCtr3: case kScrlar:
      return 6;
    case kGmCtrP1: case kGmCtrN1:
      return 16;
    default:
      return -1;
  }
}

std::uint8_t expand5(std::uint8_t v5) { return static_cast<std::uint8_t>((v5 << 1) | (v5 >> 4)); }

}  // namespace

St7735s::St7735s(Diagnostic sink, std::uint32_t seed) : sink_(std::move(sink)), memory_(kColumns * kRows) {
  // Power-on contents are random: a fixed pseudo-random pattern shows a
  // missing clear and keeps runs repeatable.
  std::uint32_t x = seed ? seed : 1;
  for (Cell& c : memory_) {
    x ^= x << 13;
    x ^= x >> 17;
    x ^= x << 5;
    c = {static_cast<std::uint8_t>(x & 63), static_cast<std::uint8_t>((x >> 8) & 63),
         static_cast<std::uint8_t>((x >> 16) & 63)};
  }
  registers_to_defaults();
  madctl_ = 0;
  colmod_ = 0x06;
}

void St7735s::registers_to_defaults() {
  op_ = 0x00;
  param_index_ = 0;
  writing_memory_ = false;
  pending_count_ = 0;
  sleeping_ = true;
  display_on_ = false;
  inverted_ = false;
  caset_ = {0, 0, 0, kColumns - 1};
  raset_ = {0, 0, 0, kRows - 1};
  column_ = row_ = 0;
}

void St7735s::reset() {
  registers_to_defaults();
  command_seen_ = false;
  madctl_ = 0;
  colmod_ = 0x06;
}

void St7735s::diagnose(std::string_view kind, std::string_view detail) const {
  if (sink_) sink_(kind, detail);
}

std::uint16_t St7735s::rgb565(int column, int row) const {
  const Cell& c = cell(column, row);
  return static_cast<std::uint16_t>(((c.r >> 1) << 11) | (c.g << 5) | (c.b >> 1));
}

void St7735s::receive(bool is_data, std::uint8_t byte) {
  if (!is_data)
    command(byte);
  else if (writing_memory_)
    pixel_byte(byte);
  else
    parameter(byte);
}

void St7735s::command(std::uint8_t op) {
  ++commands_;
  // The command before ends here: a short one keeps the old values of what
  // it did not send (legal, and worth knowing when a driver did not mean it).
  if (const int n = parameter_count(op_); command_seen_ && n > 0 && static_cast<int>(param_index_) < n)
    diagnose("st7735s parameter count",
             hex_byte(op_) + " ended after " + std::to_string(param_index_) + " of its " + std::to_string(n) +
                 " parameters");
  command_seen_ = true;
  if (writing_memory_ && pending_count_)
    diagnose("st7735s half pixel dropped", "a command arrived between the bytes of a pixel");
  writing_memory_ = false;
  pending_count_ = 0;
  op_ = op;
  param_index_ = 0;
  switch (op) {
    case kSwReset: {
      const std::uint8_t keep_madctl = madctl_, keep_colmod = colmod_;
      registers_to_defaults();
      madctl_ = keep_madctl;
      colmod_ = keep_colmod;
      break;
    }
    case kSlpIn: sleeping_ = true; break;
    case kSlpOut: sleeping_ = false; break;
    case kInvOff: inverted_ = false; break;
    case kInvOn: inverted_ = true; break;
    case kDispOff: display_on_ = false; break;
    case kDispOn: display_on_ = true; break;
    case kRamwr: start_memory_write(); break;
    case kTestF0:
    case kTestF6: break;  // factory test commands: the parameter is taken, nothing changes
    default:
      if (!known_command(op)) diagnose("st7735s unknown command", hex_byte(op));
      break;
  }
}

void St7735s::parameter(std::uint8_t byte) {
  const unsigned i = param_index_++;
  if (const int n = parameter_count(op_); command_seen_ && n >= 0 && static_cast<int>(i) == n)
    diagnose("st7735s parameter count",
             hex_byte(op_) + " takes " + std::to_string(n) + " parameters; the ones after are ignored");
  switch (op_) {
    case kCaset: if (i < 4) caset_[i] = byte; break;
    case kRaset: if (i < 4) raset_[i] = byte; break;
    case kMadctl: if (i == 0) madctl_ = byte; break;
    case kColmod: if (i == 0) colmod_ = byte; break;
    default: break;  // parameters of commands without a visible effect, surplus bytes
  }
}

void St7735s::start_memory_write() {
  writing_memory_ = true;
  wrapped_ = false;
  overrun_reported_ = false;
  column_ = caset_[1];
  row_ = raset_[1];
  if (caset_[1] > caset_[3] || raset_[1] > raset_[3])
    diagnose("st7735s window start past its end",
             "XS " + hex_byte(caset_[1]) + " XE " + hex_byte(caset_[3]) + " YS " + hex_byte(raset_[1]) + " YE " + hex_byte(raset_[3]));
}

void St7735s::pixel_byte(std::uint8_t byte) {
  const bool sixteen = (colmod_ & colmod::kFormatMask) == colmod::k16Bit;
  pending_[pending_count_++] = byte;
  if (sixteen && pending_count_ == 2) {
    const unsigned v = (pending_[0] << 8) | pending_[1];
    pending_count_ = 0;
    store_pixel({expand5(static_cast<std::uint8_t>(v >> 11)), static_cast<std::uint8_t>((v >> 5) & 63),
                 expand5(static_cast<std::uint8_t>(v & 31))});
  } else if (!sixteen && pending_count_ == 3) {
    pending_count_ = 0;
    store_pixel({static_cast<std::uint8_t>(pending_[0] >> 2), static_cast<std::uint8_t>(pending_[1] >> 2),
                 static_cast<std::uint8_t>(pending_[2] >> 2)});
  }
}

void St7735s::store_pixel(Cell c) {
  if (wrapped_ && !overrun_reported_) {
    overrun_reported_ = true;
    diagnose("st7735s memory write past its window", "the write position started again at the window start");
  }
  const bool mv = madctl_ & madctl::kMV, mx = madctl_ & madctl::kMX, my = madctl_ & madctl::kMY;
  // With MV the CASET counter drives physical rows and the RASET counter columns.
  const int c_limit = mv ? kRows : kColumns;
  const int r_limit = mv ? kColumns : kRows;
  const int cc = static_cast<int>(column_), rr = static_cast<int>(row_);
  if (cc < c_limit && rr < r_limit) {
    int col = mv ? rr : cc;
    int row = mv ? cc : rr;
    if (mx) col = kColumns - 1 - col;
    if (my) row = kRows - 1 - row;
    memory_[static_cast<std::size_t>(row) * kColumns + col] = c;
    ++written_;
  } else {
    ++dropped_;
  }
  // The counters are 9 bits wide; the end test is equality, so a window
  // whose start lies past its end runs on until the counter comes round.
  const unsigned xs = caset_[1], xe = caset_[3], ys = raset_[1], ye = raset_[3];
  if (column_ == xe) {
    column_ = xs;
    if (row_ == ye) {
      row_ = ys;
      wrapped_ = true;
    } else {
      row_ = (row_ + 1) & 0x1FF;
    }
  } else {
    column_ = (column_ + 1) & 0x1FF;
  }
}

Rgb St7735sGlass::pixel(int x, int y) const {
  if (backlight_ && !backlight_()) return {0, 0, 0};
  if (controller_.sleeping() || !controller_.display_on()) return layout_.blank;
  const St7735s::Cell& c = controller_.cell(layout_.column(x), layout_.row(y));
  auto to8 = [&](std::uint8_t v6) {
    const std::uint8_t v = controller_.inverted() ? static_cast<std::uint8_t>(63 - v6) : v6;
    return static_cast<std::uint8_t>((v << 2) | (v >> 4));
  };
  // The controller sends the memory's first colour to the glass's first
  // filter; MADCTL's RGB bit says which filter comes first on this glass.
  const bool swap = controller_.bgr_order() != layout_.bgr_panel;
  return swap ? Rgb{to8(c.b), to8(c.g), to8(c.r)} : Rgb{to8(c.r), to8(c.g), to8(c.b)};
}

// pixel() for the whole glass, with what is the same for every pixel (the
// backlight, the power state, inversion and colour order) asked once, into
// the buffer as it is when it has the glass's size.
void St7735sGlass::render(Image& out) const {
  const std::size_t count = static_cast<std::size_t>(layout_.width) * layout_.height;
  if (out.width != layout_.width || out.height != layout_.height || out.pixels.size() != count)
    out = Image(layout_.width, layout_.height);
  if (backlight_ && !backlight_()) {
    std::fill(out.pixels.begin(), out.pixels.end(), Rgb{0, 0, 0});
    return;
  }
  if (controller_.sleeping() || !controller_.display_on()) {
    std::fill(out.pixels.begin(), out.pixels.end(), layout_.blank);
    return;
  }
  std::uint8_t to8[64];
  for (unsigned v6 = 0; v6 < 64; ++v6) {
    const unsigned v = controller_.inverted() ? 63 - v6 : v6;
    to8[v6] = static_cast<std::uint8_t>((v << 2) | (v >> 4));
  }
  const bool swap = controller_.bgr_order() != layout_.bgr_panel;
  Rgb* o = out.pixels.data();
  for (int y = 0; y < layout_.height; ++y) {
    const int row = layout_.row(y);
    for (int x = 0; x < layout_.width; ++x) {
      const St7735s::Cell& c = controller_.cell(layout_.column(x), row);
      const std::uint8_t r = to8[c.r & 63], g = to8[c.g & 63], b = to8[c.b & 63];
      *o++ = swap ? Rgb{b, g, r} : Rgb{r, g, b};
    }
  }
}

}  // namespace vboard::small
