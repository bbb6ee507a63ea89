#include "loadable.h"

#include <dlfcn.h>

#include <filesystem>

namespace vboard {

void* loadable_symbol(const std::string& file, const char* symbol, std::string& error) {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  const std::string path = ((ec ? fs::path(".") : exe.parent_path()) / file).string();
  // RTLD_NOW: a symbol the object needs from the program is found missing
  // here, not in the middle of a run.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    error = std::string("cannot load ") + path + ": " + dlerror();
    return nullptr;
  }
  void* f = dlsym(handle, symbol);
  if (!f) error = path + ": no " + symbol;
  return f;
}

}  // namespace vboard
