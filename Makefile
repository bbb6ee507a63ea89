# The whole set-up on a fresh Debian 12 machine:
#   make show    install what is missing, build firmware and virtual board, run every show
#   make check   install, build, run every test (also under the sanitizers)
JOBS ?= $(shell nproc)

.PHONY: all deps configure host host-tools host-programs host-suite firmware asan fuzz-build fuzz show check golden bench gallery gallery-picture clean

all: host firmware

deps:
	@scripts/install-deps.sh

configure: deps
	@cmake --preset host >/dev/null

# Everything of the host build: programs, tools, tests, benchmarks.
host: configure
	@cmake --build --preset host -j $(JOBS)

# Only the converters the firmware build runs.
host-tools: configure
	@cmake --build --preset host -j $(JOBS) --target host_tools

# Only what the shows need: the host programs and the converters.
host-programs: configure
	@cmake --build --preset host -j $(JOBS) --target show_programs

# What `make check` needs of the host build: the programs and the tests only
# this build runs (the sanitizer build builds and runs every other test).
host-suite: configure
	@cmake --build --preset host -j $(JOBS) --target optimised_suite

# The firmware build runs the host build's converters for its tables.
firmware: host-tools
	@cmake --preset firmware >/dev/null
	@cmake --build --preset firmware -j $(JOBS)

asan: deps
	@cmake --preset host-asan >/dev/null
	@cmake --build --preset host-asan -j $(JOBS)

# The fuzz targets: clang, libFuzzer, ASan + UBSan (float-cast-overflow included).
fuzz-build: deps
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS over its seed corpus (fuzz/corpus/<target>).
FUZZ_SECONDS ?= 300
fuzz: fuzz-build
	@scripts/fuzz.sh build/fuzz $(FUZZ_SECONDS) build/fuzz/runs

show: host-programs firmware
	@scripts/show.sh build/host out

# Every test once: the sanitizer build's suite (all tests but those too slow
# or meaningless under the sanitizers; its golden tests run every show
# there), the host build's tests that the sanitizer build leaves out, and a
# short run of each fuzz target. The three builds run at the same time and
# each suite starts as soon as what it needs is built (scripts/check.sh);
# scripts/check-suites.py makes sure that every test of the host build is in
# one of the two suites.
check: deps
	@scripts/check.sh $(JOBS)

# Re-record the reviewed screens of every program from a fresh run (review the diff before committing).
golden: host-programs
	@scripts/update-golden.sh build/host

# Every show on one static page: out/gallery/index.html (recordings, storyboards, LED, summaries).
gallery: host
	@scripts/gallery.py build/host out

# The page checked in headless Chromium at 1,280 px, and its top as docs/gallery.png.
gallery-picture: host-programs
	@/usr/bin/python3 tests/watch/gallery_test.py . build/host build/host/tests/watch/gallery --docs docs/gallery.png

bench: host firmware
	@scripts/bench.sh build/host

clean:
	rm -rf build out
