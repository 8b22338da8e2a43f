# The project's commands. Each one installs what it needs first.
BUILD      ?= build
ASAN_BUILD ?= build-asan
BENCH_BUILD ?= build-bench
WINDOWS_BUILD ?= build-windows
FUZZ_BUILD ?= build-fuzz
# Seconds each fuzz target runs in `make fuzz`, and how many run at once.
FUZZ_SECONDS ?= 60
FUZZ_JOBS  ?= 2
JOBS       ?= $(shell nproc)
CMAKE_GEN  := -G Ninja

.PHONY: all setup configure build test test-fast demo bench fuzz fuzz-build clean windows test-windows

all: build

setup:
	@bash scripts/setup

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: setup $(BUILD)/build.ninja
	cmake --build $(BUILD) -j $(JOBS)

$(ASAN_BUILD)/build.ninja:
	cmake -S . -B $(ASAN_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Debug -DBRINDLEMOXIE_SANITIZE=ON

# All tests, once in the normal build and once under AddressSanitizer and UBSan; then the
# Windows build's under Wine, and each fuzz target for a few seconds.
test: build $(ASAN_BUILD)/build.ninja
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)
	$(MAKE) --no-print-directory test-windows
	$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=5 FUZZ_JOBS=$(JOBS)

# The normal build's tests only.
test-fast: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# Seven futures, daily and five-minute charts, on one account (data/portfolio/).
demo: build
	$(BUILD)/brindlemoxie portfolio data/portfolio/portfolio.toml --out out/demo --report

$(BENCH_BUILD)/build.ninja:
	cmake -S . -B $(BENCH_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=Release \
	  -DBRINDLEMOXIE_BUILD_TESTS=OFF -DBRINDLEMOXIE_BUILD_BENCHMARKS=ON

bench: setup $(BENCH_BUILD)/build.ninja
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	bash bench/run $(BENCH_BUILD)

# 32-bit Windows: Brindlemoxie.dll, SysFuncs.dll and brindlemoxie.exe, cross-built with mingw-w64.
$(WINDOWS_BUILD)/build.ninja:
	cmake -S . -B $(WINDOWS_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_TOOLCHAIN_FILE=cmake/mingw-w64-i686.cmake

windows: setup $(WINDOWS_BUILD)/build.ninja
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The Windows build under Wine: the module's and the host's tests, then the command's files
# against the Linux build's, byte for byte.
test-windows: build windows
	ctest --test-dir $(WINDOWS_BUILD) --output-on-failure -j $(JOBS)
	bash scripts/windows-check $(BUILD) $(WINDOWS_BUILD)

# The fuzz targets in a clang build of their own, each run for FUZZ_SECONDS.
$(FUZZ_BUILD)/build.ninja:
	CC=clang CXX=clang++ cmake -S . -B $(FUZZ_BUILD) $(CMAKE_GEN) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DBRINDLEMOXIE_FUZZ=ON -DBRINDLEMOXIE_BUILD_TESTS=OFF

fuzz-build: setup $(FUZZ_BUILD)/build.ninja
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	bash fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(BENCH_BUILD) $(WINDOWS_BUILD) $(FUZZ_BUILD)
