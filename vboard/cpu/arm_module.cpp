// Entry point of the emulated processor's module (vboard_arm.so), which the
// runner loads only for --elf runs.
#include "arm_backend.h"

extern "C" std::unique_ptr<vboard::CpuBackend> vboard_arm_backend(vboard::Board& board, const std::string& image,
                                                                   const vboard::cpu::ArmOptions& options) {
  return std::make_unique<vboard::cpu::ArmBackend>(board, vboard::cpu::ElfImage::load(image), options);
}
