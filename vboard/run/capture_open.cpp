// A run opens a capture through the reader in vboard_capture.so, loaded
// then (loadable.h): only replays and comparisons load libsigrok.
#include "capture_reader.h"
#include "loadable.h"

namespace vboard::capture {

std::unique_ptr<CaptureReader> CaptureReader::open(const std::string& path) {
  using OpenCapture = CaptureReader*(const std::string&);
  std::string error;
  auto* open_capture = reinterpret_cast<OpenCapture*>(loadable_symbol("vboard_capture.so", "vboard_open_capture", error));
  if (!open_capture) throw CaptureError(error);
  return std::unique_ptr<CaptureReader>(open_capture(path));
}

}  // namespace vboard::capture

// libsigrok 0.5.2 keeps the few bytes of state its session-file driver
// allocates for each session file loaded (the driver frees them at no point
// a caller can reach). The allocation's stack ends in glib's allocator, as
// the library has no frame pointers; LeakSanitizer is told here, once for
// every program and test, rather than by each.
// (Quietly: a run's output is the program's own.)
extern "C" const char* __lsan_default_suppressions() { return "leak:g_malloc\nleak:g_malloc0\n"; }
extern "C" const char* __lsan_default_options() { return "print_suppressions=0"; }
