// --replay: a logic-analyser capture of a real board played into the
// program's display module (the same controller model and glass as a run,
// from the same power-on state), writing what a run writes.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "capture_link.h"
#include "capture_reader.h"
#include "options.h"
#include "session.h"

namespace vboard {

// A capture looked at and found replayable into the program's module.
struct ReplayPlan {
  std::unique_ptr<capture::CaptureReader> reader;
  ChannelMap map;
  LinkKind kind = LinkKind::BitBanged;
  CaptureCheck check;
};

// Opens and checks `path` against the module `wire` builds; nullopt and
// `error` (one line) when it cannot be replayed. Writes nothing.
std::optional<ReplayPlan> plan_replay(const std::string& path, const std::string& channels, WireModule wire,
                                      std::string& error);

// Replays the planned capture into a module on a fresh board, with a
// session writing `options`' outputs; `log` (optional) gets every frame too.
// Returns the session's exit code.
int replay_capture(const ReplayPlan& plan, const RunOptions& options, const std::string& program, WireModule wire,
                   FrameTrace* log = nullptr);

// The whole of --replay: exit 2 for a capture that cannot be replayed.
int run_replay(const RunOptions& options, const std::string& program, WireModule wire);

}  // namespace vboard
