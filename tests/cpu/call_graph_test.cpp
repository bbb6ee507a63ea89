// The call graph's frames on the functions of a real image, fed blocks as
// the emulated processor would: calls, a tail call, an interrupt with a
// call of its own, a recursion.
#include "call_graph.h"

#include <gtest/gtest.h>

#include <map>
#include <sstream>

namespace vboard::cpu {
namespace {

constexpr std::uint32_t kStack = 0x24000400;

struct Graph {
  ElfImage image = ElfImage::load(TICKTIMER_IMAGE);
  SourceLines lines{TICKTIMER_IMAGE};
  // Unreadable code: every block is one instruction.
  CallGraph graph{image, lines, [](std::uint32_t, std::span<std::uint8_t>) { return false; }};
  std::uint32_t sp = kStack, lr = 0xFFFFFFFF;

  std::uint32_t at(const char* name, std::uint32_t offset = 0) {
    const auto a = image.symbol(name);
    EXPECT_TRUE(a) << name;
    return (a.value_or(0) & ~1U) + offset;
  }
  void block(std::uint32_t addr, std::uint64_t cycles, std::uint32_t block_sp, std::uint32_t block_lr) {
    sp = block_sp;
    lr = block_lr;
    graph.block(addr, 4, cycles, &Graph::regs, this);
  }
  static void regs(void* self, std::uint32_t& sp, std::uint32_t& lr) {
    sp = static_cast<Graph*>(self)->sp;
    lr = static_cast<Graph*>(self)->lr;
  }
  std::map<std::string, std::uint64_t> folded() const {
    std::ostringstream out;
    graph.write_folded(out);
    std::map<std::string, std::uint64_t> stacks;
    std::istringstream in(out.str());
    for (std::string line; std::getline(in, line);) {
      const auto space = line.rfind(' ');
      stacks[line.substr(0, space)] = std::stoull(line.substr(space + 1));
    }
    return stacks;
  }
};

TEST(CallGraph, TailCallsAndInterruptsNestUnderTheirCallers) {
  Graph g;
  const std::uint32_t main = g.at("main"), back_in_main = main + 8;
  g.block(main, 0, kStack, 0xFFFFFFFF);
  g.block(main + 4, 10, kStack, 0xFFFFFFFF);
  g.block(g.at("delay_ms"), 20, kStack - 16, back_in_main | 1);  // BL from the block before
  g.block(g.at("delay_us"), 30, kStack - 16, back_in_main | 1);  // tail call: LR still main's
  g.graph.exception_entry(g.at("delay_us", 4), kStack - 16, 40);
  g.block(g.at("USART1_IRQHandler"), 52, kStack - 48, 0xFFFFFFF9);  // 12 cycles of entry
  g.block(g.at("HAL_IncTick"), 60, kStack - 48, (g.at("USART1_IRQHandler") + 4) | 1);
  g.block(g.at("USART1_IRQHandler", 4), 70, kStack - 48, 0xFFFFFFF9);
  g.graph.exception_return(80);
  g.block(g.at("delay_us", 4), 80, kStack - 16, back_in_main | 1);
  g.block(back_in_main, 100, kStack, back_in_main | 1);  // both frames return at once
  g.block(main + 12, 105, kStack, back_in_main | 1);
  g.graph.finish(110);

  EXPECT_EQ(g.graph.instructions(), 10U);
  EXPECT_EQ(g.graph.cycles(), 110U);
  const std::map<std::string, std::uint64_t> expected = {
      {"main", 10 + 10 + 5 + 5},
      {"main;delay_ms", 10},
      {"main;delay_ms;delay_us", 10 + 20},
      {"main;delay_ms;delay_us;USART1_IRQHandler", 12 + 8 + 10},  // entry, its blocks, the return
      {"main;delay_ms;delay_us;USART1_IRQHandler;HAL_IncTick", 10},
  };
  EXPECT_EQ(g.folded(), expected);

  // The calls in the callgrind text: main's call of delay_ms holds
  // everything until the return, the interrupt included.
  std::ostringstream profile;
  g.graph.write_callgrind(profile, "test");
  std::istringstream in(profile.str());
  std::map<std::string, std::string> names;  // "(n)" -> name
  const auto name = [&](const std::string& field) {
    const auto close = field.find(')');
    const std::string id = field.substr(0, close + 1);
    if (close + 1 < field.size()) names[id] = field.substr(close + 2);
    return names[id];
  };
  std::map<std::pair<std::string, std::string>, std::string> calls;  // (caller, callee) -> "count: line ir cycles"
  std::string fn, callee, count, summary;
  for (std::string line; std::getline(in, line);) {
    if (line.starts_with("fn=")) fn = name(line.substr(3));
    else if (line.starts_with("cfn=")) callee = name(line.substr(4));
    else if (line.starts_with("calls=")) count = line.substr(6, line.find(' ') - 6);
    else if (line.starts_with("summary: ")) summary = line.substr(9);
    else if (!count.empty()) {
      calls[{fn, callee}] = count + ":" + line.substr(line.find(' '));
      count.clear();
    }
  }
  EXPECT_EQ(summary, "10 110");
  const std::map<std::pair<std::string, std::string>, std::string> expected_calls = {
      {{"main", "delay_ms"}, "1: 6 80"},
      {{"delay_ms", "delay_us"}, "1: 5 70"},
      {{"delay_us", "USART1_IRQHandler"}, "1: 3 40"},
      {{"USART1_IRQHandler", "HAL_IncTick"}, "1: 1 10"},
  };
  EXPECT_EQ(calls, expected_calls) << profile.str();
}

TEST(CallGraph, ARecursionReturnsOneLevelAtATime) {
  Graph g;
  const std::uint32_t main = g.at("main"), f = g.at("delay_us");
  g.block(main, 0, kStack, 0xFFFFFFFF);
  g.block(f, 10, kStack, (main + 4) | 1);
  g.block(f + 4, 20, kStack - 8, (main + 4) | 1);
  g.block(f, 30, kStack - 16, (f + 8) | 1);       // calls itself from the block before
  g.block(f + 8, 40, kStack - 8, (f + 8) | 1);    // the inner call returns
  g.block(f + 12, 50, kStack - 8, (f + 8) | 1);   // still in the outer one
  g.block(f, 60, kStack - 8, (f + 12) | 1);       // a loop back to the entry is no call
  g.block(main + 4, 70, kStack, (f + 12) | 1);    // the outer call returns
  g.graph.finish(80);
  const std::map<std::string, std::uint64_t> expected = {
      {"main", 20}, {"main;delay_us", 50}, {"main;delay_us;delay_us", 10}};
  EXPECT_EQ(g.folded(), expected);
}

}  // namespace
}  // namespace vboard::cpu
