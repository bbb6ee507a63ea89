// The call graph of a run on the emulated processor, for --profile
// (callgrind format: self and inclusive costs in instructions and cycles,
// per function and source line) and --profile-folded (one line per call
// stack, for flame graphs).
//
// The processor tells it every block it runs, with SP, LR and the cycle
// count at the block's start, and every exception entry and return. A
// block at a function's entry whose LR points just past the previous block
// (which ended in the BL) is a call; one reached otherwise (a tail call) is
// a call too, returning where its caller would. A frame ends when the
// block at its return address runs with SP back where it was at the call.
// An exception handler is called by the code it interrupted, so that a
// handler's cost is in the inclusive cost of what it interrupted, and its
// own calls are in the graph as any others.
#pragma once

#include <cstdint>
#include <functional>
#include <ostream>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "elf_image.h"
#include "source_lines.h"

namespace vboard::cpu {

class CallGraph {
 public:
  // `read_code` fills the span with the image's bytes at an address.
  CallGraph(const ElfImage& image, SourceLines& lines,
            std::function<bool(std::uint32_t, std::span<std::uint8_t>)> read_code);

  // A block at `addr` of `size` bytes starts; `cycles` is the processor's
  // cycle count at its start; `read_sp_lr(context, sp, lr)` gives SP and LR
  // when they are needed.
  using ReadSpLr = void (*)(void* context, std::uint32_t& sp, std::uint32_t& lr);
  void block(std::uint32_t addr, std::uint32_t size, std::uint64_t cycles, ReadSpLr read_sp_lr, void* context);
  // An exception is taken before the instruction at `return_addr`, with SP
  // `sp` before its frame was stacked.
  void exception_entry(std::uint32_t return_addr, std::uint32_t sp, std::uint64_t cycles);
  void exception_return(std::uint64_t cycles);
  // The run ended: every open frame is closed.
  void finish(std::uint64_t cycles);

  // The calls that led to the running code, innermost first: each caller
  // with the line it called from, and whether it was interrupted rather
  // than calling.
  struct Caller {
    std::string function;
    SourceLine line;
    bool interrupted;
  };
  std::vector<Caller> callers(std::size_t max) const;

  std::uint64_t instructions() const { return total_ir_; }
  std::uint64_t cycles() const { return total_cyc_; }
  void write_callgrind(std::ostream& out, const std::string& command) const;
  void write_folded(std::ostream& out) const;

 private:
  struct Run {
    std::uint32_t point;  // index into points_
    std::uint32_t count;  // instructions
  };
  struct Block {
    std::int32_t fn;
    bool entry;
    std::uint32_t end;  // first address after the block
    std::uint32_t instructions;
    std::vector<Run> runs;
  };
  // Where cost goes: a source line of a function.
  struct Point {
    std::int32_t fn;
    std::uint32_t file;
    std::uint32_t line;
    std::uint64_t ir = 0, cyc = 0;
  };
  struct Edge {
    std::uint32_t site;  // the caller's point that called
    std::int32_t callee;
    std::uint64_t calls = 0, ir = 0, cyc = 0;
  };
  struct Frame {
    std::int32_t fn;
    std::uint32_t return_addr;
    std::uint32_t sp;
    std::int32_t edge;  // -1: the root
    std::uint32_t node;
    std::uint64_t start_ir, start_cyc;
    bool exception;
  };
  struct Node {
    std::uint32_t parent;
    std::int32_t fn;
    std::uint64_t cyc = 0;
  };

  const Block& block_at(std::uint32_t addr, std::uint32_t size);
  std::uint32_t point(std::int32_t fn, const SourceLine& where);
  std::uint32_t file_id(const std::string& name);
  std::uint32_t child(std::uint32_t node, std::int32_t fn);
  void charge(std::uint64_t cycles);
  void push(std::int32_t fn, std::uint32_t return_addr, std::uint32_t sp, bool exception, std::uint64_t cycles);
  void pop_to(std::size_t depth, std::uint64_t cycles);
  bool may_return_to(std::uint32_t addr) const;
  void pop_returns(std::uint32_t addr, std::uint32_t sp, std::uint64_t cycles);
  std::string fn_name(std::int32_t fn) const;
  SourceLine fn_line(std::int32_t fn) const;

  const ElfImage& image_;
  SourceLines& lines_;
  std::function<bool(std::uint32_t, std::span<std::uint8_t>)> read_code_;
  std::unordered_map<std::uint64_t, Block> blocks_;
  // The blocks seen last, by address: most lookups end here.
  struct Recent {
    std::uint64_t key = ~0ULL;
    const Block* block = nullptr;
  };
  std::vector<Recent> recent_ = std::vector<Recent>(1U << 12);
  std::vector<Point> points_;
  std::unordered_map<std::uint64_t, std::uint32_t> point_ids_;
  std::vector<std::string> files_;
  std::unordered_map<std::string, std::uint32_t> file_ids_;
  std::vector<Edge> edges_;
  std::unordered_map<std::uint64_t, std::int32_t> edge_ids_;
  std::vector<Node> nodes_{Node{0, -1}};
  std::unordered_map<std::uint64_t, std::uint32_t> node_ids_;
  std::vector<Frame> frames_;
  std::uint64_t total_ir_ = 0, total_cyc_ = 0;
  // The cycle count the last block would end at, and where any extra goes.
  std::uint64_t mark_ = 0;
  std::uint32_t last_point_ = 0, last_node_ = 0, last_end_ = 0;
  bool started_ = false;
  bool entering_ = false;  // an exception was taken; its handler's first block comes next
  std::uint32_t entry_return_ = 0, entry_sp_ = 0;
  std::uint64_t dropped_frames_ = 0;
};

}  // namespace vboard::cpu
