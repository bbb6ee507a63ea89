// The capture reader on libsigrok, in a shared object of its own
// (vboard_capture.so) that a run loads when it opens a capture
// (CaptureReader::open), so that no other run loads libsigrok and the
// two dozen libraries it links in turn.
#include "capture_reader.h"

#include <libsigrok/libsigrok.h>

#include <algorithm>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>

namespace vboard::capture {
namespace {

namespace fs = std::filesystem;

// libsigrok's own messages are kept (the last warning or error goes into
// ours) rather than printed: a failure reaches the user as one line.
std::string& last_library_message() {
  static std::string message;
  return message;
}

// Lower levels are more severe in libsigrok, so this drops info and debug output. Text beyond 399
// characters is cut, and a later message replaces an earlier one.
int keep_message(void*, int level, const char* format, va_list args) {
  if (level > SR_LOG_WARN) return SR_OK;
  char text[400];
  std::vsnprintf(text, sizeof text, format, args);
  last_library_message() = text;
  return SR_OK;
}

// One libsigrok context for the process.
sr_context* library() {
  struct Context {
    sr_context* ctx = nullptr;
    Context() {
      // Installed before sr_init so that messages from a failing start are kept as well.
      sr_log_callback_set(keep_message, nullptr);
      sr_log_loglevel_set(SR_LOG_WARN);
      if (sr_init(&ctx) != SR_OK) ctx = nullptr;
    }
    ~Context() {
      if (ctx) sr_exit(ctx);
    }
  };
  static Context context;
  // The static is built once, so after a failed start each later call throws here again without
  // another attempt.
  if (!context.ctx) throw CaptureError("libsigrok could not be initialised");
  return context.ctx;
}

// Callers clear the stored message before they start on a file; otherwise an old warning could be
// attached to an unrelated failure.
std::string with_library_message(std::string what) {
  const std::string& m = last_library_message();
  if (!m.empty()) what += " (libsigrok: " + m + ")";
  return what;
}

// Session files are ZIP archives, so the local file header signature tells them from input for the
// modules. A file that cannot be opened or has fewer than four bytes counts as not a ZIP.
bool is_zip(const std::string& path) {
  std::FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  char head[4] = {};
  const bool zip = std::fread(head, 1, 4, f) == 4 && std::memcmp(head, "PK\x03\x04", 4) == 0;
  std::fclose(f);
  return zip;
}

struct SessionDeleter {
  void operator()(sr_session* s) const { sr_session_destroy(s); }
};
struct InputDeleter {
  void operator()(const sr_input* in) const { sr_input_free(in); }
};
using SessionPtr = std::unique_ptr<sr_session, SessionDeleter>;
using InputPtr = std::unique_ptr<const sr_input, InputDeleter>;
struct FileCloser {
  void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;
// TRUE frees the character data together with the GString itself.
struct BufferDeleter {
  void operator()(GString* s) const { g_string_free(s, TRUE); }
};

std::vector<std::string> logic_channels(const sr_dev_inst* sdi) {
  std::vector<std::string> names;
  for (GSList* l = sr_dev_inst_channels_get(sdi); l; l = l->next) {
    const auto* ch = static_cast<const sr_channel*>(l->data);
    if (ch->type != SR_CHANNEL_LOGIC || ch->index < 0) continue;
    // Names are placed by channel index, not list position, because the index is the bit position
    // in a sample. Logic channels 0 and 3 alone give four entries, with 1 and 2 left empty.
    if (static_cast<std::size_t>(ch->index) >= names.size()) names.resize(static_cast<std::size_t>(ch->index) + 1);
    names[static_cast<std::size_t>(ch->index)] = ch->name ? ch->name : "";
  }
  return names;
}

// The datafeed: the sample rate from the metadata, logic packets to the finder.
class Feed {
 public:
  Feed(const std::vector<int>& watch, ChangeSink& sink) : finder_(watch, sink) {}

  static void callback(const sr_dev_inst*, const sr_datafeed_packet* packet, void* self) {
    auto& feed = *static_cast<Feed*>(self);
    // Packets can still arrive after a stop was requested; they are ignored.
    if (feed.done()) return;
    try {
      feed.packet(*packet);
    } catch (...) {  // nothing may unwind through libsigrok
      feed.error_ = std::current_exception();
    }
    // session_ is set only for session files, where libsigrok runs the loop and has to be told to
    // stop. With an input module, feed_input polls done() between chunks instead.
    if (feed.done() && feed.session_) sr_session_stop(feed.session_);
  }

  void set_session(sr_session* s) { session_ = s; }
  // A session file keeps its rate with the device rather than in a packet.
  void set_rate(std::uint64_t r) { rate_ = r; }
  bool done() const { return finder_.done() || error_; }

  // Call after the feed has ended. An exception caught in the callback comes first, then the
  // finder's own problem, and only then the counts.
  StreamEnd finish() {
    if (error_) std::rethrow_exception(error_);
    if (!finder_.problem().empty()) throw CaptureError(finder_.problem());
    StreamEnd end = finder_.end();
    // The finder learns the rate from its first block; a capture without samples still reports the
    // one from the metadata or device.
    if (end.rate == 0) end.rate = rate_;
    return end;
  }

 private:
  void packet(const sr_datafeed_packet& p) {
    if (p.type == SR_DF_META) {
      const auto* meta = static_cast<const sr_datafeed_meta*>(p.payload);
      for (GSList* l = meta->config; l; l = l->next) {
        const auto* c = static_cast<const sr_config*>(l->data);
        if (c->key == SR_CONF_SAMPLERATE) rate_ = g_variant_get_uint64(c->data);
      }
    } else if (p.type == SR_DF_LOGIC) {
      const auto* l = static_cast<const sr_datafeed_logic*>(p.payload);
      // The result can be dropped because callback() asks done() straight afterwards. The rate
      // must have arrived before this packet, as the finder treats 0 as an error.
      finder_.samples(rate_, static_cast<const std::uint8_t*>(l->data), l->length, l->unitsize);
    }
  }

  ChangeFinder finder_;
  sr_session* session_ = nullptr;
  std::uint64_t rate_ = 0;
  std::exception_ptr error_;
};

// An input module fed the file in chunks; `on_device` is called once the
// module has read enough to know the channels.
template <typename OnDevice, typename Stop>
void feed_input(const std::string& path, sr_session* session, OnDevice on_device, Stop stop,
                std::string* format = nullptr) {
  const sr_input* raw = nullptr;
  last_library_message().clear();
  if (sr_input_scan_file(path.c_str(), &raw) != SR_OK || !raw)
    throw CaptureError(with_library_message(path + ": not a capture (neither a sigrok session nor a format libsigrok reads)"));
  InputPtr in(raw);
  if (format) *format = sr_input_name_get(sr_input_module_get(raw));
  // The scan only picks the module; the content is sent from the first byte here.
  FilePtr file(std::fopen(path.c_str(), "rb"));
  if (!file) throw CaptureError(path + ": " + std::strerror(errno));
  // Chunks of at most 1 MiB, no larger than the file.
  std::error_code ec;
  const std::uintmax_t size = fs::file_size(path, ec);
  // A 100-byte file gets a 4096-byte chunk and a 10 MiB file gets 1 MiB, which is also used when
  // the size is unknown.
  const std::size_t chunk_size = ec ? std::size_t{1} << 20 : static_cast<std::size_t>(std::clamp<std::uintmax_t>(size, 4096, 1 << 20));
  std::unique_ptr<GString, BufferDeleter> buf(g_string_sized_new(chunk_size));
  bool have_device = false;
  std::vector<char> chunk(chunk_size);
  while (!stop()) {
    const std::size_t n = std::fread(chunk.data(), 1, chunk.size(), file.get());
    if (n == 0) break;
    g_string_truncate(buf.get(), 0);
    g_string_append_len(buf.get(), chunk.data(), static_cast<gssize>(n));
    if (sr_input_send(in.get(), buf.get()) != SR_OK)
      throw CaptureError(with_library_message(path + ": the capture could not be read"));
    // The module has no device until it has parsed enough of the header. The device joins the
    // session before the next chunk is sent, because packets reach callbacks through the session
    // that holds it.
    if (!have_device) {
      if (sr_dev_inst* sdi = sr_input_dev_inst_get(in.get())) {
        have_device = true;
        if (session) sr_session_dev_add(session, sdi);
        // Returning false ends the reading early, which is enough for a caller that wants only the
        // channel names.
        if (!on_device(sdi)) return;
      }
    }
  }
  // fread returns 0 both at the end of the file and on an error, so the two are told apart here.
  if (std::ferror(file.get())) throw CaptureError(path + ": read error");
  // Lets the module process what it still buffers; skipped when the reader stopped on purpose.
  if (!stop() && sr_input_end(in.get()) != SR_OK)
    throw CaptureError(with_library_message(path + ": the capture ends before its header does"));
  // With a short file the module may know its channels only once told that the input has ended.
  if (!have_device) {
    if (sr_dev_inst* sdi = sr_input_dev_inst_get(in.get())) {
      if (session) sr_session_dev_add(session, sdi);
      on_device(sdi);
      return;
    }
    throw CaptureError(with_library_message(path + ": the capture ends before its header does"));
  }
}

SessionPtr load_session(const std::string& path) {
  sr_session* raw = nullptr;
  last_library_message().clear();
  if (sr_session_load(library(), path.c_str(), &raw) != SR_OK || !raw)
    throw CaptureError(with_library_message(path + ": not a readable sigrok session file (truncated or damaged?)"));
  return SessionPtr(raw);
}

// Asks the first device only and returns 0 when it has no rate to give. The list is freed but not
// the devices in it, which belong to the session; the variant is a reference to release.
std::uint64_t session_rate(sr_session* s) {
  GSList* devices = nullptr;
  sr_session_dev_list(s, &devices);
  std::uint64_t rate = 0;
  if (devices) {
    const auto* sdi = static_cast<const sr_dev_inst*>(devices->data);
    GVariant* value = nullptr;
    if (sr_config_get(sr_dev_inst_driver_get(sdi), sdi, nullptr, SR_CONF_SAMPLERATE, &value) == SR_OK && value) {
      rate = g_variant_get_uint64(value);
      g_variant_unref(value);
    }
  }
  g_slist_free(devices);
  return rate;
}

std::vector<std::string> session_channels(sr_session* s) {
  GSList* devices = nullptr;
  sr_session_dev_list(s, &devices);
  std::vector<std::string> names;
  if (devices) names = logic_channels(static_cast<const sr_dev_inst*>(devices->data));
  g_slist_free(devices);
  return names;
}

class SigrokReader final : public CaptureReader {
 public:
  explicit SigrokReader(std::string path);
  StreamEnd stream(const std::vector<int>& watch, ChangeSink& sink) const override;

 private:
  bool session_file_ = false;
};

}  // namespace

// The checks run from general to specific so that a missing, unreadable or empty file gets its own
// message before libsigrok sees it. Opening the file once tests the read permission.
SigrokReader::SigrokReader(std::string path) : CaptureReader(std::move(path)) {
  library();
  std::error_code ec;
  if (!fs::exists(path_, ec)) throw CaptureError(path_ + ": no such file");
  if (fs::is_directory(path_, ec)) throw CaptureError(path_ + ": is a directory");
  if (FILE* f = std::fopen(path_.c_str(), "rb")) std::fclose(f);
  else throw CaptureError(path_ + ": " + std::strerror(errno));
  if (fs::file_size(path_, ec) == 0) throw CaptureError(path_ + ": empty file");
  session_file_ = is_zip(path_);
  if (session_file_) {
    format_ = "sigrok session";
    // The temporary session lives until the end of this statement, long enough for the names to be
    // copied out.
    channels_ = session_channels(load_session(path_).get());
  } else {
    feed_input(
        path_, nullptr,
        [this](sr_dev_inst* sdi) {
          channels_ = logic_channels(sdi);
          return false;
        },
        [] { return false; }, &format_);
  }
  if (channels_.empty()) throw CaptureError(path_ + ": the capture has no logic channels");
}

// Each call loads or opens the file afresh, so it starts at sample 0 and leaves the reader
// unchanged. feed is declared before the session, so the session that points to it is destroyed
// first.
StreamEnd SigrokReader::stream(const std::vector<int>& watch, ChangeSink& sink) const {
  for (int i : watch)
    if (i < 0 || i >= 64 || static_cast<std::size_t>(i) >= channels_.size())
      throw CaptureError(path_ + ": channel " + std::to_string(i) + " cannot be watched");
  Feed feed(watch, sink);
  if (session_file_) {
    SessionPtr s = load_session(path_);
    feed.set_session(s.get());
    feed.set_rate(session_rate(s.get()));
    sr_session_datafeed_callback_add(s.get(), &Feed::callback, &feed);
    // A stop asked for by the sink or caused by an exception may also surface as a failed run; it
    // is an error here only if the feed is not done, and finish() sorts out the rest.
    if (sr_session_start(s.get()) != SR_OK || sr_session_run(s.get()) != SR_OK)
      if (!feed.done()) throw CaptureError(with_library_message(path_ + ": the session could not be read"));
    return feed.finish();
  }
  sr_session* raw = nullptr;
  if (sr_session_new(library(), &raw) != SR_OK) throw CaptureError("libsigrok: no session");
  SessionPtr s(raw);
  sr_session_datafeed_callback_add(s.get(), &Feed::callback, &feed);
  // This session is never started: it only routes packets to the callback while feed_input pushes
  // the data.
  feed_input(path_, s.get(), [](sr_dev_inst*) { return true; }, [&feed] { return feed.done(); });
  return feed.finish();
}

}  // namespace vboard::capture

// C linkage keeps the symbol unmangled so it can be looked up by name. The caller owns the
// returned reader, and a CaptureError from the constructor passes through.
extern "C" vboard::capture::CaptureReader* vboard_open_capture(const std::string& path) {
  return new vboard::capture::SigrokReader(path);
}
