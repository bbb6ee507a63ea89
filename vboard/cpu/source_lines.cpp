#include "source_lines.h"

#include <dwarf.h>
#include <elfutils/libdw.h>
#include <elfutils/libdwfl.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace vboard::cpu {
namespace {

const Dwfl_Callbacks kOffline = {
    .find_elf = nullptr,
    .find_debuginfo = dwfl_standard_find_debuginfo,
    .section_address = dwfl_offline_section_address,
    .debuginfo_path = nullptr,
};

// A source's path as the compiler recorded it (whole, or from the build
// folder), shown from the root of this tree when it lies in it:
// "firmware/x.cpp" for an image of ours, wherever the tree was checked out.
std::string tidy(const char* comp_dir, const char* path) {
  if (!path) return {};
  std::filesystem::path p(path);
  if (p.is_relative() && comp_dir) p = std::filesystem::path(comp_dir) / p;
  std::string text = p.lexically_normal().string();
  constexpr std::string_view kTree = VBOARD_SOURCE_DIR "/";
  if (text.starts_with(kTree)) text.erase(0, kTree.size());
  return text;
}

}  // namespace

std::string SourceSite::text() const {
  if (!own) return inlined ? inlined.text() : std::string();
  if (!inlined || (inlined.file == own.file && inlined.line == own.line)) return own.text();
  return own.text() + " (inlined " + inlined.text() + ")";
}

SourceLines::SourceLines(const std::string& elf_path) {
  dwfl_ = dwfl_begin(&kOffline);
  if (!dwfl_) return;
  dwfl_report_begin(dwfl_);
  module_ = dwfl_report_offline(dwfl_, "image", elf_path.c_str(), -1);
  dwfl_report_end(dwfl_, nullptr, nullptr);
  Dwarf_Addr bias = 0;
  if (module_ && !dwfl_module_getdwarf(module_, &bias)) module_ = nullptr;  // no debug information
}

SourceLines::~SourceLines() {
  if (dwfl_) dwfl_end(dwfl_);
}

const SourceSite& SourceLines::at(std::uint32_t addr) {
  const auto it = cache_.find(addr);
  if (it != cache_.end()) return it->second;
  return cache_.emplace(addr, lookup(addr)).first->second;
}

SourceSite SourceLines::lookup(std::uint32_t addr) const {
  SourceSite site;
  if (!module_) return site;
  Dwarf_Addr bias = 0;
  Dwarf_Die* cu = dwfl_module_addrdie(module_, addr, &bias);
  Dwarf_Attribute attr;
  const char* comp_dir = cu ? dwarf_formstring(dwarf_attr(cu, DW_AT_comp_dir, &attr)) : nullptr;
  if (Dwfl_Line* l = dwfl_module_getsrc(module_, addr)) {
    int line = 0;
    const char* file = dwfl_lineinfo(l, nullptr, &line, nullptr, nullptr, nullptr);
    if (file && line > 0) site.own = {tidy(comp_dir, file), static_cast<unsigned>(line)};
  }
  // Inside inlined code the line table gives the innermost line; the line in
  // the function's own body is the call site of the outermost inlined scope.
  if (!cu) return site;
  Dwarf_Die* scopes = nullptr;
  const int n = dwarf_getscopes(cu, addr - bias, &scopes);
  for (int i = n - 1; i >= 0; --i) {
    if (dwarf_tag(&scopes[i]) != DW_TAG_inlined_subroutine) continue;
    Dwarf_Word call_line = 0, call_file = 0;
    Dwarf_Files* files = nullptr;
    std::size_t nfiles = 0;
    if (dwarf_formudata(dwarf_attr(&scopes[i], DW_AT_call_line, &attr), &call_line) == 0 &&
        dwarf_formudata(dwarf_attr(&scopes[i], DW_AT_call_file, &attr), &call_file) == 0 &&
        dwarf_getsrcfiles(cu, &files, &nfiles) == 0 && call_file < nfiles && call_line > 0) {
      site.inlined = site.own;
      site.own = {tidy(comp_dir, dwarf_filesrc(files, call_file, nullptr, nullptr)), static_cast<unsigned>(call_line)};
    }
    break;
  }
  std::free(scopes);
  return site;
}

}  // namespace vboard::cpu
