/*
 * Turns an ELF file, on disk or in memory, into load segments and two symbol lists, and throws
 * ImageError for anything that does not fit the emulated chip. Both entry points wrap their source
 * in a ReadAt callback and hand it to one reader, which checks the raw header itself before libelf
 * opens the image. Segment bytes come through the callback, while program headers and symbols come
 * from libelf. The lookups at the end are binary searches, so they depend on the sort orders set
 * up when the symbols were read.
 */
#include "elf_image.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>

#include "address_map.h"

namespace vboard::cpu {

namespace {

// Far beyond any image for this chip (ours have a few hundred sections'
// worth of symbols), and small enough that a file claiming more cannot
// make the loader's memory follow the claim.
constexpr std::size_t kMaxSections = 4096, kMaxProgramHeaders = 256;
// Applies separately to a symbol table and to its string table; at 16 bytes an entry this allows
// 262144 symbols.
constexpr std::uint64_t kMaxSymbolTableBytes = 4U << 20;

// Closes the descriptor on every way out of load(), including a throw. The libelf handle using it
// is local to ElfReader::read() and so has ended by then.
struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};
struct ElfCloser {
  void operator()(Elf* e) const { elf_end(e); }
};

// __cxa_demangle returns a malloc'd buffer, hence std::free as the deleter. It fails on names that
// are not mangled, and those are returned unchanged: "_Z3foov" becomes "foo()", "main" stays
// "main".
std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> d(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && d ? std::string(d.get()) : std::string(name);
}

std::string hex(std::uint64_t v) {
  char buf[24];
  std::snprintf(buf, sizeof buf, "0x%08llX", static_cast<unsigned long long>(v));
  return buf;
}

// Summed at compile time from the memory map, so the limit on segment bytes follows any change to
// kMemories.
constexpr std::uint64_t kChipMemoryBytes = [] {
  std::uint64_t n = 0;
  for (const MemoryRegion& r : kMemories) n += r.size;
  return n;
}();

// Reads `out.size()` bytes at `offset` of the image; false past its end.
using ReadAt = std::function<bool(std::uint64_t offset, std::span<std::uint8_t> out)>;

// Copies the bytes unconverted, so T must have the layout of the file's own structure, as
// Elf32_Shdr does.
template <typename T>
bool read_struct(const ReadAt& read_at, std::uint64_t offset, T& out) {
  return read_at(offset, {reinterpret_cast<std::uint8_t*>(&out), sizeof out});
}

}  // namespace

// Fills ElfImage's private members as its friend. The callback may refer to the caller's
// descriptor or bytes, so a reader must not outlive the call that made it. check_header() has to
// run before libelf is given the image.
struct ElfReader {
  std::string path;
  std::uint64_t size;  // bytes in the file
  ReadAt read_at;

  ImageError fail(const std::string& why) const { return ImageError(path + ": " + why); }

  // What libelf would otherwise take on trust: the identification and the
  // numbers of headers, which size what it allocates.
  void check_header() const {
    Elf32_Ehdr eh{};
    // A file shorter than the full header is read as far as it goes, the rest staying zero, so
    // that a truncated ELF file gets past this test and is refused by the size test below.
    if (size < EI_NIDENT || !read_at(0, {reinterpret_cast<std::uint8_t*>(&eh), std::min<std::uint64_t>(size, sizeof eh)}) ||
        std::memcmp(eh.e_ident, ELFMAG, SELFMAG) != 0)
      throw fail("not an ELF file");
    if (eh.e_ident[EI_CLASS] != ELFCLASS32 || eh.e_ident[EI_DATA] != ELFDATA2LSB || size < sizeof eh ||
        eh.e_machine != EM_ARM)
      throw fail("not a 32-bit little-endian ARM image");
    if (eh.e_type == ET_REL) throw fail("a relocatable object, not an executable image (link it first)");
    if (eh.e_type != ET_EXEC) throw fail("not an executable image (ELF type " + std::to_string(eh.e_type) + ")");
    std::uint64_t sections = eh.e_shnum, headers = eh.e_phnum;
    if (eh.e_shoff != 0 && (sections == 0 || headers == PN_XNUM)) {
      // More than the header's fields hold: the counts are in section 0.
      Elf32_Shdr first{};
      if (!read_struct(read_at, eh.e_shoff, first)) throw fail("section headers beyond the end of the file");
      if (sections == 0) sections = first.sh_size;
      if (headers == PN_XNUM) headers = first.sh_info;
    }
    if (sections > kMaxSections)
      throw fail(std::to_string(sections) + " sections; an image for this chip has far fewer");
    if (headers > kMaxProgramHeaders)
      throw fail(std::to_string(headers) + " program headers; an image for this chip has far fewer");
  }

  // Takes ownership of the handle, which may be null when libelf could not open the image; the
  // first test turns that into an ImageError.
  ElfImage read(Elf* elf_handle) const {
    std::unique_ptr<Elf, ElfCloser> elf(elf_handle);
    if (!elf || elf_kind(elf.get()) != ELF_K_ELF) throw fail("not an ELF file");
    GElf_Ehdr eh;
    if (!gelf_getehdr(elf.get(), &eh)) throw fail(elf_errmsg(-1));
    ElfImage img;
    img.path_ = path;
    read_segments(elf.get(), img);
    read_symbols(elf.get(), img);
    return img;
  }

  void read_segments(Elf* elf, ElfImage& img) const {
    std::size_t count = 0, total = 0;
    if (elf_getphdrnum(elf, &count) != 0) throw fail(elf_errmsg(-1));
    for (std::size_t i = 0; i < count; ++i) {
      GElf_Phdr ph;
      if (!gelf_getphdr(elf, static_cast<int>(i), &ph)) throw fail(elf_errmsg(-1));
      // A segment without file bytes, such as one holding only zeroed data, has nothing to load.
      if (ph.p_type != PT_LOAD || ph.p_filesz == 0) continue;
      const std::string what = "segment " + std::to_string(i) + " (" + hex(ph.p_paddr) + ".." +
                               hex(ph.p_paddr + ph.p_filesz) + ", " + std::to_string(ph.p_filesz) + " bytes)";
      // Only the chip's memories can be loaded: a probe writes flash and
      // RAM, never registers, and nothing where the chip has nothing.
      if (!in_memories(ph.p_paddr, ph.p_filesz)) throw fail(what + " lies outside the chip's memories");
      // Testing the offset first keeps the subtraction from wrapping. With a 1000-byte file,
      // offset 900 and 200 bytes, 200 > 100 is refused. This must come before the resize, so that
      // a claimed length cannot allocate more than the file's size.
      if (ph.p_offset > size || ph.p_filesz > size - ph.p_offset) throw fail(what + " runs beyond the end of the file");
      Segment s;
      s.load_addr = static_cast<std::uint32_t>(ph.p_paddr);
      s.bytes.resize(ph.p_filesz);
      if (!read_at(ph.p_offset, s.bytes)) throw fail(what + ": cannot read its bytes");
      // Counted after each segment is read, so at most one segment beyond the limit is held before
      // the throw.
      total += s.bytes.size();
      // Segments may overlap, but not so often that they hold more than the chip.
      if (total > kChipMemoryBytes) throw fail("the segments hold more bytes than the chip's memories");
      img.segments_.push_back(std::move(s));
    }
    if (img.segments_.empty()) throw fail("no loadable segment");
  }

  // An image without a symbol table is accepted and leaves both lists empty; tables that cannot be
  // read are skipped, but an oversized one is an error.
  void read_symbols(Elf* elf, ElfImage& img) const {
    Elf_Scn* scn = nullptr;
    while ((scn = elf_nextscn(elf, scn)) != nullptr) {
      GElf_Shdr sh;
      // The entry size check also guarantees a nonzero divisor for the count below.
      if (!gelf_getshdr(scn, &sh) || sh.sh_type != SHT_SYMTAB || sh.sh_entsize != sizeof(Elf32_Sym)) continue;
      GElf_Shdr names;
      Elf_Scn* names_scn = elf_getscn(elf, sh.sh_link);
      if (!names_scn || !gelf_getshdr(names_scn, &names)) continue;
      if (sh.sh_size > kMaxSymbolTableBytes || names.sh_size > kMaxSymbolTableBytes)
        throw fail("a symbol table of " + std::to_string(std::max(sh.sh_size, names.sh_size)) +
                   " bytes; an image for this chip has far less");
      Elf_Data* data = elf_getdata(scn, nullptr);
      if (!data) continue;
      // The smaller of the claimed size and what libelf delivered, so the loop stays within the
      // data.
      const std::size_t count = std::min<std::size_t>(sh.sh_size, data->d_size) / sh.sh_entsize;
      for (std::size_t k = 0; k < count; ++k) {
        GElf_Sym sym;
        if (!gelf_getsym(data, static_cast<int>(k), &sym)) continue;
        const char* name = elf_strptr(elf, sh.sh_link, sym.st_name);
        if (!name || !*name || sym.st_shndx == SHN_UNDEF) continue;
        const auto addr = static_cast<std::uint32_t>(sym.st_value);
        const bool function = GELF_ST_TYPE(sym.st_info) == STT_FUNC;
        // Bit 0 of a function symbol marks Thumb code and is not part of the address: 0x08000101
        // is stored as 0x08000100. Data symbols may really be odd and are kept as they are. This
        // list has the name as in the file, functions_ the demangled one.
        img.symbols_.emplace_back(name, function ? addr & ~1U : addr);
        if (function) img.functions_.push_back({addr & ~1U, static_cast<std::uint32_t>(sym.st_size), demangle(name)});
      }
    }
    // Pairs sort by name and then address, so among symbols of the same name symbol() finds the
    // lowest address.
    std::sort(img.symbols_.begin(), img.symbols_.end());
    // At equal addresses the larger size comes first, so the erase below keeps the alias that
    // covers the most code.
    std::sort(img.functions_.begin(), img.functions_.end(), [](const Symbol& a, const Symbol& b) {
      return a.addr != b.addr ? a.addr < b.addr : a.size > b.size;
    });
    // Aliases (weak handlers of one default) share an address: keep the first.
    img.functions_.erase(std::unique(img.functions_.begin(), img.functions_.end(),
                                     [](const Symbol& a, const Symbol& b) { return a.addr == b.addr; }),
                         img.functions_.end());
  }
};

ElfImage ElfImage::load(const std::string& path) {
  const auto fail = [&](const std::string& why) { return ImageError(path + ": " + why); };
  if (path.empty()) throw ImageError("an empty image path");
  // libelf requires this call before any other, and parse() makes it too.
  if (elf_version(EV_CURRENT) == EV_NONE) throw fail("libelf is out of date");
  // Without blocking: a FIFO or a device is refused, not waited on.
  FileCloser file{::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC)};
  if (file.fd < 0) throw fail(std::string("cannot open: ") + std::strerror(errno));
  struct stat st {};
  if (::fstat(file.fd, &st) != 0) throw fail(std::string("cannot open: ") + std::strerror(errno));
  if (S_ISDIR(st.st_mode)) throw fail("is a directory, not an image");
  if (!S_ISREG(st.st_mode)) throw fail("not a regular file");
  if (st.st_size == 0) throw fail("an empty file");
  const int fd = file.fd;
  const ElfReader reader{path, static_cast<std::uint64_t>(st.st_size),
                         [fd](std::uint64_t offset, std::span<std::uint8_t> out) {
                           // pread may deliver less than asked or be interrupted by a signal, so
                           // it is repeated until the span is full; zero means the file ended
                           // early. It leaves the descriptor's file position alone.
                           std::size_t done = 0;
                           while (done < out.size()) {
                             const ssize_t n = ::pread(fd, out.data() + done, out.size() - done,
                                                       static_cast<off_t>(offset + done));
                             if (n < 0 && errno == EINTR) continue;
                             if (n <= 0) return false;
                             done += static_cast<std::size_t>(n);
                           }
                           return true;
                         }};
  reader.check_header();
  // Mapped, not read: libelf touches only the headers and the symbols, and
  // the segments' bytes are read by themselves.
  return reader.read(elf_begin(fd, ELF_C_READ_MMAP, nullptr));
}

// The copy lives until read() has ended the libelf handle, and the image returned holds its own
// segment bytes and names, so neither buffer is needed afterwards.
ElfImage ElfImage::parse(std::span<const std::uint8_t> bytes, const std::string& name) {
  if (elf_version(EV_CURRENT) == EV_NONE) throw ImageError(name + ": libelf is out of date");
  // libelf wants a writable buffer for an image in memory.
  std::vector<char> copy(bytes.begin(), bytes.end());
  const ElfReader reader{name, bytes.size(), [&bytes](std::uint64_t offset, std::span<std::uint8_t> out) {
                           // Compares against the bytes remaining after the offset, which cannot
                           // overflow as offset plus length could.
                           if (offset > bytes.size() || out.size() > bytes.size() - offset) return false;
                           std::copy_n(bytes.begin() + static_cast<std::ptrdiff_t>(offset), out.size(), out.begin());
                           return true;
                         }};
  reader.check_header();
  return reader.read(elf_memory(copy.data(), copy.size()));
}

std::optional<std::uint32_t> ElfImage::symbol(std::string_view name) const {
  const auto it = std::lower_bound(symbols_.begin(), symbols_.end(), name,
                                   [](const auto& s, std::string_view n) { return s.first < n; });
  if (it == symbols_.end() || it->first != name) return std::nullopt;
  return it->second;
}

// Takes the last function starting at or below addr and checks that it reaches that far. For one
// at 0x100 of size 0x20, 0x11F is inside and 0x120 gives -1. A size of 0 counts as 2, one
// halfword, so that a function symbol without a size is still found at its own address.
int ElfImage::function_index(std::uint32_t addr) const {
  const auto it = std::upper_bound(functions_.begin(), functions_.end(), addr,
                                   [](std::uint32_t a, const Symbol& s) { return a < s.addr; });
  if (it == functions_.begin()) return -1;
  const auto& f = *(it - 1);
  if (addr - f.addr >= std::max<std::uint32_t>(f.size, 2)) return -1;
  return static_cast<int>(it - 1 - functions_.begin());
}

// The Thumb bit is cleared for the lookup and the offset, so 0x0800011D in a function at
// 0x08000100 gives "+0x1c". An address outside all functions is printed as passed in.
std::string ElfImage::describe(std::uint32_t addr) const {
  char buf[32];
  const int i = function_index(addr & ~1U);
  if (i < 0) {
    std::snprintf(buf, sizeof buf, "0x%08X", addr);
    return buf;
  }
  const Symbol& f = functions_[static_cast<std::size_t>(i)];
  std::snprintf(buf, sizeof buf, "+0x%x", (addr & ~1U) - f.addr);
  return f.name + buf;
}

}  // namespace vboard::cpu
