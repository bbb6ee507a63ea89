// The virtual board's interface (vboard/virtual_board.h) over its insides
// (board_impl.h), and the register accessor's way to the current board.
#include <cstdio>
#include <cstdlib>

#include "board_impl.h"
#include "bus.h"

namespace vboard {

std::string pin_name(Pin p) {
  return std::string("P") + static_cast<char>('A' + static_cast<int>(p.port)) + std::to_string(p.index);
}

namespace {

Board* g_current = nullptr;
// The register accessor below goes straight to the current board's models,
// unless an access observer watches them: then g_current_impl is null and
// the accesses take the observed path, behind the test for no board that
// the accessor makes anyway, so that an unobserved run pays nothing.
Board::Impl* g_current_impl = nullptr;
Board::Impl* g_observed_impl = nullptr;

[[noreturn]] void no_board() {
  std::fprintf(stderr, "virtual board: register access with no board powered on\n");
  std::abort();
}

void make_current(Board::Impl* impl) {
  const bool observed = impl && impl->access_observer;
  g_current_impl = observed ? nullptr : impl;
  g_observed_impl = observed ? impl : nullptr;
}

// Every register access, from the host-compiled firmware (bus_read and
// bus_write) and from the emulated processor (Board::read and Board::write),
// takes the hottest registers' own paths first.
// The emulated core's accesses (Board::cpu_read and cpu_write) take these
// inline, with every step of a pin write (kCore); the host build's
// accessor and the others call plain_read and plain_write, which keep the
// pin write a call of its own (inline there, the bit-banged panels' host
// passes measured slower).
[[gnu::always_inline]] inline std::uint32_t access_read(Board::Impl& board, std::uint32_t addr, unsigned size) {
  if (size == 4) {
    if (addr == dwt::kCyccntAddress) return board.read_cyccnt();
    if (addr == chip::reg::SysTick_VAL) return board.read_systick_val();
    if (addr == chip::reg::SPI2_SR && board.spi2_clocked()) return board.read_spi2(addr, 4);
  } else if (size == 1 && addr == chip::reg::SPI2_RXDR && board.spi2_clocked()) {
    return board.read_spi2(addr, 1);
  }
  return board.read(addr, size);
}

template <bool kCore>
[[gnu::always_inline]] inline void access_write(Board::Impl& board, std::uint32_t addr, std::uint32_t value,
                                                unsigned size) {
  if (size == 1 && addr == chip::reg::SPI2_TXDR && board.spi2_clocked()) return board.write_spi2_txdr(value);
  const std::uint32_t from_a = addr - static_cast<std::uint32_t>(chip::reg::GPIOA_BSRR);
  if (size == 4 && from_a % Board::Impl::kGpioPortStride == 0 &&
      from_a < unsigned{kPortCount} * Board::Impl::kGpioPortStride) {
    const unsigned port = from_a / Board::Impl::kGpioPortStride;
    if (board.port_clocked(port)) {
      if constexpr (kCore) return board.write_bsrr_inline(port, value);
      return board.write_bsrr(port, value);
    }
  }
  board.write(addr, value, size);
}

std::uint32_t plain_read(Board::Impl& board, std::uint32_t addr, unsigned size) {
  return access_read(board, addr, size);
}

void plain_write(Board::Impl& board, std::uint32_t addr, std::uint32_t value, unsigned size) {
  access_write<false>(board, addr, value, size);
}

// An observed access does what a plain one does, in the same order; only
// an interrupt it lets in waits until the access has been reported, so that
// the handler's accesses follow it.
std::uint32_t peek_word(Board::Impl& board, std::uint32_t addr) {
  const Decoded d = decode(addr);
  if (d.unit == Unit::None) return 0;
  return board.read_unit(d, (addr - d.base) & ~3U, 4, false);
}

struct HeldInterrupts {
  explicit HeldInterrupts(Board::Impl& b) : board(b) { board.hold_interrupts = true; }
  ~HeldInterrupts() { board.hold_interrupts = false; }
  Board::Impl& board;
};

// `caller`: the host code that asked for the access (for the host build's access log).
[[gnu::noinline]] std::uint32_t observed_read(Board::Impl& board, std::uint32_t addr, unsigned size,
                                              const void* caller) {
  const Ticks t = board.now;
  std::uint32_t v;
  {
    const HeldInterrupts held(board);
    v = plain_read(board, addr, size);
  }
  board.access_observer->on_register_access({t, addr, size, false, v, 0, 0, caller});
  board.take_interrupts();
  return v;
}

[[gnu::noinline]] void observed_write(Board::Impl& board, std::uint32_t addr, std::uint32_t value, unsigned size,
                                     const void* caller) {
  const Ticks t = board.now;
  const std::uint32_t before = peek_word(board, addr);
  {
    const HeldInterrupts held(board);
    plain_write(board, addr, value, size);
  }
  board.access_observer->on_register_access(
      {t, addr, size, true, value, before, peek_word(board, addr), caller});
  board.take_interrupts();
}

// The emulated processor's accesses (Board::read and Board::write).
std::uint32_t dispatch_read(Board::Impl& board, std::uint32_t addr, unsigned size) {
  if (board.access_observer) [[unlikely]] return observed_read(board, addr, size, nullptr);
  return plain_read(board, addr, size);
}

void dispatch_write(Board::Impl& board, std::uint32_t addr, std::uint32_t value, unsigned size) {
  if (board.access_observer) [[unlikely]] return observed_write(board, addr, value, size, nullptr);
  plain_write(board, addr, value, size);
}

}  // namespace

namespace {
// Out of the accessor's way, so that it stays as small as it was.
[[gnu::cold, gnu::noinline]] std::uint32_t read_not_current(std::uint32_t addr, unsigned size) {
  if (!g_observed_impl) no_board();
  return observed_read(*g_observed_impl, addr, size, __builtin_return_address(0));
}

[[gnu::cold, gnu::noinline]] void write_not_current(std::uint32_t addr, std::uint32_t value, unsigned size) {
  if (!g_observed_impl) no_board();
  observed_write(*g_observed_impl, addr, value, size, __builtin_return_address(0));
}
}  // namespace

std::uint32_t bus_read(std::uint32_t addr, unsigned size) {
  if (!g_current_impl) [[unlikely]] return read_not_current(addr, size);
  return plain_read(*g_current_impl, addr, size);
}

void bus_write(std::uint32_t addr, std::uint32_t value, unsigned size) {
  if (!g_current_impl) [[unlikely]] return write_not_current(addr, value, size);
  plain_write(*g_current_impl, addr, value, size);
}

namespace {
// The board the firmware runs on, observed or not: the declared waits and
// the one-call transfers below take it either way.
Board::Impl& current_impl() {
  if (g_current_impl) [[likely]] return *g_current_impl;
  if (!g_observed_impl) no_board();
  return *g_observed_impl;
}
}  // namespace

void bus_wait_systick(std::uint32_t reload, std::uint32_t told, std::uint32_t counts) {
  current_impl().wait_systick(reload, told, counts);
}
std::uint32_t bus_wait_cycles(std::uint32_t last, std::uint32_t cycles) {
  return current_impl().wait_cyccnt(last, cycles);
}

namespace {
std::uint32_t paced_byte_writes(Board::Impl& board, std::uint32_t addr, std::uint8_t byte, std::uint32_t one,
                                std::uint32_t zero, std::uint32_t rise, std::uint32_t cycles, std::uint32_t last) {
  const std::uint32_t from_a = addr - static_cast<std::uint32_t>(chip::reg::GPIOA_BSRR);
  if (from_a % Board::Impl::kGpioPortStride == 0 && from_a < unsigned{kPortCount} * Board::Impl::kGpioPortStride) {
    const unsigned port = from_a / Board::Impl::kGpioPortStride;
    // An observed board sees each write (below), at the same times.
    if (board.port_clocked(port) && !board.access_observer)
      return board.paced_byte(port, byte, one, zero, rise, cycles, last);
  }
  for (int bit = 7; bit >= 0; --bit) {
    for (const std::uint32_t word : {(byte >> bit) & 1 ? one : zero, rise}) {
      last = board.wait_cyccnt(last, cycles);
      dispatch_write(board, addr, word, 4);
    }
  }
  return last;
}
}  // namespace

std::uint32_t bus_paced_byte(std::uint32_t addr, std::uint8_t byte, std::uint32_t one, std::uint32_t zero,
                             std::uint32_t rise, std::uint32_t cycles, std::uint32_t last) {
  Board::Impl& board = current_impl();
  // Masked as Board::mask_interrupts masks them, for the whole byte.
  const bool was_masked = board.primask;
  board.primask = true;
  last = paced_byte_writes(board, addr, byte, one, zero, rise, cycles, last);
  board.primask = was_masked;
  if (!was_masked) board.take_interrupts();
  return last;
}

int bus_spi_exchange(std::uint32_t base, std::uint8_t tx, unsigned spin) {
  Board::Impl& board = current_impl();
  if (base == chip::reg::BASE_SPI2 && board.spi2_clocked()) {
    if (!board.access_observer) [[likely]] return board.spi2_exchange(tx, spin);
    // Observed: the exchange takes the time it takes unobserved, and the
    // log gets its TXDR write and its RXDR read (not the polls of SR
    // between them, which the exchange works out rather than makes).
    const Ticks written_at = board.now;
    const int rx = board.spi2_exchange(tx, spin);
    board.access_observer->on_register_access(
        {written_at, chip::reg::SPI2_TXDR, 1, true, tx, 0, 0, __builtin_return_address(0)});
    if (rx >= 0)
      board.access_observer->on_register_access({board.now, chip::reg::SPI2_RXDR, 1, false,
                                                 static_cast<std::uint32_t>(rx), 0, 0, __builtin_return_address(0)});
    return rx;
  }
  // Any other unit (or SPI2 with its clock off, or an observed board):
  // access by access.
  dispatch_write(board, base + chip::reg::offset::SPI2_TXDR, tx, 1);
  for (unsigned n = 0; n < spin; ++n) {
    if (dispatch_read(board, base + chip::reg::offset::SPI2_SR, 4) & Board::Impl::kSpiSrRxp)
      return static_cast<int>(dispatch_read(board, base + chip::reg::offset::SPI2_RXDR, 1));
  }
  return -1;
}

unsigned bus_spi_write_frame(std::uint32_t spi, std::uint32_t port, std::uint16_t select, std::uint16_t mode,
                             bool level, const std::uint8_t* tx, unsigned size, unsigned spin) {
  // An observed board sees every access of the frame: none is made here.
  if (!g_current_impl || spi != chip::reg::BASE_SPI2) return 0;
  Board::Impl& board = *g_current_impl;
  const std::uint32_t from_a = port - static_cast<std::uint32_t>(chip::reg::BASE_GPIOA);
  if (from_a % Board::Impl::kGpioPortStride != 0 || from_a >= unsigned{kPortCount} * Board::Impl::kGpioPortStride)
    return 0;
  return board.spi2_write_frame(from_a / Board::Impl::kGpioPortStride, select, mode, level, tx, size, spin);
}

void Board::set_exact_polling(bool on) { impl_->exact_polling = on; }

Board::Board() : impl_(std::make_unique<Impl>()) {
  g_current = this;
  make_current(impl_.get());
}

Board::~Board() {
  if (g_current == this) {
    g_current = nullptr;
    make_current(nullptr);
  }
}

void Board::power_on_reset() {
  Processor* const processor = impl_->processor;
  impl_ = std::make_unique<Impl>();
  impl_->processor = processor;
  if (g_current == this) make_current(impl_.get());
}

Board& Board::current() {
  if (!g_current) no_board();
  return *g_current;
}

void Board::load_vectors(const Handler* handlers, std::size_t count) {
  impl_->vectors.assign(kVectorHandlers, nullptr);
  for (std::size_t i = 0; i < count && i < kVectorHandlers; ++i) impl_->vectors[i] = handlers[i];
}

std::uint32_t Board::read(std::uint32_t addr, unsigned size) { return dispatch_read(*impl_, addr, size); }
void Board::write(std::uint32_t addr, std::uint32_t value, unsigned size) { dispatch_write(*impl_, addr, value, size); }

void Board::barrier() {
  Impl& i = *impl_;
  i.last_read_key = 0;
  i.now += i.barrier_cost;
  i.refresh();
  if (i.power_off_pending) throw PowerOff{};
  i.take_interrupts();
}

bool Board::mask_interrupts(bool masked) {
  Impl& i = *impl_;
  const bool was = i.primask;
  i.primask = masked;
  if (!masked) i.take_interrupts();  // at once, as on the processor; may end the run like any access
  return was;
}

std::uint32_t Board::peek32(std::uint32_t addr) const {
  const Decoded d = decode(addr);
  if (d.unit == Unit::None) return 0;
  return impl_->read_unit(d, (addr - d.base) & ~3U, 4, false);
}

std::uint64_t Board::cycles() const { return impl_->cpu.cycles_at(impl_->now); }
std::uint32_t Board::cpu_hz() const { return static_cast<std::uint32_t>(impl_->clocks.cpu); }
Ticks Board::now() const { return impl_->now; }

void Board::idle(Ticks duration) {
  Impl& i = *impl_;
  i.last_read_key = 0;
  const Ticks target = i.now + duration;
  while (i.now < target) {
    i.refresh();
    if (i.power_off_pending) throw PowerOff{};
    i.now = std::min(target, std::max(i.next_due, i.now + 1));
    i.refresh();
    if (i.power_off_pending) throw PowerOff{};
    i.take_interrupts();
  }
}

void Board::power_off_at(Ticks t) {
  impl_->power_off = t;
  impl_->events_moved();
}

void Board::power_off_now() {
  impl_->power_off_pending = true;
  impl_->look_at = 0;
}

void Board::console_send(std::span<const std::uint8_t> bytes) {
  impl_->usart.receive(bytes.data(), bytes.size());
  impl_->events_moved();
}

std::size_t Board::console_pending() const { return impl_->usart.pending_rx(); }
const std::vector<std::uint8_t>& Board::console_output() const { return impl_->usart.sent(); }
bool Board::reset_requested() const { return impl_->reset; }

bool Board::pin_level(Pin p) const {
  return impl_->gpio[static_cast<int>(p.port)].levels() & p.mask();
}

void Board::drive_input(Pin p, bool level) { impl_->gpio[static_cast<int>(p.port)].drive_input(p.index, level); }

void Board::observe_port(Port port, PortObserver* observer) {
  impl_->gpio[static_cast<int>(port)].add_observer(observer);
}

void Board::attach_spi2(SpiDevice* device) { impl_->spi2.attach(device); }
void Board::observe_spi2_wire(SpiWireObserver* observer) { impl_->spi2.set_wire_observer(observer); }
void Board::observe_accesses(AccessObserver* observer) {
  impl_->access_observer = observer;
  if (g_current == this) make_current(impl_.get());
}

void Board::diagnostic(std::string_view kind, std::string_view detail) { impl_->diagnostic(kind, detail); }

std::vector<std::string> Board::diagnostics_summary() const {
  std::vector<std::string> out;
  for (const auto& [key, n] : impl_->diag_counts) out.push_back(key + " (" + std::to_string(n) + "x)");
  return out;
}

void Board::schedule(Ticks t, std::function<void()> fn) {
  Impl& i = *impl_;
  i.scheduled.push_back({t, i.schedule_order++, std::move(fn)});
  std::push_heap(i.scheduled.begin(), i.scheduled.end(), Impl::later);
  i.next_due = std::min(i.next_due, t);
  i.next_model_due = std::min(i.next_model_due, t);
  i.look_at = std::min(i.look_at, t);
}

void Board::watch(Ticks t, std::function<void()> fn) {
  Impl& i = *impl_;
  i.watching.push_back({t, i.schedule_order++, std::move(fn)});
  std::push_heap(i.watching.begin(), i.watching.end(), Impl::later);
  i.next_due = std::min(i.next_due, t);
  i.look_at = std::min(i.look_at, t);
}

void Board::set_processor(Processor* processor) { impl_->processor = processor; }

bool Board::exception_may_be_pending() const { return impl_->core.maybe_pending(); }

int Board::exception_to_take(int mask_priority) { return impl_->core.next_to_take(mask_priority); }

void Board::enter_exception(int n) {
  Impl& i = *impl_;
  i.core.enter(n);
  i.now += i.exception_entry_cost;
  i.refresh();
}

void Board::leave_exception(int n) {
  Impl& i = *impl_;
  i.core.leave(n);
  i.now += i.exception_return_cost;
  i.refresh();
}

int Board::exception_priority(int n) const { return impl_->core.priority_of(n); }
int Board::execution_priority() const { return impl_->core.execution_priority(); }
int Board::priority_group_mask() const { return impl_->core.group_mask(); }

void Board::record_fault(const FaultStatus& status) { impl_->core.record_fault(status); }

void Board::advance_cycles(std::uint64_t cycles) {
  Impl& i = *impl_;
  // The instructions of a polling loop between two reads of one register
  // leave the poll a poll: the read key stays.
  i.now += i.cpu.ticks_for_cycles(cycles);
  i.refresh();
}

std::uint64_t Board::cycles_until_next_event() {
  Impl& i = *impl_;
  i.refresh();
  // Observers' timers do not cut a batch short: they wait for its end.
  return i.next_model_due > i.now ? std::max<std::uint64_t>(1, i.cpu.cycles_in(i.next_model_due - i.now)) : 1;
}

void Board::cpu_systick_turns(SysTickTurns& w) {
  Impl& i = *impl_;
  if (i.access_observer || i.power_off_pending || i.core.maybe_pending()) return;
  constexpr std::uint64_t kKey = Impl::read_key(chip::reg::SysTick_VAL, 4);
  const Ticks ppb = i.cost[static_cast<int>(Bus::Ppb)];
  while (w.turns < w.max_turns) {
    // The poll's start: its cycles, reported with the read unless they
    // reach the budget (the core reports them at the start then).
    const std::uint64_t cycles = w.pending + w.poll_cycles;
    if (cycles >= w.budget) return;
    const Ticks at = i.now + i.cpu.ticks_for_cycles(cycles);
    if (at >= i.look_at) return;
    // What a turn not made leaves as it was.
    const Ticks now = i.now, stepped_at = i.stepped_at;
    const std::uint32_t seed = i.idle_seed;
    const unsigned repeats = i.repeats;
    const std::uint64_t key = i.last_read_key, accesses = i.accesses;
    const auto undo = [&] {
      i.now = now;
      i.accesses = accesses;
      i.stepped_at = stepped_at;
      i.idle_seed = seed;
      i.repeats = repeats;
      i.last_read_key = key;
    };
    // The read as read_systick_val makes it, with nothing coming due.
    i.now = at;
    const Ticks c = i.polled_cost(kKey, ppb);
    if (i.now + c >= i.look_at) return undo();
    i.step(c);
    const std::uint32_t v = i.systick.read(systick::kVal, true);
    std::uint32_t low = w.sum_low, high = w.sum_high, scratch = 0;
    const bool summed = v != w.told, wraps = w.told < v;
    if (summed) {
      if (wraps) scratch = w.reload - v;
      const std::uint64_t s = std::uint64_t{low} + (wraps ? w.told + scratch : w.told - v);
      low = static_cast<std::uint32_t>(s);
      high += static_cast<std::uint32_t>(s >> 32);
      if (low >= w.target || high != 0) return undo();
    }
    const std::uint64_t budget = std::max<std::uint64_t>(1, i.cpu.cycles_in(i.next_model_due - i.now));
    if (summed && w.sum_cycles >= budget) return undo();
    w.before_told = w.told;
    w.before_low = w.sum_low;
    w.before_high = w.sum_high;
    w.told = v;
    w.sum_low = low;
    w.sum_high = high;
    if (summed && wraps) {
      w.wrapped = true;
      w.wrap_scratch = scratch;
    }
    w.pending = summed ? w.sum_cycles : 0;
    w.budget = budget;
    w.last_summed = summed;
    w.sums += summed;
    ++w.turns;
  }
}

// The emulated core's accesses: the cycles it ran since the last one, the
// access, and what it needs to know after it, in one call with the hot
// registers' paths inline.
Board::CpuAccess Board::cpu_read(std::uint64_t cycles, std::uint32_t addr, unsigned size) {
  Impl& i = *impl_;
  i.now += i.cpu.ticks_for_cycles(cycles);
  i.refresh();
  const std::uint32_t v = i.access_observer ? observed_read(i, addr, size, nullptr) : access_read(i, addr, size);
  return {v, cycles_until_next_event(), i.power_off_pending || i.core.maybe_pending()};
}

Board::CpuAccess Board::cpu_write(std::uint64_t cycles, std::uint32_t addr, std::uint32_t value, unsigned size) {
  Impl& i = *impl_;
  i.now += i.cpu.ticks_for_cycles(cycles);
  i.refresh();
  if (i.access_observer) [[unlikely]] observed_write(i, addr, value, size, nullptr);
  else access_write<true>(i, addr, value, size);
  return {0, cycles_until_next_event(), i.power_off_pending || i.core.maybe_pending()};
}

void Board::skip_idle(Ticks max_step) {
  Impl& i = *impl_;
  i.refresh();
  const Ticks target = i.next_model_due > i.now ? std::min(i.next_model_due, i.now + max_step) : i.now;
  i.now = std::max(target, i.now + 1);
  i.refresh();
}

bool Board::power_off_pending() const { return impl_->power_off_pending; }

int Board::active_exception() const { return impl_->core.active_exception(); }
int Board::deepest_nesting() const { return impl_->core.deepest_nesting(); }
std::uint64_t Board::register_accesses() const { return impl_->accesses; }
std::uint64_t Board::spi2_frames() const { return impl_->spi2.frames(); }

}  // namespace vboard
