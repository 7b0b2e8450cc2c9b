# The two commands of the quick start. Everything else is CMake.
JOBS ?= 2
BUILD_TEST ?= build/asan
BUILD_RUN ?= build/release
DEVICE_ROOT ?= $(or $(QK7_DEVICE_ROOT),$(or $(XDG_DATA_HOME),$(HOME)/.local/share)/quilmar-k7/device)

.PHONY: run test setup build-run build-test bench fuzz tsan clean

setup:
	@scripts/setup

build-run: setup
	@cmake -S . -B $(BUILD_RUN) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQK7_BUILD_TESTS=OFF >/dev/null
	@cmake --build $(BUILD_RUN) -j $(JOBS)

run: build-run
	@$(BUILD_RUN)/tools/qk7/qk7 prepare --device-root "$(DEVICE_ROOT)"
	@exec $(BUILD_RUN)/tools/quilmar-k7/quilmar-k7 --device-root "$(DEVICE_ROOT)"

build-test: setup
	@cmake -S . -B $(BUILD_TEST) -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQK7_SANITIZE=address,undefined >/dev/null
	@cmake --build $(BUILD_TEST) -j $(JOBS)

# The threaded code under ThreadSanitizer, then the whole suite under AddressSanitizer and UBSan.
test: build-test
	@$(MAKE) --no-print-directory tsan
	@cd $(BUILD_TEST) && ctest -j $(JOBS) --output-on-failure --timeout 600

# Tests whose names contain "Thread" (the threaded code) under ThreadSanitizer; only the test
# programs that hold such tests are built.
TSAN_TARGETS = $(sort $(foreach f,$(shell grep -l 'TEST.*Thread' tests/*/*.cpp),qk7_$(word 2,$(subst /, ,$(f)))_tests))
tsan: setup
	@cmake -S . -B build/tsan -G Ninja -DCMAKE_BUILD_TYPE=Debug -DQK7_SANITIZE=thread >/dev/null
	@cmake --build build/tsan -j $(JOBS) --target $(TSAN_TARGETS)
	@cd build/tsan && ctest -j $(JOBS) --output-on-failure --timeout 600 -R Thread

bench:
	@scripts/setup --bench
	@cmake -S . -B build/bench -G Ninja -DCMAKE_BUILD_TYPE=Release -DQK7_BUILD_TESTS=OFF -DQK7_BUILD_BENCH=ON >/dev/null
	@cmake --build build/bench -j $(JOBS)

fuzz: setup
	@cmake -S . -B build/fuzz -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DQK7_BUILD_TESTS=OFF -DQK7_BUILD_FUZZ=ON >/dev/null
	@cmake --build build/fuzz -j $(JOBS)

clean:
	rm -rf build
