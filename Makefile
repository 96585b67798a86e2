# The two commands of the README: `make demo` runs the main job, `make test` runs every test.
# Both install what a fresh Debian 12 machine lacks first (scripts/install-deps.sh); every target
# asks only for the package tiers it needs.

JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DXL_WERROR=ON

.PHONY: all deps build check-includes test test-default test-asan demo bench fuzz windows deps-windows test-windows clean format

all: build

DEPS = @scripts/install-deps.sh

deps:
	$(DEPS) build test

# The default preset builds the tests too, so it needs the test tier as well.
build: deps
	cmake --preset default $(CMAKE_FLAGS) >/dev/null
	cmake --build --preset default -j $(JOBS)

# Every include points down the layers of scripts/layers.txt (CTest runs the same check).
check-includes:
	python3 scripts/check_includes.py

test-default: build
	ctest --preset default -j $(JOBS)

test-asan:
	$(DEPS) build test
	cmake --preset asan $(CMAKE_FLAGS) >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# Every test, in the debug build and again under AddressSanitizer and UndefinedBehaviorSanitizer;
# where Wine is installed (scripts/install-deps.sh windows), also the cross-built
# Windows tests under Wine.
HAVE_WINE := $(shell command -v wine >/dev/null 2>&1 && echo yes)
test: check-includes test-default test-asan $(if $(HAVE_WINE),test-windows)

demo: build
	scripts/demo.py

# Benchmarks against the peer libraries (installed for the benchmarks only) in a release build;
# prints one table. BENCH_ARGS go to xl_bench, e.g. BENCH_ARGS=--benchmark_filter=Parse. The
# table's DLL row measures the product of the windows-x86 preset, built here as `make windows`
# builds it (the plug-in alone); only where the windows tier cannot be installed is it left out,
# and the row says "not built".
bench:
	$(DEPS) build bench
	cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DXL_BUILD_BENCH=ON \
	  -DXL_DEV_SWITCHES=ON -DXL_BUILD_TESTS=OFF >/dev/null
	cmake --build build/bench -j $(JOBS) --target xl_bench
	@if scripts/install-deps.sh build test windows; then \
	  cmake --preset windows-x86 $(CMAKE_FLAGS) >/dev/null && \
	  cmake --build --preset windows-x86 -j $(JOBS) --target xlpush; \
	else \
	  echo "make bench: no mingw-w64 toolchain (windows tier); the DLL row is not built" >&2; \
	fi
	build/bench/xl_bench $(BENCH_ARGS)

# The 32-bit Windows DLL, cross-built with mingw-w64; it lands at build/windows-x86/xlpush.dll,
# without the development switches. test-windows runs the cross-built tests under Wine (under Xvfb
# when there is no display) with its development twin, build/windows-x86/dev/xlpush.dll.
deps-windows:
	$(DEPS) build test windows

windows: deps-windows
	cmake --preset windows-x86 $(CMAKE_FLAGS) >/dev/null
	cmake --build --preset windows-x86 -j $(JOBS)

# At most 8 programs under Wine at once: each end-to-end class runs a Wine process, an Xvfb server
# and two stand-ins. Every test runs once; a test that fails fails the run.
WINE_JOBS ?= $(shell n=$(JOBS); [ $$n -gt 8 ] && n=8; echo $$n)
test-windows: windows
	$(if $(DISPLAY),,xvfb-run -a -s "-screen 0 1280x1024x24") ctest --preset windows-x86 \
	  -j $(WINE_JOBS)

# Every fuzz target (fuzz/) for FUZZ_SECONDS each, FUZZ_PARALLEL at a time, in a clang build
# instrumented for libFuzzer, AddressSanitizer and UndefinedBehaviorSanitizer.
FUZZ_SECONDS ?= 60
FUZZ_PARALLEL ?= 4
fuzz:
	$(DEPS) build fuzz
	CC=clang CXX=clang++ cmake -S . -B build/fuzz -G Ninja -DXL_FUZZ=ON -DXL_BUILD_TESTS=OFF \
	  -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build build/fuzz --target fuzz_all -j $(JOBS)
	fuzz/run_fuzzers.sh build/fuzz $(FUZZ_SECONDS) $(FUZZ_PARALLEL)

format:
	git ls-files '*.h' '*.cc' | xargs clang-format -i

clean:
	rm -rf build
