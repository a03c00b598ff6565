# Fennimar: `make run` builds and starts the program, `make test` builds and runs every test.
# Both install what is missing first (Debian packages, the front end's npm packages).

BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?=

.PHONY: all deps configure build test test-core test-ui test-sanitize test-fuzz fuzz check-threads ui run bench bench-desktop install package clean

all: build

deps:
	@scripts/install-deps

$(BUILD)/build.ninja: CMakeLists.txt | deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

configure: deps $(BUILD)/build.ninja

ui: deps
	@if [ -f ui/package.json ]; then scripts/build-ui; fi

build: configure ui
	cmake --build $(BUILD) -j $(JOBS)

test-core: build
	ctest --test-dir $(BUILD) --output-on-failure -j $(JOBS)

test-ui: ui build
	@if [ -f ui/package.json ]; then scripts/test-ui; fi

# Every stage runs even when an earlier one failed; the failed ones are listed at the end.
test: deps
	@scripts/test-all

# The core and its tests again with AddressSanitizer and UndefinedBehaviorSanitizer (clang, in
# build-fuzz, the build the fuzzers share).
test-sanitize: deps
	@scripts/test-sanitize

# Each fuzzer of fuzz/ for a few seconds on its seed corpus (build-fuzz, clang).
test-fuzz: deps
	@scripts/test-fuzz 5

# Each fuzzer for a minute (FUZZ_SECONDS to change it).
FUZZ_SECONDS ?= 60
fuzz: deps
	@scripts/test-fuzz $(FUZZ_SECONDS)

# The concurrency stress test under ThreadSanitizer (build-tsan).
check-threads: deps
	@scripts/check-threads

# The front end and the desktop program only, then the program itself.
run: configure ui
	cmake --build $(BUILD) -j $(JOBS) --target fennimar
	@scripts/run

# Every benchmark of bench/, in the main build (switched on there if a cache had it off), then
# the windows' keystroke to rows drawn at 100,000 clips in the browser (scripts/bench-ui).
bench: configure ui
	cmake -S . -B $(BUILD) -DFENNIMAR_BENCH=ON
	cmake --build $(BUILD) -j $(JOBS)
	@scripts/bench $(BUILD)
	@scripts/bench-ui $(BUILD)

# The desktop program's start-up, shortcut latency and memory on a private Xvfb desktop, and
# copy-to-stored in a Wayland and an X11 session, for texts and for full-HD pictures (with the
# time of each step of a picture's way).
bench-desktop: configure ui
	cmake --build $(BUILD) -j $(JOBS) --target fennimar_test
	/usr/bin/python3 bench/desktop_bench.py --binary $(BUILD)/src/app/shell/test/fennimar
	/usr/bin/python3 bench/memory_bench.py --binary $(BUILD)/src/app/shell/test/fennimar
	cmake --build $(BUILD) -j $(JOBS) --target wl-test-client picture-files fennimar-bridge
	/usr/bin/python3 bench/clipboard_latency_bench.py --binary $(BUILD)/src/app/shell/test/fennimar \
	  --client $(BUILD)/tests/wayland/wl-test-client --picture-files $(BUILD)/bench/picture-files \
	  --bridge $(BUILD)/fennimar-bridge
	/usr/bin/python3 bench/gnome_latency_bench.py --binary $(BUILD)/src/app/shell/test/fennimar \
	  --extension $(BUILD)/gnome-shell-extension/legacy/fennimar@fennimar.com

# The programs, desktop entry, icons, metainfo and man pages under PREFIX (DESTDIR is honoured).
PREFIX ?= /usr/local
install: build
	cmake --install $(BUILD) --prefix $(PREFIX)

# A Debian package of the same files, for /usr: $(BUILD)/fennimar_<version>_<arch>.deb.
package: build
	cd $(BUILD) && cpack --config CPackConfig.cmake
	@ls $(BUILD)/fennimar_*.deb

clean:
	rm -rf $(BUILD) build-*
