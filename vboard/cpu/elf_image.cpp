#include "elf_image.h"

#include <cxxabi.h>
#include <fcntl.h>
#include <gelf.h>
#include <libelf.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <stdexcept>

namespace vboard::cpu {
namespace {

struct FileCloser {
  int fd;
  ~FileCloser() {
    if (fd >= 0) ::close(fd);
  }
};
struct ElfCloser {
  void operator()(Elf* e) const { elf_end(e); }
};

std::string demangle(const char* name) {
  int status = 0;
  std::unique_ptr<char, decltype(&std::free)> d(abi::__cxa_demangle(name, nullptr, nullptr, &status), &std::free);
  return status == 0 && d ? std::string(d.get()) : std::string(name);
}

}  // namespace

ElfImage ElfImage::load(const std::string& path) {
  const auto fail = [&](const std::string& why) { return std::runtime_error(path + ": " + why); };
  if (elf_version(EV_CURRENT) == EV_NONE) throw fail("libelf is out of date");
  FileCloser file{::open(path.c_str(), O_RDONLY)};
  if (file.fd < 0) throw fail("cannot open");
  std::unique_ptr<Elf, ElfCloser> elf(elf_begin(file.fd, ELF_C_READ, nullptr));
  if (!elf || elf_kind(elf.get()) != ELF_K_ELF) throw fail("not an ELF file");
  GElf_Ehdr eh;
  if (!gelf_getehdr(elf.get(), &eh)) throw fail(elf_errmsg(-1));
  if (eh.e_ident[EI_CLASS] != ELFCLASS32 || eh.e_ident[EI_DATA] != ELFDATA2LSB || eh.e_machine != EM_ARM)
    throw fail("not a 32-bit little-endian ARM image");
  if (eh.e_type != ET_EXEC) throw fail("not an executable (a relocatable object cannot run)");

  ElfImage img;
  img.path_ = path;
  std::size_t nphdr = 0;
  if (elf_getphdrnum(elf.get(), &nphdr) != 0) throw fail(elf_errmsg(-1));
  std::size_t file_size = 0;
  const char* raw = elf_rawfile(elf.get(), &file_size);
  if (!raw) throw fail(elf_errmsg(-1));
  for (std::size_t i = 0; i < nphdr; ++i) {
    GElf_Phdr ph;
    if (!gelf_getphdr(elf.get(), static_cast<int>(i), &ph)) throw fail(elf_errmsg(-1));
    if (ph.p_type != PT_LOAD || ph.p_filesz == 0) continue;
    if (ph.p_offset > file_size || ph.p_filesz > file_size - ph.p_offset) throw fail("segment beyond the end of the file");
    Segment s;
    s.load_addr = static_cast<std::uint32_t>(ph.p_paddr);
    s.run_addr = static_cast<std::uint32_t>(ph.p_vaddr);
    s.mem_size = static_cast<std::uint32_t>(ph.p_memsz);
    s.executable = (ph.p_flags & PF_X) != 0;
    s.bytes.assign(raw + ph.p_offset, raw + ph.p_offset + ph.p_filesz);
    img.segments_.push_back(std::move(s));
  }
  if (img.segments_.empty()) throw fail("no loadable segment");

  Elf_Scn* scn = nullptr;
  while ((scn = elf_nextscn(elf.get(), scn)) != nullptr) {
    GElf_Shdr sh;
    if (!gelf_getshdr(scn, &sh) || sh.sh_type != SHT_SYMTAB) continue;
    Elf_Data* data = elf_getdata(scn, nullptr);
    if (!data || sh.sh_entsize == 0) continue;
    const std::size_t count = sh.sh_size / sh.sh_entsize;
    for (std::size_t k = 0; k < count; ++k) {
      GElf_Sym sym;
      if (!gelf_getsym(data, static_cast<int>(k), &sym)) continue;
      const char* name = elf_strptr(elf.get(), sh.sh_link, sym.st_name);
      if (!name || !*name || sym.st_shndx == SHN_UNDEF) continue;
      const auto addr = static_cast<std::uint32_t>(sym.st_value);
      img.symbols_.emplace_back(name, GELF_ST_TYPE(sym.st_info) == STT_FUNC ? addr & ~1U : addr);
      if (GELF_ST_TYPE(sym.st_info) == STT_FUNC)
        img.functions_.push_back({addr & ~1U, static_cast<std::uint32_t>(sym.st_size), demangle(name)});
    }
  }
  std::sort(img.symbols_.begin(), img.symbols_.end());
  std::sort(img.functions_.begin(), img.functions_.end(), [](const Symbol& a, const Symbol& b) {
    return a.addr != b.addr ? a.addr < b.addr : a.size > b.size;
  });
  // Aliases (weak handlers of one default) share an address: keep the first.
  img.functions_.erase(std::unique(img.functions_.begin(), img.functions_.end(),
                                   [](const Symbol& a, const Symbol& b) { return a.addr == b.addr; }),
                       img.functions_.end());
  return img;
}

std::optional<std::uint32_t> ElfImage::symbol(std::string_view name) const {
  const auto it = std::lower_bound(symbols_.begin(), symbols_.end(), name,
                                   [](const auto& s, std::string_view n) { return s.first < n; });
  if (it == symbols_.end() || it->first != name) return std::nullopt;
  return it->second;
}

int ElfImage::function_index(std::uint32_t addr) const {
  const auto it = std::upper_bound(functions_.begin(), functions_.end(), addr,
                                   [](std::uint32_t a, const Symbol& s) { return a < s.addr; });
  if (it == functions_.begin()) return -1;
  const auto& f = *(it - 1);
  if (addr - f.addr >= std::max<std::uint32_t>(f.size, 2)) return -1;
  return static_cast<int>(it - 1 - functions_.begin());
}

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
