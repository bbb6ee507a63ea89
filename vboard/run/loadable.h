// Parts of the runner that only some runs need (the live window on SDL, the
// emulated processor on Unicorn) are shared objects beside the programs,
// loaded when a run asks for them: every other run starts without loading
// those libraries and the dozens they link in turn, which took longer than
// a short run itself.
#pragma once

#include <string>

namespace vboard {

// The address of `symbol` in the shared object `file` (a name beside the
// running program), loading it on first use and keeping it loaded; null
// with `error` set when it cannot be had.
void* loadable_symbol(const std::string& file, const char* symbol, std::string& error);

}  // namespace vboard
