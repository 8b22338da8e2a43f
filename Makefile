# The project's commands. Each one installs what it needs first (scripts/setup's profiles).
BUILD      ?= build
ASAN_BUILD ?= build-asan
TSAN_BUILD ?= build-tsan
BENCH_BUILD ?= build-bench
WINDOWS_BUILD ?= build-windows
FUZZ_BUILD ?= build-fuzz
# Seconds each fuzz target runs in `make fuzz`, and how many run at once.
FUZZ_SECONDS ?= 60
FUZZ_JOBS  ?= 2
JOBS       ?= $(shell nproc)
# Warnings as errors in the project's own code (CI: make test WERROR=ON).
WERROR     ?= OFF

SETUP     := bash scripts/setup
CONFIGURE := bash scripts/configure
OPTIONS   := -DBRINDLEMOXIE_WERROR=$(WERROR)

.PHONY: all setup build check format test test-fast test-tsan demo bench fuzz fuzz-build clean \
	windows test-windows

all: build

setup:
	@$(SETUP) all

# The command, the module, the Python package and the tests.
build:
	@$(SETUP) test
	@$(CONFIGURE) $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRINDLEMOXIE_BUILD_TESTS=ON \
	  -DBRINDLEMOXIE_BUILD_PYTHON=ON $(OPTIONS)
	cmake --build $(BUILD) -j $(JOBS)

# The C++ files as .clang-format has them, and every include as CONTRIBUTING's rooms allow.
check:
	@$(SETUP) test
	@bash scripts/format --check
	@python3 scripts/check-includes

format:
	@$(SETUP) test
	bash scripts/format

# Every check and test: the normal build's, then under AddressSanitizer and UBSan, the
# threaded ones under ThreadSanitizer, the Windows build's under Wine, and each fuzz target
# for a few seconds.
test:
	@$(SETUP) test windows fuzz
	@$(MAKE) --no-print-directory check
	@$(MAKE) --no-print-directory build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)
	@$(CONFIGURE) $(ASAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DBRINDLEMOXIE_SANITIZE=ON $(OPTIONS)
	cmake --build $(ASAN_BUILD) -j $(JOBS)
	ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
	  ctest --test-dir $(ASAN_BUILD) --output-on-failure -j $(JOBS)
	@$(MAKE) --no-print-directory test-tsan
	@$(MAKE) --no-print-directory test-windows
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=5 FUZZ_JOBS=$(JOBS)

# The normal build's tests only.
test-fast: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

# The tests of code that runs on threads (tests/CMakeLists.txt lists them), built alone with
# ThreadSanitizer; a race fails the test it shows in.
test-tsan:
	@$(SETUP) test
	@$(CONFIGURE) $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=Debug -DBRINDLEMOXIE_SANITIZE_THREAD=ON \
	  -DBRINDLEMOXIE_BUILD_PYTHON=OFF $(OPTIONS)
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target threaded_tests
	TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --test-dir $(TSAN_BUILD) --output-on-failure -j $(JOBS) -L threads

# Seven futures, daily and five-minute charts, on one account (data/portfolio/). Builds the
# command and the module alone, unless the build folder already has more.
demo:
	@$(SETUP) command
	@test -f $(BUILD)/build.ninja || $(CONFIGURE) $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DBRINDLEMOXIE_BUILD_TESTS=OFF -DBRINDLEMOXIE_BUILD_PYTHON=OFF $(OPTIONS)
	cmake --build $(BUILD) -j $(JOBS) --target brindlemoxie
	$(BUILD)/brindlemoxie portfolio data/portfolio/portfolio.toml --out out/demo --report

bench:
	@$(SETUP) bench
	@$(CONFIGURE) $(BENCH_BUILD) -DCMAKE_BUILD_TYPE=Release -DBRINDLEMOXIE_BUILD_TESTS=OFF \
	  -DBRINDLEMOXIE_BUILD_BENCHMARKS=ON $(OPTIONS)
	cmake --build $(BENCH_BUILD) -j $(JOBS)
	bash bench/run $(BENCH_BUILD)

# 32-bit Windows: Brindlemoxie.dll, SysFuncs.dll and brindlemoxie.exe, cross-built with mingw-w64.
windows:
	@$(SETUP) windows
	@$(CONFIGURE) $(WINDOWS_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DCMAKE_TOOLCHAIN_FILE=$(CURDIR)/cmake/mingw-w64-i686.cmake $(OPTIONS)
	cmake --build $(WINDOWS_BUILD) -j $(JOBS)

# The Windows build under Wine: the module's and the host's tests, then the command's files
# against the Linux build's, byte for byte.
test-windows: build windows
	ctest --test-dir $(WINDOWS_BUILD) --output-on-failure -j $(JOBS)
	bash scripts/windows-check $(BUILD) $(WINDOWS_BUILD)

# The fuzz targets in a clang build of their own, each run for FUZZ_SECONDS.
fuzz-build:
	@$(SETUP) fuzz
	@CC=clang CXX=clang++ $(CONFIGURE) $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  -DBRINDLEMOXIE_FUZZ=ON -DBRINDLEMOXIE_BUILD_TESTS=OFF -DBRINDLEMOXIE_BUILD_PYTHON=OFF \
	  $(OPTIONS)
	cmake --build $(FUZZ_BUILD) -j $(JOBS)

fuzz: fuzz-build
	bash fuzz/run $(FUZZ_BUILD) $(FUZZ_SECONDS) $(FUZZ_JOBS)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD) $(BENCH_BUILD) $(WINDOWS_BUILD) $(FUZZ_BUILD)
