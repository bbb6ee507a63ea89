/*
 * Builds the call graph of a run from its translated blocks, reported in the order they start, and
 * writes it as a callgrind profile or as folded stacks. block() splits each block into runs of
 * instructions per source line, charges them, and keeps a stack of open calls inferred from
 * function entries, SP and LR; exception_entry() and exception_return() add the handlers. Costs
 * gather in points (function and line), edges (call site and callee) and nodes (call paths).
 * finish() has to come before the writers, since an edge gets its inclusive cost only when its
 * frame is popped.
 */
#include "call_graph.h"

#include <algorithm>
#include <map>

namespace vboard::cpu {
namespace {

constexpr std::size_t kMaxDepth = 256;
constexpr std::size_t kReturnLookBack = 4;  // frames looked at for a return (tail calls share one)
const SourceLine kUnknownLine{"???", 0};

// A first halfword whose top five bits are 0x1D, 0x1E or 0x1F begins a 32-bit Thumb instruction:
// 0xF000 >> 11 is 0x1E, wide; 0xB500 >> 11 is 0x16, narrow.
bool wide_instruction(std::uint16_t hw) { return (hw >> 11) >= 0x1D; }

// callgrind's name compression: "(n) name" the first time, "(n)" after.
class Names {
 public:
  std::string operator()(const std::string& name) {
    // Numbers start at 1 and follow first use, so the full name must be written where its number
    // is first asked for.
    const auto [it, fresh] = ids_.emplace(name, ids_.size() + 1);
    const std::string id = "(" + std::to_string(it->second) + ")";
    return fresh ? id + " " + name : id;
  }

 private:
  std::unordered_map<std::string, std::size_t> ids_;
};

}  // namespace

CallGraph::CallGraph(const ElfImage& image, SourceLines& lines,
                     std::function<bool(std::uint32_t, std::span<std::uint8_t>)> read_code)
    : image_(image), lines_(lines), read_code_(std::move(read_code)) {}

std::uint32_t CallGraph::file_id(const std::string& name) {
  const auto [it, fresh] = file_ids_.emplace(name, static_cast<std::uint32_t>(files_.size()));
  if (fresh) files_.push_back(name);
  return it->second;
}

std::uint32_t CallGraph::point(std::int32_t fn, const SourceLine& where) {
  const std::uint32_t file = file_id(where.file);
  const std::uint64_t key = static_cast<std::uint64_t>(fn + 1) << 40 | static_cast<std::uint64_t>(file) << 24 |
                            (where.line & 0xFFFFFFU);
  const auto [it, fresh] = point_ids_.emplace(key, static_cast<std::uint32_t>(points_.size()));
  if (fresh) points_.push_back({fn, file, where.line});
  return it->second;
}

// One node per distinct call path: calling the same function again from the same node finds the
// same node, while a recursion goes one node deeper each time.
std::uint32_t CallGraph::child(std::uint32_t node, std::int32_t fn) {
  const std::uint64_t key = static_cast<std::uint64_t>(node) << 24 | static_cast<std::uint32_t>(fn + 1);
  const auto [it, fresh] = node_ids_.emplace(key, static_cast<std::uint32_t>(nodes_.size()));
  if (fresh) nodes_.push_back({node, fn});
  return it->second;
}

// Decodes a block once per address and size. The small table in front of blocks_ is indexed by a
// mask, so its size must be a power of two, and it holds pointers, so blocks_ must not move its
// elements as it grows.
const CallGraph::Block& CallGraph::block_at(std::uint32_t addr, std::uint32_t size) {
  const std::uint64_t key = static_cast<std::uint64_t>(addr) << 16 | size;
  Recent& recent = recent_[(addr >> 1 ^ addr >> 13) & (recent_.size() - 1)];
  if (recent.key == key) return *recent.block;
  recent.key = key;
  const auto found = blocks_.find(key);
  if (found != blocks_.end()) return *(recent.block = &found->second);
  Block b;
  b.fn = image_.function_index(addr);
  b.entry = b.fn >= 0 && image_.functions()[static_cast<std::size_t>(b.fn)].addr == addr;
  b.end = addr + size;
  b.instructions = 0;
  std::vector<std::uint8_t> code(size);
  const bool readable = size > 0 && read_code_(addr, code);
  // Runs at least once, even for an empty or unreadable block, which then counts as one
  // instruction: block() takes the front and back of the runs and needs one to be there.
  for (std::uint32_t i = 0; i < size || b.instructions == 0;) {
    // Each instruction's cost goes to its own line (the innermost, in inlined code).
    const SourceSite& site = lines_.at(addr + i);
    const SourceLine& where = site.inlined ? site.inlined : site.own ? site.own : kUnknownLine;
    const std::uint32_t p = point(b.fn, where);
    if (!b.runs.empty() && b.runs.back().point == p) ++b.runs.back().count;
    else b.runs.push_back({p, 1});
    ++b.instructions;
    if (!readable || i + 1 >= size) break;
    i += wide_instruction(static_cast<std::uint16_t>(code[i] | code[i + 1] << 8)) ? 4 : 2;
  }
  recent.block = &blocks_.emplace(key, std::move(b)).first->second;
  return *recent.block;
}

// Brings the totals up to `cycles`. A block of 5 instructions starting at cycle 100 leaves mark_
// at 105; a next call at 112 charges the 7 in between. Before the first block there is nothing to
// charge, and only the mark moves.
void CallGraph::charge(std::uint64_t cycles) {
  // Cycles beyond the last block's instructions (register accesses, idle
  // skips, exception entry and return) belong to the last block.
  if (started_ && cycles > mark_) {
    const std::uint64_t extra = cycles - mark_;
    points_[last_point_].cyc += extra;
    nodes_[last_node_].cyc += extra;
    total_cyc_ += extra;
  }
  mark_ = cycles;
}

// Opens a frame for a call made from the last point. The totals at this moment are kept in it, so
// that pop_to() can find the call's inclusive cost by subtraction.
void CallGraph::push(std::int32_t fn, std::uint32_t return_addr, std::uint32_t sp, bool exception, std::uint64_t) {
  // Past the limit the call gets no frame, edge or call count; its blocks are still charged, under
  // the top frame's node.
  if (frames_.size() >= kMaxDepth) {
    ++dropped_frames_;
    return;
  }
  // -1 marks a frame opened before any block ran: it has no call site, so pop_to() adds no cost
  // for it and callers() stops there.
  std::int32_t edge = -1;
  std::uint32_t parent = 0;
  if (started_) {
    const std::uint64_t key = static_cast<std::uint64_t>(last_point_) << 24 | static_cast<std::uint32_t>(fn + 1);
    const auto [it, fresh] = edge_ids_.emplace(key, static_cast<std::int32_t>(edges_.size()));
    if (fresh) edges_.push_back({last_point_, fn});
    edge = it->second;
    ++edges_[static_cast<std::size_t>(edge)].calls;
    parent = last_node_;
  }
  frames_.push_back({fn, return_addr, sp, edge, child(parent, fn), total_ir_, total_cyc_, exception});
}

// Adds to each closed frame's edge what the totals grew by since it opened: from 400 to 650 cycles
// adds 250. The callers charge() first, so that the last callee's trailing cycles are included.
void CallGraph::pop_to(std::size_t depth, std::uint64_t) {
  while (frames_.size() > depth) {
    const Frame& f = frames_.back();
    if (f.edge >= 0) {
      Edge& e = edges_[static_cast<std::size_t>(f.edge)];
      e.ir += total_ir_ - f.start_ir;
      e.cyc += total_cyc_ - f.start_cyc;
    }
    frames_.pop_back();
  }
}

// A cheap test on the address alone, which spares most blocks the register read. It stops at an
// exception frame, as pop_returns() does: a handler's own returns must not close the frames of the
// code it interrupted.
bool CallGraph::may_return_to(std::uint32_t addr) const {
  for (std::size_t k = frames_.size(), seen = 0; k-- > 0 && seen < kReturnLookBack; ++seen) {
    if (frames_[k].exception) break;
    if (frames_[k].return_addr == addr) return true;
  }
  return false;
}

void CallGraph::pop_returns(std::uint32_t addr, std::uint32_t sp, std::uint64_t cycles) {
  // The deepest of the frames returning here with SP back at the call: a
  // tail call returns with its caller, a recursion's outer calls (SP higher
  // up) stay.
  std::size_t match = frames_.size();
  // The search goes on after a match. If B, called with return address 0x100, tail-calls C, both
  // frames hold 0x100 and the match moves on to B, so both close.
  for (std::size_t k = frames_.size(), seen = 0; k-- > 0 && seen < kReturnLookBack; ++seen) {
    const Frame& f = frames_[k];
    if (f.exception) break;
    if (f.return_addr == addr && sp >= f.sp) match = k;
  }
  if (match < frames_.size()) pop_to(match, cycles);
}

void CallGraph::block(std::uint32_t addr, std::uint32_t size, std::uint64_t cycles, ReadSpLr read_sp_lr,
                      void* context) {
  const Block& b = block_at(addr, size);
  std::uint32_t sp = 0, lr = 0;
  const bool returning = may_return_to(addr);
  // Covers each case below that uses the values: pop_returns() can empty the stack only when
  // `returning` is set, and then LR has been read.
  if (entering_ || returning || b.entry || frames_.empty()) read_sp_lr(context, sp, lr);
  if (entering_) {
    // A handler's first block: the exception's entry cost is its own.
    entering_ = false;
    // The order matters: push() still sees the interrupted point as the call site, and only then
    // do the last point and node become the handler's, so that charge() puts the entry cycles
    // there.
    push(b.fn, entry_return_, entry_sp_, true, cycles);
    last_point_ = b.runs.front().point;
    last_node_ = frames_.empty() ? 0 : frames_.back().node;
    charge(cycles);
  } else {
    // Before any frame is popped: the cycles since the last block still belong to the function
    // that is returning.
    charge(cycles);
    const std::uint32_t ret = lr & ~1U;
    if (returning) pop_returns(addr, sp, cycles);
    // A call leaves in LR the address after it, the last block's end; this also catches recursion.
    // A tail call keeps the older LR but enters another function. A loop back to the function's
    // own first instruction is neither, and opens no frame.
    if (frames_.empty() || (b.entry && (ret == last_end_ || b.fn != frames_.back().fn)))
      push(b.fn, ret, sp, false, cycles);
  }
  started_ = true;
  std::uint32_t node = 0;
  // Code reached other than by its entry, such as a jump into the middle of another function, gets
  // a child node but no frame.
  if (!frames_.empty()) node = frames_.back().fn == b.fn ? frames_.back().node : child(frames_.back().node, b.fn);
  for (const Run& r : b.runs) {
    points_[r.point].ir += r.count;
    points_[r.point].cyc += r.count;
  }
  nodes_[node].cyc += b.instructions;
  total_ir_ += b.instructions;
  total_cyc_ += b.instructions;
  // Each instruction was charged one cycle above, so the mark is set past them and the next
  // charge() adds only what the block took beyond that.
  mark_ = cycles + b.instructions;
  last_point_ = b.runs.back().point;
  last_node_ = node;
  last_end_ = b.end;
}

// Only notes the exception: the handler's function is known when its first block starts, and
// block() opens the frame then.
void CallGraph::exception_entry(std::uint32_t return_addr, std::uint32_t sp, std::uint64_t cycles) {
  charge(cycles);
  if (entering_) {
    // The exception taken just before is pre-empted at its handler's first
    // instruction, which is this one's return address.
    push(image_.function_index(return_addr), entry_return_, entry_sp_, true, cycles);
    // The next handler's path then hangs below the pre-empted one, not beside it.
    if (!frames_.empty()) last_node_ = frames_.back().node;
  }
  entering_ = true;
  entry_return_ = return_addr;
  entry_sp_ = sp;
}

void CallGraph::exception_return(std::uint64_t cycles) {
  charge(cycles);
  // Closes the innermost exception frame and the calls still open above it; without such a frame
  // nothing is popped.
  for (std::size_t k = frames_.size(); k-- > 0;) {
    if (frames_[k].exception) {
      pop_to(k, cycles);
      break;
    }
  }
}

void CallGraph::finish(std::uint64_t cycles) {
  charge(cycles);
  // An exception whose handler has not run a block gets no frame.
  entering_ = false;
  pop_to(0, cycles);
}

// Innermost first. Each entry is the point a frame was entered from; for an exception's frame that
// code was interrupted rather than calling.
std::vector<CallGraph::Caller> CallGraph::callers(std::size_t max) const {
  std::vector<Caller> out;
  for (std::size_t k = frames_.size(); k-- > 0 && out.size() < max;) {
    if (frames_[k].edge < 0) break;
    const Point& site = points_[edges_[static_cast<std::size_t>(frames_[k].edge)].site];
    out.push_back({fn_name(site.fn), {files_[site.file], site.line}, frames_[k].exception});
  }
  return out;
}

std::string CallGraph::fn_name(std::int32_t fn) const {
  return fn < 0 ? std::string("[no symbol]") : image_.functions()[static_cast<std::size_t>(fn)].name;
}

// Takes the line outside of inlined code, so that a function beginning with an inlined call keeps
// its own file.
SourceLine CallGraph::fn_line(std::int32_t fn) const {
  if (fn < 0) return kUnknownLine;
  const SourceSite& s = lines_.at(image_.functions()[static_cast<std::size_t>(fn)].addr);
  return s.own ? s.own : kUnknownLine;
}

void CallGraph::write_callgrind(std::ostream& out, const std::string& command) const {
  out << "# callgrind format\nversion: 1\ncreator: vboard\ncmd: " << command
      << "\npositions: line\nevents: Ir Cycles\nsummary: " << total_ir_ << " " << total_cyc_ << "\n";
  // Points and calls by function, lines in order.
  std::map<std::int32_t, std::vector<std::uint32_t>> points_of, calls_of;
  for (std::uint32_t i = 0; i < points_.size(); ++i)
    if (points_[i].ir || points_[i].cyc) points_of[points_[i].fn].push_back(i);
  // A call site is a point of a block that ran, so its function has costs in points_of too and the
  // loop below reaches every edge.
  for (std::uint32_t i = 0; i < edges_.size(); ++i) calls_of[points_[edges_[i].site].fn].push_back(i);
  Names files, fns;
  for (auto& [fn, list] : points_of) {
    std::sort(list.begin(), list.end(), [&](std::uint32_t a, std::uint32_t b) {
      return std::pair(files_[points_[a].file], points_[a].line) < std::pair(files_[points_[b].file], points_[b].line);
    });
    const std::string home = fn_line(fn).file;
    out << "\nfl=" << files(home) << "\nfn=" << fns(fn_name(fn)) << "\n";
    std::string current = home;
    // Names the file only where it changes, beginning from the one the fl= line set; sorting by
    // file keeps these switches few.
    const auto in_file = [&](const std::string& file) {
      if (file == current) return;
      out << "fi=" << files(file) << "\n";
      current = file;
    };
    for (std::uint32_t i : list) {
      const Point& p = points_[i];
      in_file(files_[p.file]);
      out << p.line << " " << p.ir << " " << p.cyc << "\n";
    }
    for (std::uint32_t i : calls_of[fn]) {
      const Edge& e = edges_[i];
      const Point& site = points_[e.site];
      in_file(files_[site.file]);
      const SourceLine target = fn_line(e.callee);
      out << "cfi=" << files(target.file) << "\ncfn=" << fns(fn_name(e.callee)) << "\ncalls=" << e.calls << " "
          << target.line << "\n"
          << site.line << " " << e.ir << " " << e.cyc << "\n";
    }
  }
  out << "\ntotals: " << total_ir_ << " " << total_cyc_ << "\n";
}

void CallGraph::write_folded(std::ostream& out) const {
  std::vector<std::string> stacks;
  // Node 0 is the root and stands for no function, so the loop and the paths leave it out. The
  // weight is the node's own cycles, without its callees', as in "main;draw;send 120".
  for (std::size_t n = 1; n < nodes_.size(); ++n) {
    if (nodes_[n].cyc == 0) continue;
    std::vector<std::int32_t> path;
    for (std::size_t k = n; k != 0; k = nodes_[k].parent) path.push_back(nodes_[k].fn);
    std::string line;
    for (auto it = path.rbegin(); it != path.rend(); ++it) line += (line.empty() ? "" : ";") + fn_name(*it);
    stacks.push_back(line + " " + std::to_string(nodes_[n].cyc));
  }
  // Node numbers depend on the order in which paths first ran; sorting makes the output
  // independent of it.
  std::sort(stacks.begin(), stacks.end());
  for (const std::string& s : stacks) out << s << "\n";
}

}  // namespace vboard::cpu
