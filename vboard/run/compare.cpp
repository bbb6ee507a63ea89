/*
 * Checks a firmware run against a recorded capture, frame by frame. The capture is first replayed
 * through the display module into one frame log, then the firmware runs on a fresh board with the
 * same kind of module and fills a second log. The comparison finds where the capture begins within
 * the run, walks both logs in step, and looks for a new common point after frames whose bytes
 * differ. Throughout, the run is what is expected and the capture is what was seen: a frame only
 * in the run is missing, one only in the capture is extra.
 */
#include "compare.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>

#include "replay.h"
#include "vboard/display_controller.h"

namespace vboard {
namespace {

// Frames read from a capture are matched by their first frames; this many
// (or all of a shorter capture) must agree.
constexpr std::size_t kAlignFrames = 8;
// After a difference the two sequences are looked at this far ahead for
// the place where they agree again for kResyncFrames frames.
constexpr std::size_t kResyncWindow = 64;
// Several frames in a row are asked for, so that one often repeated frame does not pass for the
// place where the sequences meet.
constexpr std::size_t kResyncFrames = 4;

// A view of one log that holds a reference, so the log must outlive it. The frames' bytes lie in
// one shared buffer, and a frame's `first` is its offset there.
struct Side {
  const FrameLog& log;
  const LoggedFrame& at(std::size_t i) const { return log.frames()[i]; }
  std::size_t size() const { return log.frames().size(); }
  const std::uint8_t* bytes(std::size_t i) const { return log.bytes().data() + at(i).first; }
};

// Times are left out here and judged apart. The counts must be compared before the bytes, because
// std::equal reads fa.count bytes from both sides.
bool same_bytes(const Side& a, std::size_t i, const Side& b, std::size_t j) {
  const LoggedFrame &fa = a.at(i), &fb = b.at(j);
  return fa.kind == fb.kind && fa.count == fb.count && fa.link == fb.link &&
         std::equal(a.bytes(i), a.bytes(i) + fa.count, b.bytes(j));
}

// Dots mark what is left out on either side: for a frame of 40 bytes, from 6 and n 16 show bytes 6
// to 21 with dots before and after.
std::string hex_span(const Side& s, std::size_t i, std::size_t from, std::size_t n) {
  std::string out;
  const LoggedFrame& f = s.at(i);
  const std::size_t end = std::min<std::size_t>(f.count, from + n);
  if (from > 0) out += "... ";
  for (std::size_t k = from; k < end; ++k) out += hex_byte(s.bytes(i)[k]) + (k + 1 < end ? " " : "");
  if (end < f.count) out += " ...";
  return out;
}

std::string frame_text(const Side& s, std::size_t i, std::size_t from) {
  const LoggedFrame& f = s.at(i);
  return f.link + " " + f.kind + " [" + std::to_string(f.count) + " bytes] " + hex_span(s, i, from, 16);
}

double ms(Ticks t) { return static_cast<double>(t) / static_cast<double>(kTicksPerMs); }

// The command a frame belongs to: its own bytes for a command frame, the
// last command byte before it on its link for data.
std::string command_of(const Side& s, std::size_t i) {
  const LoggedFrame& f = s.at(i);
  if (f.kind == 'R') return "a font ROM read (" + hex_byte(s.bytes(i)[0]) + ")";
  if (f.kind == 'C') return "command " + hex_byte(s.bytes(i)[0]) + (f.count > 1 ? " (with its parameters)" : "");
  // Counts down with an unsigned index: the test sees k before the decrement, so the body runs
  // from i - 1 to 0, and not at all when i is 0. Taking the command's last byte relies on command
  // frames not being empty.
  for (std::size_t k = i; k-- > 0;) {
    const LoggedFrame& c = s.at(k);
    if (c.link == f.link && c.kind == 'C') return "the data after command " + hex_byte(s.bytes(k)[c.count - 1]);
  }
  return "data before any command";
}

}  // namespace

// Without a tolerance only link, kind and bytes decide. With one, a frame must also come at the
// right time relative to the first aligned frame.
FrameComparison compare_frames(const FrameLog& capture_log, const FrameLog& run_log, std::optional<Ticks> tolerance) {
  const Side cap{capture_log}, run{run_log};
  FrameComparison r;
  // The capture's last frame may be cut by its end: a beginning of the run's frame is all of it there was.
  const auto cut_by_end = [&](std::size_t i, std::size_t j) {
    const LoggedFrame &fc = cap.at(i), &fr = run.at(j);
    return i + 1 == cap.size() && fc.link == fr.link && fc.kind == fr.kind && fc.count < fr.count &&
           std::equal(cap.bytes(i), cap.bytes(i) + fc.count, run.bytes(j));
  };
  // Where the run agrees longest with the capture's first frames (the
  // earliest of equals); the capture's first frame may be cut by its start,
  // and then the frames after it are looked for.
  std::size_t i = 0, best = 0;
  // The second pass, which leaves out the capture's first frame, runs only when the first pass
  // matched fewer than kAlignFrames. It must then match all k frames: if 3 of 8 agreed with the
  // first frame included, a start without it is taken only when all 8 agree.
  for (std::size_t skip = 0; skip < 2 && skip < cap.size() && best < kAlignFrames; ++skip) {
    const std::size_t k = std::min(kAlignFrames, cap.size() - skip);
    for (std::size_t j = 0; j < run.size() && best < k; ++j) {
      std::size_t n = 0;
      while (n < k && j + n < run.size() &&
             (same_bytes(cap, skip + n, run, j + n) || cut_by_end(skip + n, j + n)))
        ++n;
      // A cut first frame must be followed by agreement to count.
      if (n > best && (skip == 0 || n == k)) {
        best = n;
        r.aligned = true;
        r.run_start = j;
        r.skipped_first = skip == 1;
        i = skip;
      }
    }
  }
  std::size_t j = r.run_start;
  // Each side's times count from its own first compared frame, so a different start-up delay is no
  // difference. With starts at 2 ms and 50 ms, frames at 5 ms and 53 ms are both 3 ms in and agree
  // exactly.
  const Ticks cap0 = cap.size() > i ? cap.at(i).t : 0;
  const Ticks run0 = run.size() > r.run_start ? run.at(r.run_start).t : 0;
  const auto time_ok = [&](std::size_t i, std::size_t j) {
    if (!tolerance) return true;
    // The offsets are made signed before they are subtracted, since either side may be the later
    // one.
    const auto dc = static_cast<std::int64_t>(cap.at(i).t - cap0), dr = static_cast<std::int64_t>(run.at(j).t - run0);
    return static_cast<Ticks>(std::llabs(dc - dr)) <= *tolerance;
  };
  const auto agree = [&](std::size_t i, std::size_t j, std::size_t n) {
    for (std::size_t m = 0; m < n; ++m) {
      if (i + m >= cap.size()) return true;  // the capture ends agreeing
      if (j + m >= run.size() || !same_bytes(cap, i + m, run, j + m)) return false;
    }
    return true;
  };
  // The capture sets the length of the comparison: run frames left over once it ends are not
  // counted as missing.
  while (i < cap.size()) {
    if (j >= run.size()) {  // the capture goes on past the run's end
      r.extra += cap.size() - i;
      if (r.first_difference.empty()) {
        char line[200];
        std::snprintf(line, sizeof line, "capture frame %zu at %.6f ms comes after the run's last frame", i,
                      ms(cap.at(i).t));
        r.first_difference = std::string(line) + "\n    seen:     " + frame_text(cap, i, 0);
      }
      break;
    }
    const bool bytes_equal = same_bytes(cap, i, run, j) || cut_by_end(i, j);
    if (bytes_equal && time_ok(i, j)) {
      ++r.equal;
      ++i;
      ++j;
      continue;
    }
    // Only the first difference is described; later ones just add to the counts.
    if (r.first_difference.empty()) {
      char line[300];
      std::snprintf(line, sizeof line, "first difference: frame %zu of the capture at %.6f ms, frame %zu of the run at %.6f ms, in %s",
                    i, ms(cap.at(i).t), j, ms(run.at(j).t), command_of(run, j).c_str());
      std::string text = line;
      if (bytes_equal) {
        std::snprintf(line, sizeof line, "\n    the bytes agree; the times from the first frame differ by %.6f ms",
                      std::abs(ms(cap.at(i).t - cap0) - ms(run.at(j).t - run0)));
        text += line;
      } else {
        const LoggedFrame &fc = cap.at(i), &fr = run.at(j);
        std::size_t at = 0;
        while (at < fc.count && at < fr.count && cap.bytes(i)[at] == run.bytes(j)[at]) ++at;
        // Up to four agreeing bytes are shown before the difference as context: if byte 10
        // differs, both lines start at byte 6. The same start for both keeps them comparable by
        // eye.
        const std::size_t from = at >= 4 ? at - 4 : 0;
        text += "\n    expected: " + frame_text(run, j, from) + "\n    seen:     " + frame_text(cap, i, from);
        if (fc.link == fr.link && fc.kind == fr.kind) {
          if (at < fc.count && at < fr.count)
            text += "\n    byte " + std::to_string(at) + " differs: expected " + hex_byte(run.bytes(j)[at]) + ", seen " +
                    hex_byte(cap.bytes(i)[at]);
          else
            text += "\n    the frames agree for " + std::to_string(at) + " bytes; the " +
                    (fc.count < fr.count ? "capture's is shorter" : "capture's is longer");
        }
      }
      r.first_difference = text;
    }
    if (!bytes_equal) {
      // Where do the two agree again? The nearest place first.
      bool found = false;
      // Tries skipping a capture frames and b run frames, with the smallest a + b first and, among
      // equals, the smallest a. If the run has A B C D E F and the capture A C D E F, the walk
      // stops at B against C; step 1 with a = 0, b = 1 finds C D E F on both sides, so one frame
      // is missing and none is extra.
      for (std::size_t step = 1; step <= 2 * kResyncWindow && !found; ++step)
        for (std::size_t a = 0; a <= std::min(step, kResyncWindow) && !found; ++a) {
          const std::size_t b = step - a;
          if (b > kResyncWindow) continue;
          if (agree(i + a, j + b, kResyncFrames)) {
            r.extra += a;
            r.missing += b;
            i += a;
            j += b;
            found = true;
          }
        }
      if (found) continue;
    }
    // A time difference, or no agreement in reach: this frame is one missing and one extra.
    ++r.missing;
    ++r.extra;
    ++i;
    ++j;
  }
  return r;
}

std::string FrameComparison::report() const {
  std::string out;
  if (!aligned) out += "the capture's first frames are nowhere in the run: compared from the run's first frame\n";
  else if (run_start > 0) out += "the capture starts at frame " + std::to_string(run_start) + " of the run\n";
  if (skipped_first) out += "the capture's first frame, cut by its start, is not compared\n";
  out += first_difference.empty() ? "no difference\n" : first_difference + "\n";
  out += "frames: " + std::to_string(equal) + " equal, " + std::to_string(missing) + " missing, " +
         std::to_string(extra) + " extra\n";
  return out;
}

int run_compare(const RunOptions& options, const std::string& program, const FirmwareEntry& fw, WireModule wire) {
  namespace fs = std::filesystem;
  std::string error;
  // Planned before anything is written or run, so a bad capture file or channel list ends as a
  // usage error.
  const auto plan = plan_replay(options.compare_file, options.channels, wire, error);
  if (!plan) {
    std::cerr << program << ": --compare " << error << "\n";
    return kExitUsage;
  }
  const std::string base = options.out_dir.empty() ? "out/" + program + "-compare" : options.out_dir;
  FrameLog captured, ran;
  RunOptions replay = options;
  replay.out_dir = (fs::path(base) / "capture").string();
  // The limits on seconds and passes are meant for the firmware's run; the replay is given
  // neither.
  replay.seconds.reset();
  replay.passes.reset();
  replay.trace_file = (fs::path(base) / "capture.trace").string();
  std::error_code ec;
  fs::create_directories(base, ec);
  if (const int rc = replay_capture(*plan, replay, program, wire, &captured); rc != kExitDone) return rc;
  RunOptions run = options;
  // Cleared so that the session's options describe a plain run, with an output directory and trace
  // of its own beside the capture's.
  run.compare_file.clear();
  run.out_dir = (fs::path(base) / "run").string();
  run.trace_file = (fs::path(base) / "run.trace").string();
  {
    // The module is declared last and so destroyed first, while the board and outputs it was built
    // on still exist. All of them are gone before the logs are compared; `ran` lives outside the
    // block and keeps the frames.
    Board board;
    Session session(board, run, program);
    TeeOutputs tee(session, ran);
    const std::unique_ptr<Module> module = wire(board, tee);
    if (const int rc = session.run(fw); rc != kExitDone) return rc;
  }
  std::optional<Ticks> tolerance;
  // Adding 0.5 rounds to the nearest tick instead of cutting off. Without the option the tolerance
  // stays empty, which turns the time check off.
  if (options.time_tolerance_ms)
    tolerance = static_cast<Ticks>(*options.time_tolerance_ms * static_cast<double>(kTicksPerMs) + 0.5);
  const FrameComparison c = compare_frames(captured, ran, tolerance);
  const std::string text = "compare " + options.compare_file + " with a run of " + program + ":\n" + c.report();
  std::cout << text;
  std::ofstream(fs::path(base) / "compare.txt") << text;
  // A difference gives the exit code of a failed run, so a script can tell the outcome without
  // reading the report.
  return c.same() ? kExitDone : kExitRunFailed;
}

}  // namespace vboard
