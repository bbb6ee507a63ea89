// Peak memory of a replay: the capture is streamed, so a capture of over a
// gigabyte of samples (a window of a run and then a second of a quiet
// link, which adds samples but no screens) peaks at the memory of the
// window alone. Built without the sanitizers only, whose
// bookkeeping is no measure of the program's own memory.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>

#include "run_program.h"

namespace {
namespace fs = std::filesystem;

TEST(LargeCapture, PeakMemoryDoesNotGrowWithTheCapture) {
  const fs::path dir = fs::temp_directory_path() / ("vboard-replay-memory-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  const auto made = run_test::run_in(dir, PROGRAM_MONOSMALL,
                                     {"--vcd", "w.vcd", "--vcd-window", "0:900", "--seconds", "1", "--out", "run"});
  ASSERT_EQ(made.status, 0) << made.output;
  ASSERT_EQ(std::system(("cd " + run_test::quoted(dir.string()) + " && " SIGROK_CLI
                         " -I vcd:downsample=10 -i w.vcd -o short.sr").c_str()),
            0);
  // The same session with 240 chunks of 4 MiB of its last sample after it.
  const auto repeated = run_test::run_in(dir, "/usr/bin/python3", {"-c",
      "import zipfile\n"
      "a=zipfile.ZipFile('short.sr')\n"
      "chunks=sorted([n for n in a.namelist() if n.startswith('logic-1-')],key=lambda n:int(n.split('-')[2]))\n"
      "b=zipfile.ZipFile('long.sr','w',zipfile.ZIP_DEFLATED,compresslevel=1)\n"
      "b.writestr('version',a.read('version'));b.writestr('metadata',a.read('metadata'))\n"
      "for k,n in enumerate(chunks):\n"
      " b.writestr('logic-1-%d'%(k+1),a.read(n))\n"
      "quiet=a.read(chunks[-1])[-1:]*(4<<20)\n"
      "for k in range(240):\n"
      " b.writestr('logic-1-%d'%(len(chunks)+k+1),quiet)\n"
      "b.close()\n"});
  ASSERT_EQ(repeated.status, 0) << repeated.output;
  const auto shorter = run_test::run_in(dir, PROGRAM_MONOSMALL, {"--replay", "short.sr", "--out", "a"});
  const auto longer = run_test::run_in(dir, PROGRAM_MONOSMALL, {"--replay", "long.sr", "--out", "b"});
  fs::remove_all(dir);
  ASSERT_EQ(shorter.status, 0) << shorter.output;
  ASSERT_EQ(longer.status, 0) << longer.output;
  EXPECT_NE(longer.output.find("1096632960 samples of 1 byte(s)"), std::string::npos) << longer.output;
  RecordProperty("peak_rss_kb_90M_samples", std::to_string(shorter.peak_rss_kb));
  RecordProperty("peak_rss_kb_1097M_samples", std::to_string(longer.peak_rss_kb));
  EXPECT_LT(longer.peak_rss_kb, shorter.peak_rss_kb * 11 / 10)
      << "90 M samples: " << shorter.peak_rss_kb << " kB, 1097 M samples: " << longer.peak_rss_kb << " kB";
}

}  // namespace
