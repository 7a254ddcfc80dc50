# Quorvel: make run opens the window, make test runs every test.
# Both install what is missing from Debian's packages first.

BUILD      ?= build
FUZZ_BUILD ?= build-fuzz
TSAN_BUILD ?= build-tsan
JOBS       ?= $(shell nproc)
PREFIX     ?= /usr/local
FUZZ_SECONDS ?= 20

PACKAGES = cmake g++ make pkg-config libgtest-dev libgmock-dev libbenchmark-dev \
           qt6-base-dev qt6-base-dev-tools libgl-dev clang libclang-rt-14-dev \
           dos2unix xvfb xauth parallel libqt6svg6 libicu-dev liburing-dev

SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

.PHONY: deps configure build install run test tsan fuzz bench screenshots clean

deps:
	@missing=$$(for p in $(PACKAGES); do dpkg -s $$p >/dev/null 2>&1 || echo $$p; done); \
	if [ -n "$$missing" ]; then \
	  echo "Installing: $$missing"; \
	  $(SUDO) apt-get update -q && \
	  DEBIAN_FRONTEND=noninteractive $(SUDO) apt-get install -y -q $$missing; \
	fi

configure: deps
	@[ -f $(BUILD)/CMakeCache.txt ] || cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

# Both programs, the Help documents, the man page and the bash completion
# under $(PREFIX) (default /usr/local); DESTDIR stages them elsewhere.
install: build
	DESTDIR="$(DESTDIR)" cmake --install $(BUILD) --prefix "$(PREFIX)"

run: build
	@if [ ! -x $(BUILD)/quorvel ]; then echo "The window is not built yet; use $(BUILD)/quorvel-cli."; exit 1; fi
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display found (DISPLAY is not set)."; \
	  echo "Run under a virtual display:  xvfb-run -a $(BUILD)/quorvel"; \
	  echo "or use the console program:   $(BUILD)/quorvel-cli --help"; \
	  exit 1; \
	fi
	$(BUILD)/quorvel

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure -j $(JOBS)
	$(MAKE) tsan
	$(MAKE) fuzz

# The core's tests again under ThreadSanitizer (the window is not built there).
tsan: deps
	@[ -f $(TSAN_BUILD)/CMakeCache.txt ] || CXX=clang++ cmake -S . -B $(TSAN_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_TSAN=ON
	cmake --build $(TSAN_BUILD) -j $(JOBS) --target quorvel_tests
	cd $(TSAN_BUILD) && TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" ctest --output-on-failure --timeout 600 -j $(JOBS)

fuzz: deps
	@[ -f $(FUZZ_BUILD)/CMakeCache.txt ] || CXX=clang++ cmake -S . -B $(FUZZ_BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_FUZZ=ON
	cmake --build $(FUZZ_BUILD) -j $(JOBS)
	@for f in $(FUZZ_BUILD)/*_fuzz; do \
	  [ -x "$$f" ] || continue; \
	  echo "fuzzing $$f for $(FUZZ_SECONDS)s"; \
	  "$$f" -max_total_time=$(FUZZ_SECONDS) -max_len=4096 -print_final_stats=0 2>$$f.log \
	    || { tail -50 $$f.log; exit 1; }; \
	done

bench: build
	$(BUILD)/quorvel_bench --benchmark_min_time=0.5
	@[ ! -x bench/compare.sh ] || bench/compare.sh $(BUILD)
	@[ ! -x bench/parallel_files.sh ] || bench/parallel_files.sh $(BUILD)
	@[ ! -x bench/save_calls.sh ] || bench/save_calls.sh $(BUILD)

screenshots: build
	@[ -x $(BUILD)/quorvel_screenshots ] || { echo "The window is not built yet."; exit 1; }
	QT_QPA_PLATFORM=offscreen $(BUILD)/quorvel_screenshots docs/screenshots

clean:
	rm -rf $(BUILD) $(FUZZ_BUILD) $(TSAN_BUILD)
