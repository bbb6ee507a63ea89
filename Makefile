# The whole set-up on a fresh Debian 12 machine:
#   make show    install what is missing, build firmware and virtual board, run every show
#   make check   install, build, run every test (also under the sanitizers)
JOBS ?= $(shell nproc)

.PHONY: all deps host firmware asan fuzz-build fuzz show check golden bench gallery clean

all: host firmware

deps:
	@scripts/install-deps.sh

host: deps
	@cmake --preset host >/dev/null
	@cmake --build --preset host -j $(JOBS)

# The firmware build runs the host build's converters for its tables.
firmware: host
	@cmake --preset firmware >/dev/null
	@cmake --build --preset firmware -j $(JOBS)

asan: deps
	@cmake --preset host-asan >/dev/null
	@cmake --build --preset host-asan -j $(JOBS)

# The fuzz targets: clang, libFuzzer, ASan + UBSan (float-cast-overflow included).
fuzz-build: host
	@cmake --preset fuzz >/dev/null
	@cmake --build --preset fuzz -j $(JOBS)

# Each fuzz target for FUZZ_SECONDS over its seed corpus (fuzz/corpus/<target>).
FUZZ_SECONDS ?= 300
fuzz: fuzz-build
	@scripts/fuzz.sh build/fuzz $(FUZZ_SECONDS) build/fuzz/runs

show: host firmware
	@scripts/show.sh build/host out

check: host firmware asan fuzz-build
	ctest --preset host -j $(JOBS)
	ctest --preset host-asan -j $(JOBS)
	@scripts/show.sh build/host-asan build/host-asan/out
	@scripts/fuzz.sh build/fuzz 10 build/fuzz/check-runs

# Re-record the reviewed screens of every program from a fresh run (review the diff before committing).
golden: host
	@scripts/update-golden.sh build/host

# Every show on one static page: out/gallery/index.html (recordings, storyboards, LED, summaries).
gallery: host
	@scripts/gallery.py build/host out

bench: host
	@scripts/bench.sh build/host

clean:
	rm -rf build out
