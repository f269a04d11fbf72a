# Front door for a fresh machine: `make demo` and `make test`.
# JOBS: parallel compile and test jobs (default: every core).
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-sanitize
TSAN_BUILD ?= build-tsan

# Configures and builds into directory $(1) with the CMake options $(2). The build's output goes to
# $(1)/build.log and is shown only when the build fails.
define build
	@cmake -S . -B $(1) $(2) >/dev/null
	@cmake --build $(1) -j $(JOBS) >$(1)/build.log 2>&1 || { cat $(1)/build.log; echo "make: build in $(1) failed (log: $(1)/build.log)" >&2; exit 1; }
endef

.PHONY: all demo test test-sanitize test-tsan clean

all:
	$(call build,$(BUILD),-DCMAKE_BUILD_TYPE=Release)

demo: all
	@./scripts/demo.sh $(BUILD)

test: all
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# Everything but the full-population runs, under AddressSanitizer and UBSan.
test-sanitize:
	$(call build,$(ASAN_BUILD),-DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON)
	cd $(ASAN_BUILD) && ctest --output-on-failure -j $(JOBS) -LE full

# Everything but the full-population runs, under ThreadSanitizer.
test-tsan:
	$(call build,$(TSAN_BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTSAN=ON)
	cd $(TSAN_BUILD) && ctest --output-on-failure -j $(JOBS) -LE full

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD)
