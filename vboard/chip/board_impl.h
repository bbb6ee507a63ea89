// Inside the virtual board: the bus that routes each access by address and
// size to a peripheral model, the virtual clock that every access advances,
// the events of the models, and interrupt entry at access boundaries. Only
// board.cpp, which gives the Board its interface, includes this.
#pragma once

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "address_map.h"
#include "context.h"
#include "core.h"
#include "costs.h"
#include "dwt.h"
#include "gpio.h"
#include "power.h"
#include "registers/regs.h"
#include "rcc.h"
#include "spi.h"
#include "systick.h"
#include "timer.h"
#include "usart.h"
#include "vboard/virtual_board.h"

namespace vboard {

// DEMCR, in the core's debug block: TRCENA powers the DWT.
constexpr std::uint32_t kDemcr = 0xDFC, kDemcrTrcena = 1U << 24;

struct ScheduledEvent {
  Ticks at;
  std::uint64_t order;
  std::function<void()> fn;
};

struct Board::Impl final : Context {
  Impl()
      : rcc(*this), pwr(*this), syscfg(*this, rcc),
        gpio{Gpio(*this, Port::A), Gpio(*this, Port::B), Gpio(*this, Port::C), Gpio(*this, Port::D),
             Gpio(*this, Port::E)},
        systick(*this), core(*this), dwt(*this), usart(*this), tim3(*this), spi2(*this) {
    apply_clocks(clocks);
    constructed = true;
  }
  bool constructed = false;

  Rcc rcc;
  Pwr pwr;
  Flash flash;
  Syscfg syscfg;
  Gpio gpio[kPortCount];
  SysTick systick;
  CoreUnit core;
  Dwt dwt;
  Usart usart;
  Timer tim3;
  Spi spi2;

  std::vector<Handler> vectors = std::vector<Handler>(kVectorHandlers, nullptr);
  Ticks cost[static_cast<int>(Bus::Count)] = {};
  Ticks barrier_cost = 0;
  Ticks exception_entry_cost = 0, exception_return_cost = 0;
  Ticks next_due = 0;
  Ticks power_off = kNever;
  bool power_off_pending = false;
  bool reset = false;
  std::vector<ScheduledEvent> scheduled;  // a heap on (at, order)
  // Observers' timers (Board::watch): they make next_due but not
  // next_model_due, so that idle polling steps as if they were not there.
  std::vector<ScheduledEvent> watching;
  Ticks next_model_due = 0;
  std::uint64_t schedule_order = 0;
  std::map<std::string, std::uint64_t, std::less<>> diag_counts;
  // Units of the chip without a model hold what is written to them, a
  // 1 KiB block each, for as many units as a program could mean to use:
  // beyond that a stray pointer would make the board's memory follow it.
  static constexpr std::size_t kMaxPlainUnits = 64;
  std::unordered_map<std::uint32_t, std::array<std::uint32_t, 256>> plain;
  std::uint64_t* dropped_plain_writes = nullptr;  // the count of their diagnostic, once there is one
  std::uint32_t read_plain(std::uint32_t addr) const {
    const auto it = plain.find(addr & ~0x3FFU);
    return it == plain.end() ? 0 : it->second[(addr & 0x3FF) / 4];
  }
  void write_plain(std::uint32_t addr, std::uint32_t v, std::uint32_t mask) {
    auto it = plain.find(addr & ~0x3FFU);
    if (it == plain.end()) [[unlikely]] {
      char buf[112];
      if (plain.size() >= kMaxPlainUnits) {
        // A stray loop may drop millions: each counted without its text made again.
        if (dropped_plain_writes) {
          ++*dropped_plain_writes;
          return;
        }
        std::snprintf(buf, sizeof buf, "writes to more than %zu units without a model; those to others are dropped",
                      kMaxPlainUnits);
        dropped_plain_writes = &diagnostic_count("bus", buf);
        return;
      }
      std::snprintf(buf, sizeof buf, "0x%08X: a unit without a model; its registers only hold what is written",
                    addr & ~0x3FFU);
      diagnostic("bus", buf);
      it = plain.emplace(addr & ~0x3FFU, std::array<std::uint32_t, 256>{}).first;
    }
    std::uint32_t& word = it->second[(addr & 0x3FF) / 4];
    word = merge(word, v, mask);
  }
  // The last access as address, size and direction in one word, so that
  // telling a repeated read costs one comparison; 0 after anything that is
  // not a read (a read's key always has bit 0 set).
  std::uint64_t last_read_key = 0;
  static constexpr std::uint64_t read_key(std::uint32_t addr, unsigned size) {
    return std::uint64_t{addr} << 8 | size << 1 | 1U;
  }
  std::uint32_t idle_seed = 1;
  unsigned repeats = 0;  // reads of the same register in a row, after the first
  std::uint64_t accesses = 0;

  // --- Context ---
  void diagnostic(std::string_view kind, std::string_view detail) override { diagnostic_count(kind, detail); }
  // Counts one more of a diagnostic; the count stays where it is (a map's node).
  std::uint64_t& diagnostic_count(std::string_view kind, std::string_view detail) {
    std::string key(kind);
    key += ": ";
    key += detail;
    auto it = diag_counts.find(key);
    if (it == diag_counts.end()) return diag_counts.emplace(key, 1).first->second;
    return ++it->second;
  }
  void irq_line(int irq, bool level) override { core.set_line(irq, level); }
  void set_clocks(const Clocks& c) override {
    if (!constructed) {
      clocks = c;
      return;
    }
    tim3.clock_changing(now);
    apply_clocks(c);
    tim3.clock_changed(now);
    spi2.clock_changed();
    ev_dirty = kAllEvents;  // every model's timing may have moved
    look_at = 0;
  }
  void apply_clocks(const Clocks& c) {
    const bool cpu_changed = c.cpu != cpu.hz() || c.hclk != clocks.hclk;
    clocks = c;
    const std::uint64_t cpu_hz = c.cpu ? c.cpu : rcc::kHsiHz;
    if (c.cpu != cpu.hz()) {
      systick.advance(now);
      cpu.set_hz(cpu_hz, now);
    }
    const auto bus_hz = [&](Bus b) -> std::uint64_t {
      switch (b) {
        case Bus::Ahb: return c.hclk;
        case Bus::Apb1: return c.apb1;
        case Bus::Apb2: return c.apb2;
        case Bus::Apb4: return c.apb4;
        default: return 0;
      }
    };
    for (int b = 0; b < static_cast<int>(Bus::Count); ++b) {
      Ticks t = ticks_for(costs::kCoreCycles, cpu_hz);
      const std::uint64_t hz = bus_hz(static_cast<Bus>(b));
      if (static_cast<Bus>(b) != Bus::Ppb && hz != 0) t += ticks_for(costs::kBusCycles, hz);
      cost[b] = t;
    }
    barrier_cost = ticks_for(costs::kBarrierCycles, cpu_hz);
    exception_entry_cost = ticks_for(costs::kExceptionEntryCycles, cpu_hz);
    exception_return_cost = ticks_for(costs::kExceptionReturnCycles, cpu_hz);
    if (cpu_changed) check_clock_limits();
  }
  void check_clock_limits() {
    const int vos = pwr.vos();
    struct Limit { std::uint64_t cpu, hclk, pclk; };
    static constexpr Limit kLimits[4] = {{0, 0, 0}, {400'000'000, 200'000'000, 100'000'000},
                                         {300'000'000, 150'000'000, 75'000'000},
                                         {200'000'000, 100'000'000, 50'000'000}};
    const Limit& l = kLimits[vos];
    if (clocks.cpu > l.cpu || clocks.hclk > l.hclk ||
        std::max({clocks.apb1, clocks.apb2, clocks.apb3, clocks.apb4}) > l.pclk)
      diagnostic("rcc", "clock above the limit of the voltage scale in force");
    if (flash.latency() < flash_wait_states_needed(clocks.hclk, vos))
      diagnostic("flash", "too few wait states for the AXI clock");
  }

  // --- time and events ---
  // Next event of each model, recomputed only for models that changed.
  enum Ev : unsigned { kEvRcc, kEvSysTick, kEvUsart, kEvTim3, kEvSpi2, kEvCount };
  static constexpr unsigned kAllEvents = (1U << kEvCount) - 1;
  Ticks ev[kEvCount] = {};
  unsigned ev_dirty = kAllEvents;
  static unsigned event_bit(Unit u) {
    switch (u) {
      case Unit::Rcc: return 1U << kEvRcc;
      case Unit::Usart1: return 1U << kEvUsart;
      case Unit::Tim3: return 1U << kEvTim3;
      case Unit::Spi2: return 1U << kEvSpi2;
      default: return kAllEvents;  // a write elsewhere (clock gates, ...) may touch any model
    }
  }
  void update_events() {
    if (events_dirty) {
      ev_dirty = kAllEvents;
      events_dirty = false;
    }
    if (ev_dirty & (1U << kEvRcc)) ev[kEvRcc] = rcc.next_event();
    if (ev_dirty & (1U << kEvSysTick)) ev[kEvSysTick] = systick.next_event();
    if (ev_dirty & (1U << kEvUsart)) ev[kEvUsart] = usart.next_event();
    if (ev_dirty & (1U << kEvTim3)) ev[kEvTim3] = tim3.next_event();
    if (ev_dirty & (1U << kEvSpi2)) ev[kEvSpi2] = spi2.next_event();
    ev_dirty = 0;
  }
  void set_next_due() {
    next_model_due = compute_next_due();
    next_due = watching.empty() ? next_model_due : std::min(next_model_due, watching.front().at);
    look_at = must_look() ? 0 : next_due;
  }
  // Something the next access must see at once: a model's event that may
  // have moved, or the power going off.
  bool must_look() const { return events_dirty || ev_dirty || power_off_pending; }
  Ticks compute_next_due() const {
    Ticks t = std::min({ev[0], ev[1], ev[2], ev[3], ev[4], pwr.next_event(), syscfg.next_event()});
    if (power_off > now) t = std::min(t, power_off);
    if (!scheduled.empty()) t = std::min(t, scheduled.front().at);
    return t;
  }
  static bool later(const ScheduledEvent& a, const ScheduledEvent& b) {
    return a.at != b.at ? a.at > b.at : a.order > b.order;
  }
  void run_due(std::vector<ScheduledEvent>& heap) {
    while (!heap.empty() && heap.front().at <= now) [[unlikely]] {
      std::pop_heap(heap.begin(), heap.end(), later);
      ScheduledEvent e = std::move(heap.back());
      heap.pop_back();
      e.fn();
    }
  }
  // Everything due at or before `now` happens, in model order.
  void process_due() {
    for (int guard = 0; guard < 1000; ++guard) {
      update_events();
      if (ev[kEvRcc] <= now) {
        rcc.advance(now);
        events_dirty = false;  // only this model's next event moved
        ev_dirty |= 1U << kEvRcc;
      }
      if (ev[kEvSysTick] <= now) {
        if (systick.advance(now)) core.pend(15);
        ev_dirty |= 1U << kEvSysTick;
      }
      if (ev[kEvUsart] <= now) {
        usart.advance(now);
        events_dirty = false;  // only this model's next event moved
        ev_dirty |= 1U << kEvUsart;
      }
      if (ev[kEvTim3] <= now) {
        tim3.advance(now);
        events_dirty = false;  // only this model's next event moved
        ev_dirty |= 1U << kEvTim3;
      }
      if (ev[kEvSpi2] <= now) {
        spi2.advance(now);
        events_dirty = false;  // only this model's next event moved
        ev_dirty |= 1U << kEvSpi2;
      }
      run_due(scheduled);
      run_due(watching);
      update_events();
      set_next_due();
      if (next_due > now) break;
    }
    if (power_off <= now) power_off_pending = true;
  }
  // A model that only moved its next event needs that event asked for
  // again and the earliest one found; the full pass runs only when
  // something is due.
  void refresh() {
    if (now >= look_at) [[unlikely]] settle();
  }
  [[gnu::noinline]] void settle() {
    if (events_dirty || ev_dirty) {
      update_events();
      set_next_due();
    }
    if (now >= next_due || power_off <= now) process_due();
    look_at = must_look() ? 0 : next_due;
  }

  // --- interrupts ---
  // The processor that takes exceptions; none: the host-compiled handlers
  // of load_vectors(), called right here at the access boundary.
  Processor* processor = nullptr;
  bool primask = false;  // the host-compiled firmware's interrupt mask (Board::mask_interrupts)
  AccessObserver* access_observer = nullptr;  // Board::observe_accesses
  bool hold_interrupts = false;
  void take_interrupts() {
    if (core.maybe_pending()) [[unlikely]] {
      if (processor) processor->exceptions_changed();
      else take_pending_interrupts();
    }
  }
  [[gnu::noinline]] void take_pending_interrupts() {
    if (hold_interrupts) return;  // an observed access: taken once it has been reported
    while (int n = core.next_to_take(primask ? 0 : kThreadPriority)) {
      struct Guard {
        Impl& board;
        int n;
        ~Guard() {
          board.core.leave(n);
          board.now += board.exception_return_cost;
        }
      } guard{*this, n};
      core.enter(n);
      now += exception_entry_cost;
      refresh();
      if (power_off_pending) throw PowerOff{};
      const Handler h = vectors[static_cast<std::size_t>(n - 1)];
      if (h) {
        h();
      } else {
        // On the chip this would fault; here the line is shut so that a
        // level interrupt with nothing to serve it cannot hold the board.
        diagnostic("nvic", "exception taken with no handler in the vector table (interrupt disabled)");
        if (n >= 16) w_icer(n);
      }
    }
  }
  void w_icer(int n) {
    const std::uint32_t irq = static_cast<std::uint32_t>(n - 16);
    core.write(0x180 + 4 * (irq / 32), 1U << (irq % 32), 0xFFFFFFFF);
  }

  // --- access path ---
  // An access: its cost on the clock, then whatever has come due by then.
  [[gnu::always_inline]] void step(Ticks c) {
    ++accesses;
    now += c;
    if (now >= look_at) [[unlikely]] {
      settle();
      if (power_off_pending) throw PowerOff{};
    }
    stepped_at = now;
  }
  Ticks stepped_at = 0;  // the time of the last access, for the declared waits
  // A read's cost. Reads of the cycle counter are never idle polling: a loop
  // on it waits for a count the board cannot know, so no time may be
  // skipped; its key is never remembered.
  Ticks read_cost(const Decoded& d, std::uint32_t addr, unsigned size) {
    if (addr == dwt::kCyccntAddress) return unpolled_cost(d.bus);
    return polled_cost(read_key(addr, size), cost[static_cast<int>(d.bus)]);
  }
  // The cost of an access that ends any run of repeated reads: a write, a
  // read of the cycle counter.
  Ticks unpolled_cost(Bus bus) {
    repeats = 0;
    last_read_key = 0;
    return cost[static_cast<int>(bus)];
  }
  // The cost `c` of a read with `key`, or an idle step when it repeats.
  Ticks polled_cost(std::uint64_t key, Ticks c) {
    if (key == last_read_key) {
      if (++repeats >= 2) c = idle_cost(c);
    } else {
      repeats = 0;
      last_read_key = key;
    }
    return c;
  }
  // Idle polling (a third read of one register in a row, so that code
  // reading a register twice for two fields is no loop): time runs to the
  // next event, in bounded steps. A step is a whole number of polls, and
  // one that reaches the next event ends on the first poll at or after
  // it, so that a loop on a register that changes only at model events
  // reads it at the very times the every-poll run does. Off with
  // exact_polling: every poll costs what it costs.
  bool exact_polling = false;
  Ticks idle_cost(Ticks c) {
    if (exact_polling) return c;
    refresh();
    const Ticks gap = next_model_due > now ? next_model_due - now : 0;
    idle_seed = idle_seed * 1664525U + 1013904223U;
    // The remainder in 32 bits (the same number, a cheaper division).
    constexpr std::uint32_t kSpread = costs::kMaxIdleStep - costs::kMinIdleStep;
    static_assert(costs::kMaxIdleStep - costs::kMinIdleStep == kSpread, "the step's spread fits 32 bits");
    const Ticks idle_step = costs::kMinIdleStep + (idle_seed >> 8) % kSpread;
    const Ticks span = gap <= idle_step ? gap + c - 1 : idle_step;
    return std::max<Ticks>(small_quotient(span, c), 1) * c;
  }
  // span / c for the short spans of a poll: a shift at the costs of a power
  // of two of ticks (a read of the core's registers), else a division in 32
  // bits when both fit (a 64-bit one costs several times as much, on every
  // idle poll).
  static Ticks small_quotient(Ticks span, Ticks c) {
    if ((c & (c - 1)) == 0) return span >> __builtin_ctzll(c);
    if ((span | c) <= 0xFFFFFFFFU) return static_cast<std::uint32_t>(span) / static_cast<std::uint32_t>(c);
    return span / c;
  }

  // --- declared busy waits (the host-compiled firmware's chip layer) ---
  // A wait that says what it waits for runs here as its polling loop
  // would, each poll at its modelled cost, but the polls that can see
  // nothing new are not made one by one: time moves on to the last poll
  // before anything could differ (the target reached, the counter
  // reloading, a model's event coming due), and that poll is made. The
  // observers' timers do not end a jump; a jump is at most kMaxWaitJump
  // long, so that they run now and then during a long wait. With
  // exact_polling every poll is made.
  static constexpr Ticks kMaxWaitJump = kTicksPerMs;
  // Polls, the next one first, up to and including the first one at or
  // after `t` (at least 1).
  static Ticks polls_to_reach(Ticks from, Ticks t, Ticks c) {
    if (t <= from) return 1;
    const Ticks d = t - from;
    // The usual costs are a power of two of ticks (16 for a read of the
    // core's registers at 400 MHz): a shift rather than a division.
    if ((c & (c - 1)) == 0) return (d + c - 1) >> __builtin_ctzll(c);
    return d / c + (d % c != 0);
  }
  // Polls the board may move over before making one: the first one at a
  // model's event (or at `until`, if that is sooner), at most kMaxWaitJump
  // long. Only while nothing has happened since the last access (an
  // interrupt taken after it moves time on, and may have let an event
  // change what a poll reads): otherwise the next poll is made.
  Ticks polls_before_event(Ticks c, Ticks until = kNever) {
    if (now != stepped_at) return 1;
    refresh();
    if (power_off_pending) return 1;
    return polls_to_reach(now, std::min({next_model_due, until, now + kMaxWaitJump}), c);
  }
  // One poll of a declared wait at cost c, after `skipped` polls that saw
  // nothing new.
  void wait_poll(Ticks skipped, Ticks c) {
    now += skipped * c;
    step(c);
  }
  // delay_us's loop on SysTick's value: from the reading `told`, until the
  // counts it adds up (the drop between two readings, and across a reload
  // reload - reading + previous reading) reach `counts`.
  void wait_systick(std::uint32_t reload, std::uint32_t told, std::uint32_t counts) {
    last_read_key = 0;
    repeats = 0;
    if (exact_polling) [[unlikely]]
      polls_of_wait_systick<true>(reload, told, counts);
    else
      polls_of_wait_systick<false>(reload, told, counts);
  }
  template <bool kEveryPoll>
  [[gnu::noinline]] void polls_of_wait_systick(std::uint32_t reload, std::uint32_t told, std::uint32_t counts) {
    const Ticks c = cost[static_cast<int>(Bus::Ppb)];
    std::uint64_t total = 0;
    // A reading: the counts since the last one added; true once they reach `counts`.
    const auto reading = [&](std::uint32_t tnow) {
      if (tnow == told) return false;
      total += tnow < told ? told - tnow : reload - tnow + told;
      told = tnow;
      return total >= counts;
    };
    for (;;) {
      if constexpr (kEveryPoll) {
        // Nothing changes the counter's set-up before the next event.
        const SysTick::RisingReads val(systick, now);
        if (every_quiet_poll(c, [&](Ticks t) { return reading(val.at(t)); })) return;
      }
      const Ticks k = kEveryPoll ? 1 : systick_polls_to_news(told, total, counts, c);
      wait_poll(k - 1, c);
      const std::uint32_t tnow = systick.read(systick::kVal, true);
      take_interrupts();
      if (reading(tnow)) return;
    }
  }
  // With exact_polling, the polls of a declared wait whose step settles
  // nothing, while no interrupt is pending: each is what wait_poll(0, c),
  // the reading and take_interrupts() make of it (its cost on the clock,
  // one access, the reading, no interrupt to take), made here one by one
  // with the clock in a register, and the clock and the count written back
  // before anything else can look at them. `poll(t)` takes the reading of
  // the poll at `t` and says whether it ends the wait (then so does this).
  // The first poll that reaches a model's event or an observer's timer is
  // left to the ordinary steps.
  template <class Poll>
  bool every_quiet_poll(Ticks c, Poll&& poll) {
    if (core.maybe_pending()) return false;
    const Ticks due = look_at;
    Ticks t = now;
    std::uint64_t polls = 0;
    bool ended = false;
    while (t + c < due) {
      t += c;
      ++polls;
      if (poll(t)) {
        ended = true;
        break;
      }
    }
    if (polls != 0) {
      now = t;
      stepped_at = t;
      accesses += polls;
    }
    return ended;
  }
  // The polls until the first one that may end delay_us's wait or sees the
  // counter reload, with the last one before a reload made too, so that
  // the loop's arithmetic sees every reload as it would poll by poll.
  // Between them each poll only adds the drop since the one before, and
  // those drops add up to the drop between the polls that are made. The
  // last access was the last reading (delay_us reads VAL just before it
  // waits) unless polls_before_event says otherwise.
  Ticks systick_polls_to_news(std::uint32_t told, std::uint64_t total, std::uint32_t counts, Ticks c) {
    Ticks k = polls_before_event(c);
    if (k == 1) return 1;
    const std::uint64_t n = systick.count_at(now);
    const std::uint64_t rise = systick.next_rise_after(n);
    if (rise != SysTick::kNoRise) {
      const Ticks t_rise = systick.tick_of_count(rise);  // > now: n is below it
      k = std::min<Ticks>(k, std::max<Ticks>((t_rise - now - 1) / c, 1));
    }
    // The wait ends at the first reading at or below `told + total - counts`.
    if (told + total >= counts) {
      const std::uint64_t end_below = told + total - counts;
      const std::uint32_t v = systick.read(systick::kVal, false);
      if (v <= end_below) return 1;
      const std::uint64_t n_end = n + (v - end_below);
      if (n_end < rise) k = std::min(k, polls_to_reach(now, systick.tick_of_count(n_end), c));
    }
    return k;
  }
  // The edge pacer's loop on the cycle counter: until a reading is `cycles`
  // or more past `last`; returns that reading.
  std::uint32_t wait_cyccnt(std::uint32_t last, std::uint32_t cycles) {
    const Ticks c = cost[static_cast<int>(Bus::Ppb)];
    last_read_key = 0;
    repeats = 0;
    for (;;) {
      Ticks k = 1;
      const std::uint32_t elapsed = dwt.read(dwt::kCyccnt) - last;
      // The count runs with the processor clock (while it runs at all: a
      // stopped counter gives a poll that sees nothing and a new jump).
      if (!exact_polling && elapsed < cycles)
        k = polls_before_event(c, cpu.tick_of(cpu.cycles_at(now) + (cycles - elapsed)));
      wait_poll(k - 1, c);
      const std::uint32_t v = dwt.read(dwt::kCyccnt);
      take_interrupts();
      if (v - last >= cycles) return v;
    }
  }


  // The registers the programs poll and the links hit (pins, SPI2, SysTick,
  // the cycle counter) are read inline; the others' reads are kept out of
  // the access path so that it stays small.
  std::uint32_t read_unit(const Decoded& d, std::uint32_t off, unsigned size, bool side_effects) {
    switch (d.unit) {
      case Unit::Gpio: return gpio[d.index].read(off);
      case Unit::Spi2: return spi2.read(off, size, side_effects);
      case Unit::Core:
        if (off == 0x10 + systick::kVal) return systick.read(systick::kVal, side_effects);
        break;
      case Unit::Dwt: return dwt.read(off);
      default: break;
    }
    return read_other_unit(d, off, side_effects);
  }
  [[gnu::noinline]] std::uint32_t read_other_unit(const Decoded& d, std::uint32_t off, bool side_effects) {
    switch (d.unit) {
      case Unit::Core:
        if (off >= 0x10 && off < 0x20) return systick.read(off - 0x10, side_effects);
        return core.read(off);
      case Unit::Usart1: return usart.read(off, side_effects);
      case Unit::Tim3: return tim3.read(off);
      case Unit::Rcc: return rcc.read(off);
      case Unit::Pwr: return pwr.read(off);
      case Unit::Flash: return flash.read(off);
      case Unit::Syscfg: return syscfg.read(off);
      case Unit::Plain: return read_plain(d.base + off);
      default: break;
    }
    return 0;
  }

  // Peripheral clock gates (RCC enable registers) the bus honours.
  bool gated(const Decoded& d) const { return d.gate_bit && !(rcc.reg(d.gate_reg) & d.gate_bit); }

  [[gnu::cold, gnu::noinline]] void gated_access(const Decoded& d) {
    diagnostic("bus", std::string(unit_name(d)) + " accessed with its clock off (write ignored, read 0)");
  }

  // Decoding by 1 KiB block, remembered for the blocks in use, with
  // whether the block answers at all (mapped, its clock on), so that an
  // access to a unit in use tests one flag. RCC writes forget the blocks:
  // they may move a clock gate.
  struct alignas(32) DecodeSlot {  // a power of two: the slot's address is a shift
    std::uint32_t block = ~0U;
    bool open = false;
    Decoded d{Unit::None, Bus::Ppb, 0, 0};
  };
  DecodeSlot decode_cache[64];
  const DecodeSlot& lookup(std::uint32_t addr) {
    const std::uint32_t block = addr >> 10;
    DecodeSlot& slot = decode_cache[(block ^ (block >> 6)) & 63];
    if (slot.block != block) [[unlikely]] {
      slot.block = block;
      slot.d = decode(addr);
      slot.open = slot.d.unit != Unit::None && !gated(slot.d);
    }
    return slot;
  }
  void forget_decoding() {
    for (DecodeSlot& slot : decode_cache) slot.block = ~0U;
  }
  // A block that does not answer: nothing there, or its clock off.
  [[gnu::cold, gnu::noinline]] void closed_access(const Decoded& d, std::uint32_t addr) {
    if (d.unit == Unit::None) unmapped(addr);
    else gated_access(d);
  }

  // The two registers the programs read most, each with a path of its own
  // that does what read() does for it, less the decoding: the paced links
  // read the cycle counter before most pin writes, the busy-wait delays
  // poll SysTick's value. Both sit in the core's private bus, which has no
  // clock gate, so their blocks always answer.
  [[gnu::always_inline]] std::uint32_t read_cyccnt() {
    step(unpolled_cost(Bus::Ppb));
    const std::uint32_t v = dwt.read(dwt::kCyccnt);
    take_interrupts();
    return v;
  }
  [[gnu::always_inline]] std::uint32_t read_systick_val() {
    step(polled_cost(read_key(chip::reg::SysTick_VAL, 4), cost[static_cast<int>(Bus::Ppb)]));
    const std::uint32_t v = systick.read(systick::kVal, true);
    take_interrupts();
    return v;
  }
  // SPI2's status register and its receive FIFO read a byte at a time: the
  // colour panels' byte exchange polls the one and takes every byte from
  // the other. Only while SPI2's clock is on; a gated SPI2 takes read().
  const Decoded spi2_block = decode(chip::reg::BASE_SPI2);
  bool spi2_clocked() const { return !gated(spi2_block); }
  std::uint32_t read_spi2(std::uint32_t addr, unsigned size) {
    step(polled_cost(read_key(addr, size), cost[static_cast<int>(Bus::Apb1)]));
    // SR is read whole; a byte of RXDR comes from its low lane.
    const std::uint32_t v = spi2.read(addr - chip::reg::BASE_SPI2, size, true) & size_mask(size);
    take_interrupts();
    return v;
  }
  // A byte into SPI2's transmit FIFO, as write() puts it there.
  void write_spi2_txdr(std::uint32_t value) {
    step(unpolled_cost(Bus::Apb1));
    spi2.write(chip::reg::offset::SPI2_TXDR, value & 0xFF, 0xFF, 1);
    written(Unit::Spi2);
    take_interrupts();
  }

  // The colour panels' byte exchange in one call: the byte into TXDR, SR
  // read until RXP for at most `spin` reads, then RXDR; the byte received,
  // or -1 (RXDR not read) when RXP did not come. SR changes only at SPI2's
  // events and through the accesses themselves, so the reads between two
  // events are not made one by one: time moves to the first read at or
  // after the next event of any model (with exact_polling every read is
  // made). Each access costs, counts as a poll or not and takes interrupts
  // as the loop's would.
  static constexpr std::uint32_t kSpiSrRxp = 1U << 0;
  int spi2_exchange(std::uint8_t tx, unsigned spin) {
    if (!exact_polling) {
      const int quick = spi2_quiet_exchange(tx, spin);
      if (quick >= 0) return quick;
    }
    write_spi2_txdr(tx);
    const Ticks c = cost[static_cast<int>(Bus::Apb1)];
    const std::uint64_t sr_key = read_key(chip::reg::SPI2_SR, 4);
    for (unsigned n = 0; n < spin;) {
      Ticks k = 1;
      // The first two reads of SR in a row are no poll (idle_cost).
      if (!exact_polling && n >= 2) k = std::min<Ticks>(polls_before_event(c), spin - n);
      now += (k - 1) * c;
      n += static_cast<unsigned>(k);
      step(c);
      const std::uint32_t sr = spi2.read(chip::reg::offset::SPI2_SR, 4, true);
      take_interrupts();
      if (sr & kSpiSrRxp) return static_cast<int>(read_spi2(chip::reg::SPI2_RXDR, 1));
    }
    // As after the loop's reads: a run of reads of SR.
    last_read_key = sr_key;
    repeats = spin - 1;
    return -1;
  }

  // The exchange when nothing else can happen in it: no model's event, no
  // observer's timer and no interrupt before the RXDR read, and SPI2 idle
  // (Spi::quiet_frame_end). The TXDR write, the reads of SR (the first at
  // or after the frame's end sees RXP) and the RXDR read at the times the
  // accesses would make them; -1 when that does not hold.
  int spi2_quiet_exchange(std::uint8_t tx, unsigned spin) {
    const Ticks c = cost[static_cast<int>(Bus::Apb1)];
    const Ticks written_at = now + c;
    const Ticks end = spi2.quiet_frame_end(written_at);
    if (end == kNever || core.maybe_pending()) return -1;
    const Ticks polls = polls_to_reach(written_at, end, c);
    const Ticks rxp_seen = written_at + polls * c, read_at = rxp_seen + c;
    if (polls > spin || read_at >= look_at) return -1;
    now = rxp_seen;  // where the frame's end is taken, as settle would
    const std::uint8_t rx = spi2.exchange_quietly(tx, written_at);
    now = read_at;
    stepped_at = now;
    accesses += 2 + std::min<Ticks>(polls, 3);  // the reads of SR the loop makes (spi2_exchange)
    last_read_key = read_key(chip::reg::SPI2_RXDR, 1);
    repeats = 0;
    return rx;
  }

  // A write-only frame with a chip select on `port` (chip::spi_write_frame):
  // the select low, the mode pin to `level`, the bytes, the select high,
  // each step as its own call would make it. An exchange is made here only
  // when it is quiet (spi2_quiet_exchange), and only while nothing has
  // happened between the accesses (an interrupt taken may have changed the
  // port's clock or the firmware's handle): the steps from there on are
  // left to the ordinary calls. Returns the steps made.
  unsigned spi2_write_frame(unsigned port, std::uint16_t select, std::uint16_t mode, bool level, const std::uint8_t* tx,
                            unsigned size, unsigned spin) {
    if (exact_polling || !spi2_clocked() || !port_clocked(port)) return 0;
    const std::uint32_t steps[2] = {std::uint32_t{select} << 16, level ? mode : std::uint32_t{mode} << 16};
    const unsigned quiet = spi2_quiet_frame(port, steps, select, tx, size, spin);
    if (quiet == size + 3) return quiet;
    for (unsigned i = quiet; i < 2; ++i) {
      if (now != stepped_at || !port_clocked(port)) return i;
      write_bsrr(port, steps[i]);
    }
    for (unsigned i = quiet > 2 ? quiet - 2 : 0; i < size; ++i) {
      if (now != stepped_at || !spi2_clocked()) return 2 + i;
      const int rx = spi2_quiet_exchange(tx[i], spin);
      if (rx < 0) return 2 + i;
    }
    if (now != stepped_at || !port_clocked(port)) return 2 + size;
    write_bsrr(port, select);
    return 3 + size;
  }

  // The frame when nothing else can happen in it: no model's event, no
  // observer's timer and no interrupt before its release, SPI2 idle
  // (Spi::quiet_timing) and every exchange seeing RXP within its spin.
  // Each step at the time, cost and effect that write_bsrr and
  // spi2_quiet_exchange give it, with the checks between them made once.
  // Should a step's effects change that (a device moving an event, say),
  // the steps made so far are counted and the rest are left to the
  // ordinary path. Returns the steps made (0: none, nothing done).
  static constexpr unsigned kMaxQuietFrame = 4;
  static_assert(kMaxQuietFrame <= Spi::kFifoFrames, "a quiet frame's bytes fit the run a device takes");
  // A quiet frame's timing relative to its start, the same for every frame
  // of its size while SPI2's settings and state (Spi::quiet_key), the
  // spin and the bus costs stay: worked out once and kept, one per size.
  struct QuietPlan {
    std::uint64_t spi_key = ~std::uint64_t{0};
    Ticks cw = 0, c = 0;
    unsigned spin = 0;
    Ticks written[kMaxQuietFrame], rxp[kMaxQuietFrame], starts[kMaxQuietFrame], released;
    unsigned polled[kMaxQuietFrame];
    std::uint64_t byte_accesses;  // TXDR, the reads of SR the loop makes, RXDR
  };
  QuietPlan quiet_plans[kMaxQuietFrame];
  // The plan for a frame of `size` bytes (1 to kMaxQuietFrame) from now on;
  // null when SPI2 is not quiet or an exchange would not see RXP in its spin.
  const QuietPlan* quiet_plan(unsigned size, unsigned spin) {
    const QuietPlan& p = quiet_plans[size - 1];
    if (p.spi_key == spi2.quiet_key() && p.spin == spin && p.cw == cost[static_cast<int>(Bus::Ahb)] &&
        p.c == cost[static_cast<int>(Bus::Apb1)]) [[likely]]
      return &p;
    return make_quiet_plan(size, spin);
  }
  [[gnu::noinline]] const QuietPlan* make_quiet_plan(unsigned size, unsigned spin) {
    Ticks gap = 0, later_gap = 0, frame = 0;
    if (!spi2.quiet_timing(gap, later_gap, frame)) return nullptr;
    QuietPlan p;
    p.cw = cost[static_cast<int>(Bus::Ahb)];
    p.c = cost[static_cast<int>(Bus::Apb1)];
    p.spin = spin;
    p.byte_accesses = 0;
    // The polls from a write to RXP, the same from any start.
    const Ticks first_polls = polls_to_reach(0, gap + frame, p.c);
    const Ticks later_polls = polls_to_reach(0, later_gap + frame, p.c);
    if (first_polls > spin || (size > 1 && later_polls > spin)) return nullptr;
    Ticks t = 2 * p.cw;
    for (unsigned i = 0; i < size; ++i) {
      p.written[i] = t + p.c;
      p.starts[i] = p.written[i] + (i == 0 ? gap : later_gap);
      const Ticks polls = i == 0 ? first_polls : later_polls;
      p.polled[i] = static_cast<unsigned>(std::min<Ticks>(polls, 3));
      p.byte_accesses += 2 + p.polled[i];
      p.rxp[i] = p.written[i] + polls * p.c;
      t = p.rxp[i] + p.c;
    }
    p.released = t + p.cw;
    // Kept for the next frame of this size: the first of a transfer has a
    // gap of its own and moves the key on.
    p.spi_key = spi2.quiet_key();
    quiet_plans[size - 1] = p;
    return &quiet_plans[size - 1];
  }
  unsigned spi2_quiet_frame(unsigned port, const std::uint32_t (&pins)[2], std::uint32_t release,
                            const std::uint8_t* tx, unsigned size, unsigned spin) {
    if (size == 0 || size > kMaxQuietFrame || now != stepped_at || events_dirty || ev_dirty || core.maybe_pending())
      return 0;
    const QuietPlan* const plan = quiet_plan(size, spin);
    if (plan == nullptr) return 0;
    const Ticks start = now, cw = plan->cw, c = plan->c;
    const Ticks released_at = start + plan->released;
    if (released_at >= look_at) return 0;
    // What a step's effects may have changed that the next step relies on:
    // an interrupt pended, or something due sooner (a model's event that
    // moved sets look_at to 0, as does the power going off; a timer sets
    // it to its time). (The two helpers are folded in: called, they cost as
    // much as the steps.)
    const auto disturbed = [&]() __attribute__((always_inline)) {
      return core.maybe_pending() || released_at >= look_at;
    };
    // A pin write as write_bsrr makes it, at `at`; false when the frame is
    // disturbed (the write then ends as write_bsrr ends it).
    const auto pin_write = [&](Ticks at, std::uint32_t word) __attribute__((always_inline)) {
      ++accesses;
      now = at;
      stepped_at = now;
      last_read_key = 0;
      repeats = 0;
      gpio[port].write(gpio::BSRR, word, 0xFFFFFFFF);
      if (!disturbed()) return true;
      written(Unit::Gpio);
      take_interrupts();
      return false;
    };
    const std::uint64_t rxdr_key = read_key(chip::reg::SPI2_RXDR, 1);
    Ticks starts[kMaxQuietFrame];
    for (unsigned i = 0; i < size; ++i) starts[i] = start + plan->starts[i];
    // After the bytes: the clock where the last one's RXDR read ends.
    const auto bytes_taken = [&]() __attribute__((always_inline)) {
      now = start + plan->rxp[size - 1] + c;
      stepped_at = now;
      accesses += plan->byte_accesses;
      last_read_key = rxdr_key;
      repeats = 0;
    };
    Gpio& pin_port = gpio[port];
    PortObserver* const frame_observer = spi2.frame_observer();
    if (frame_observer != nullptr && pin_port.sole_observer() == frame_observer) {
      // The device on SPI2 is the port's only observer and takes its
      // frames whole: the pin writes go to it with the bytes, in one call,
      // the port and the clock already where the release leaves them.
      SpiFramePins frame{static_cast<Port>(port), pin_port.levels(), {}, {start + cw, start + 2 * cw, released_at}};
      frame.levels[0] = pin_port.move(pins[0]);
      frame.levels[1] = pin_port.move(pins[1]);
      frame.levels[2] = pin_port.move(release);
      accesses += 3 + plan->byte_accesses;
      now = released_at;
      stepped_at = now;
      last_read_key = 0;
      repeats = 0;
      spi2.write_frame_quietly(frame, pin_port.watched(), tx, starts, size);
      // As the release write ends when something came due (which a device
      // taking frames does not make happen).
      if (disturbed()) {
        written(Unit::Gpio);
        take_interrupts();
      }
      return size + 3;
    }
    if (!pin_write(start + cw, pins[0])) return 1;
    if (!pin_write(start + 2 * cw, pins[1])) return 2;
    // A device that takes the bytes whole gets them in one call, the clock at
    // the last one's end.
    now = start + plan->rxp[size - 1];
    if (spi2.write_run_quietly(tx, starts, size)) {
      bytes_taken();
      if (disturbed()) return 2 + size;
      pin_write(released_at, release);
      return size + 3;
    }
    for (unsigned i = 0; i < size; ++i) {
      // As spi2_quiet_exchange: the frame's end taken where RXP is seen,
      // RXDR read one access later.
      now = start + plan->rxp[i];
      spi2.exchange_quietly(tx[i], start + plan->written[i]);
      now += c;
      stepped_at = now;
      accesses += 2 + plan->polled[i];
      last_read_key = rxdr_key;
      repeats = 0;
      if (disturbed()) return 3 + i;
    }
    pin_write(released_at, release);
    return size + 3;
  }

  [[gnu::noinline]] std::uint32_t read(std::uint32_t addr, unsigned size) {
    const DecodeSlot& slot = lookup(addr);  // nothing before its last use decodes again
    const Decoded& d = slot.d;
    step(read_cost(d, addr, size));
    std::uint32_t v = 0;
    if (!slot.open) [[unlikely]] {
      closed_access(d, addr);
    } else {
      const std::uint32_t off = (addr - d.base) & ~3U;
      const std::uint32_t word = read_unit(d, off, size, true);
      v = extract(word, addr, size, d);
    }
    take_interrupts();
    return v;
  }

  static std::uint32_t lane_shift(std::uint32_t addr) { return (addr & 3) * 8; }
  static std::uint32_t size_mask(unsigned size) {
    return size >= 4 ? 0xFFFFFFFFU : (1U << (8 * size)) - 1;
  }
  static std::uint32_t extract(std::uint32_t word, std::uint32_t addr, unsigned size, const Decoded& d) {
    // RXDR returns its frames in the low lanes whatever the width.
    if (d.unit == Unit::Spi2 && (addr & ~3U) == 0x40003830) return word & size_mask(size);
    return (word >> lane_shift(addr)) & size_mask(size);
  }

  // Word writes of a port's BSRR, every edge of the bit-banged links, on a
  // path of their own that does what write() does for them, less the
  // decoding. Only while the port's clock is on; a gated port takes write().
  // The ports' blocks stand evenly spaced, port A first.
  static constexpr std::uint32_t kGpioPortStride = chip::reg::BASE_GPIOB - chip::reg::BASE_GPIOA;
  static_assert(chip::reg::BASE_GPIOE == chip::reg::BASE_GPIOA + (kPortCount - 1) * kGpioPortStride);
  const Decoded port_blocks[kPortCount] = {decode(chip::reg::BASE_GPIOA), decode(chip::reg::BASE_GPIOB),
                                           decode(chip::reg::BASE_GPIOC), decode(chip::reg::BASE_GPIOD),
                                           decode(chip::reg::BASE_GPIOE)};
  bool port_clocked(unsigned port) const { return !gated(port_blocks[port]); }
  void write_bsrr(unsigned port, std::uint32_t value) { write_bsrr_inline(port, value); }
  [[gnu::always_inline]] void write_bsrr_inline(unsigned port, std::uint32_t value) {
    step(unpolled_cost(Bus::Ahb));
    gpio[port].write(gpio::BSRR, value, 0xFFFFFFFF);
    written(Unit::Gpio);
    take_interrupts();
  }
  // A bit-banged link's paced writes to a port's BSRR (the byte's writes when not in one step):
  // each once the cycle counter has passed `cycles` since the reading
  // before the previous one. While no event, observer timer or interrupt
  // can come before a write, its wait and the write are worked out here
  // at the times wait_cyccnt and write_bsrr would give them; otherwise
  // they go through those. Returns the last reading.
  std::uint32_t paced_writes(unsigned port, const std::uint32_t* words, unsigned count, std::uint32_t cycles,
                             std::uint32_t last) {
    const Ticks cr = cost[static_cast<int>(Bus::Ppb)], cw = cost[static_cast<int>(Bus::Ahb)];
    if (gpio[port].takes_runs() && count <= Gpio::kMaxRun) {
      std::uint32_t quick_last = last;
      if (quiet_paced_run(port, words, count, cycles, quick_last)) return quick_last;
    }
    for (unsigned i = 0; i < count; ++i) {
      if (exact_polling || now != stepped_at || now >= look_at || core.maybe_pending()) {
        last = wait_cyccnt(last, cycles);
        write_bsrr(port, words[i]);
        continue;
      }
      const std::uint32_t v0 = dwt.read(dwt::kCyccnt);
      const std::uint32_t elapsed = v0 - last;
      const std::uint64_t c0 = cpu.cycles_at(now);
      const Ticks due = elapsed < cycles ? cpu.tick_of(c0 + (cycles - elapsed)) : now;
      const Ticks polled_at = now + polls_to_reach(now, due, cr) * cr;
      const Ticks written_at = polled_at + cw;
      if (written_at >= look_at) {
        last = wait_cyccnt(last, cycles);
        write_bsrr(port, words[i]);
        continue;
      }
      last = v0 + static_cast<std::uint32_t>(cpu.cycles_at(polled_at) - c0);  // the counter as that poll reads it
      accesses += 2;
      now = written_at;
      stepped_at = now;
      last_read_key = 0;
      repeats = 0;
      gpio[port].write(gpio::BSRR, words[i], 0xFFFFFFFF);
      written(Unit::Gpio);
      take_interrupts();
    }
    return last;
  }

  // A link byte's sixteen paced writes (chip::paced_byte_writes): for each
  // bit `one` or `zero`, then `rise`. As one step while nothing can come
  // between them and the pacing is steady (quiet_paced_byte), else as the
  // run of writes it is.
  [[gnu::always_inline]] std::uint32_t paced_byte(unsigned port, std::uint8_t byte, std::uint32_t one,
                                                  std::uint32_t zero, std::uint32_t rise, std::uint32_t cycles,
                                                  std::uint32_t last) {
    if (gpio[port].takes_runs() && quiet_paced_byte(port, byte, one, zero, rise, cycles, last)) return last;
    return uneven_paced_byte(port, byte, one, zero, rise, cycles, last);
  }
  [[gnu::noinline]] std::uint32_t uneven_paced_byte(unsigned port, std::uint8_t byte, std::uint32_t one,
                                                    std::uint32_t zero, std::uint32_t rise, std::uint32_t cycles,
                                                    std::uint32_t last) {
    std::uint32_t words[16];
    for (int i = 0; i < 8; ++i) {
      words[2 * i] = (byte & 0x80) ? one : zero;
      words[2 * i + 1] = rise;
      byte = static_cast<std::uint8_t>(byte << 1);
    }
    return paced_writes(port, words, 16, cycles, last);
  }

  // The byte when quiet_paced_run would take its writes and they come at
  // even spacing. A write's time and reading follow from the previous
  // write's by the pacing rule alone, and that rule gives the same result
  // moved by whole cycles when its input is moved by whole cycles (at a
  // clock of a power of two of ticks). So when the second write comes a
  // whole number of cycles after the first and its reading is that many
  // counts past the first's, every further write follows at that same
  // spacing: two writes are worked out and the other fourteen follow from
  // them. For the same reason a byte that starts as an earlier one did
  // (PacedStart) is paced as that one was. False (nothing done) otherwise.
  bool quiet_paced_byte(unsigned port, std::uint8_t byte, std::uint32_t one, std::uint32_t zero, std::uint32_t rise,
                        std::uint32_t cycles, std::uint32_t& last) {
    const Ticks cr = cost[static_cast<int>(Bus::Ppb)], cw = cost[static_cast<int>(Bus::Ahb)];
    if (exact_polling || now != stepped_at || now >= look_at || core.maybe_pending() || events_dirty || ev_dirty ||
        !dwt.counting() || cpu.shift() < 0 || now < cpu.base_tick() || (cr & (cr - 1)) != 0 ||
        !Gpio::takes_byte_words(one, zero, rise))
      return false;
    const int s = cpu.shift();
    const Ticks bt = cpu.base_tick();
    const std::uint32_t v_start = dwt.count_at(cpu.base_cycles() + ((now - bt) >> s));
    const PacedStart start{cycles, std::min(v_start - last, cycles), (now - bt) & ((Ticks{1} << s) - 1), cr, cw, s};
    PacedShape* shape = &paced_shapes[0];
    if (!shape->start.same(start)) {
      shape = &paced_shapes[1];
      if (!shape->start.same(start)) {
        shape = &paced_shapes[next_paced_shape];
        if (!steady_pacing(start, last, v_start, *shape)) return false;
        next_paced_shape ^= 1;
      }
    }
    const Ticks first = now + shape->first, period = shape->period;
    const Ticks end = first + 15 * period;
    if (end >= look_at) return false;
    accesses += 32;
    now = end;
    stepped_at = now;
    last_read_key = 0;
    repeats = 0;
    gpio[port].write_byte(byte, one, zero, rise, first, period);
    written(Unit::Gpio);
    take_interrupts();
    last = v_start + shape->first_count + 15 * shape->counts;
    return true;
  }
  // How a byte starts: the pacing, where in a processor cycle, how far the
  // counter is then past the last reading (all the same from `cycles` on),
  // and the costs of a counter read and a pin write at that clock.
  struct PacedStart {
    std::uint32_t cycles = 0, elapsed = 0;
    Ticks phase = 0, cr = 0, cw = 0;
    int shift = -1;  // none yet
    bool same(const PacedStart& o) const {
      return cycles == o.cycles && elapsed == o.elapsed && phase == o.phase && cr == o.cr && cw == o.cw &&
             shift == o.shift;
    }
  };
  // A steady byte's pacing from its start: the first write's end after the
  // start and its reading past the counter at the start, the spacing of the
  // writes and the counts between their readings.
  struct PacedShape {
    PacedStart start;
    Ticks first = 0, period = 0;
    std::uint32_t first_count = 0, counts = 0;
  };
  PacedShape paced_shapes[2];  // the two latest: bytes in a frame and the frame's first
  unsigned next_paced_shape = 0;
  // The edge pacer's rule at a clock of a power of two of ticks, the
  // clock's and the poll's divisions as shifts: from the end of the
  // previous write (t) and the reading before it, the end of the next write
  // and the reading that let it go. c_start and v_start: the cycle count
  // and the counter at the first write's start.
  struct ShiftPacing {
    Ticks bt, cr, cw;
    std::uint64_t bc, c_start;
    int s, sr;
    std::uint32_t v_start, cycles;
    [[gnu::always_inline]] void next(Ticks& t, std::uint32_t& reading) const {
      const std::uint64_t c0 = bc + ((t - bt) >> s);
      const std::uint32_t v0 = v_start + static_cast<std::uint32_t>(c0 - c_start);
      const std::uint32_t elapsed = v0 - reading;
      Ticks polled_at = t + cr;
      if (elapsed < cycles) {
        const Ticks due = bt + ((c0 + (cycles - elapsed) - bc) << s);
        if (due > t) polled_at = t + (((due - t + cr - 1) >> sr) << sr);
      }
      t = polled_at + cw;
      reading = v0 + static_cast<std::uint32_t>(bc + ((polled_at - bt) >> s) - c0);
    }
  };
  // The first two writes of a byte starting now, as quiet_paced_run works
  // them out; false when the second is not whole cycles after the first.
  bool steady_pacing(const PacedStart& start, std::uint32_t last, std::uint32_t v_start, PacedShape& shape) const {
    const int s = start.shift;
    const Ticks bt = cpu.base_tick();
    const std::uint64_t bc = cpu.base_cycles();
    const ShiftPacing pacing{bt,      start.cr, start.cw, bc, bc + ((now - bt) >> s), s, __builtin_ctzll(start.cr),
                             v_start, start.cycles};
    Ticks first = now;
    std::uint32_t first_reading = last;
    pacing.next(first, first_reading);
    Ticks second = first;
    std::uint32_t second_reading = first_reading;
    pacing.next(second, second_reading);
    const Ticks period = second - first;
    const std::uint32_t counts = second_reading - first_reading;
    if ((period & ((Ticks{1} << s) - 1)) != 0 || counts != period >> s) return false;
    shape = {start, first - now, period, first_reading - v_start, counts};
    return true;
  }

  // The paced writes when all of them come before anything else can
  // happen and the port's observers take the run whole (a link decoder,
  // not a VCD): each write's time as paced_writes works it out, the port
  // moved and its observers told once. False (nothing done) otherwise.
  bool quiet_paced_run(unsigned port, const std::uint32_t* words, unsigned count, std::uint32_t cycles,
                       std::uint32_t& last) {
    if (exact_polling || now != stepped_at || now >= look_at || core.maybe_pending() || events_dirty || ev_dirty ||
        !dwt.counting())
      return false;
    const Ticks cr = cost[static_cast<int>(Bus::Ppb)], cw = cost[static_cast<int>(Bus::Ahb)];
    Ticks times[Gpio::kMaxRun];
    const std::uint64_t c_start = cpu.cycles_at(now);
    const std::uint32_t v_start = dwt.read(dwt::kCyccnt);
    Ticks t = now;
    std::uint32_t reading = last;
    if (cpu.shift() >= 0 && (cr & (cr - 1)) == 0 && t >= cpu.base_tick()) {
      // The usual clocks: the same arithmetic as below, with the clock's
      // and the poll's divisions as shifts held in registers.
      const ShiftPacing pacing{cpu.base_tick(), cr,          cw, cpu.base_cycles(), c_start, cpu.shift(),
                               __builtin_ctzll(cr), v_start, cycles};
      for (unsigned i = 0; i < count; ++i) {
        pacing.next(t, reading);
        if (t >= look_at) return false;
        times[i] = t;
      }
    } else {
      for (unsigned i = 0; i < count; ++i) {
        const std::uint64_t c0 = cpu.cycles_at(t);
        const std::uint32_t v0 = v_start + static_cast<std::uint32_t>(c0 - c_start);  // the counter at t
        const std::uint32_t elapsed = v0 - reading;
        const Ticks due = elapsed < cycles ? cpu.tick_of(c0 + (cycles - elapsed)) : t;
        const Ticks polled_at = t + polls_to_reach(t, due, cr) * cr;
        t = polled_at + cw;
        if (t >= look_at) return false;
        reading = v0 + static_cast<std::uint32_t>(cpu.cycles_at(polled_at) - c0);
        times[i] = t;
      }
    }
    accesses += 2 * count;
    now = t;
    stepped_at = now;
    last_read_key = 0;
    repeats = 0;
    gpio[port].write_run(words, times, count);
    written(Unit::Gpio);
    take_interrupts();
    last = reading;
    return true;
  }

  // After a unit took a write: the models whose next event may have moved
  // are asked again.
  [[gnu::always_inline]] void written(Unit unit) {
    if (events_dirty || ev_dirty) [[unlikely]] events_written(unit);
  }
  [[gnu::noinline]] void events_written(Unit unit) {
    if (events_dirty) {
      events_dirty = false;
      ev_dirty |= event_bit(unit);
    }
    if (ev_dirty) settle();
  }

  [[gnu::noinline]] void write(std::uint32_t addr, std::uint32_t value, unsigned size) {
    const DecodeSlot& slot = lookup(addr);  // nothing before its last use decodes again
    const Decoded& d = slot.d;
    step(unpolled_cost(d.bus));
    if (!slot.open) [[unlikely]] {
      closed_access(d, addr);
    } else {
      const std::uint32_t off = (addr - d.base) & ~3U;
      const std::uint32_t shift = lane_shift(addr);
      const std::uint32_t mask = size_mask(size) << shift;
      const std::uint32_t v = (value & size_mask(size)) << shift;
      switch (d.unit) {
        case Unit::Gpio: gpio[d.index].write(off, v, mask); break;
        case Unit::Spi2: spi2.write(off, v, mask, size); break;
        default: write_other_unit(d, off, v, mask); break;
      }
      written(d.unit);
    }
    take_interrupts();
  }

  // The units the links do not hit, out of the access path.
  [[gnu::noinline]] void write_other_unit(const Decoded& d, std::uint32_t off, std::uint32_t v, std::uint32_t mask) {
    switch (d.unit) {
      case Unit::Core:
        if (off >= 0x10 && off < 0x20) {
          systick.write(off - 0x10, v, mask);
          ev_dirty |= 1U << kEvSysTick;
          look_at = 0;
          break;
        }
        try {
          core.write(off, v, mask);
        } catch (const ResetRequested&) {
          reset = true;
          throw;
        }
        if (off == kDemcr) dwt.set_trace_enabled(core.read(kDemcr) & kDemcrTrcena);
        break;
      case Unit::Dwt: dwt.write(off, v, mask); break;
      case Unit::Usart1: usart.write(off, v, mask); break;
      case Unit::Tim3: tim3.write(off, v, mask); break;
      case Unit::Rcc:
        rcc.write(off, v, mask);
        forget_decoding();
        break;
      case Unit::Pwr: pwr.write(off, v, mask); break;
      case Unit::Flash: flash.write(off, v, mask); break;
      case Unit::Syscfg: syscfg.write(off, v, mask); break;
      case Unit::Plain: write_plain(d.base + off, v, mask); break;
      default: break;
    }
  }

  [[gnu::cold, gnu::noinline]] void unmapped(std::uint32_t addr) {
    char buf[64];
    std::snprintf(buf, sizeof buf, "access to unmapped address 0x%08X", addr & 0xFFFFF000U);
    diagnostic("bus", buf);
  }
};

}  // namespace vboard

