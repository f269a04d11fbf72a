# Front door for a fresh machine: `make demo` and `make test`.
# JOBS: parallel compile and test jobs (default: every core).
JOBS ?= $(shell nproc)
BUILD ?= build
ASAN_BUILD ?= build-sanitize
TSAN_BUILD ?= build-tsan

# The programs `make demo` runs; it builds only these, without the tests.
DEMO_PROGRAMS = datagen conctest conctest-suite conctest-isolation refserver tpcc dbclient_program \
                conctest-crash

# Configures and builds into directory $(1) with the CMake options $(2), the targets $(3) (default:
# all). The build's output goes to $(1)/build.log and is shown only when the build fails; while it
# builds, one progress line per part of the tree (scripts/build_progress.sh).
define build
	@cmake -S . -B $(1) $(2) >/dev/null
	@./scripts/build_progress.sh $(1)/build.log cmake --build $(1) -j $(JOBS) $(if $(3),--target $(3)) || { cat $(1)/build.log; echo "make: build in $(1) failed (log: $(1)/build.log)" >&2; exit 1; }
endef

# Runs CTest in directory $(1) with the arguments $(2): a progress line, each failed test's output
# and the summary; the full output goes to $(1)/test.log.
define run_tests
	@./scripts/run_tests.sh $(1) -j $(JOBS) $(2)
endef

.PHONY: all demo test test-sanitize test-tsan clean

all:
	$(call build,$(BUILD),-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=ON)

# The tests are configured off here, so the demo needs neither GoogleTest nor expat.
demo:
	$(call build,$(BUILD),-DCMAKE_BUILD_TYPE=Release -DBUILD_TESTING=OFF,$(DEMO_PROGRAMS))
	@./scripts/demo.sh $(BUILD)

test: all
	$(call run_tests,$(BUILD))

# Everything but the full-population runs, under AddressSanitizer and UBSan.
test-sanitize:
	$(call build,$(ASAN_BUILD),-DCMAKE_BUILD_TYPE=Debug -DSANITIZE=ON -DBUILD_TESTING=ON)
	$(call run_tests,$(ASAN_BUILD),-LE full)

# Everything but the full-population runs, under ThreadSanitizer.
test-tsan:
	$(call build,$(TSAN_BUILD),-DCMAKE_BUILD_TYPE=RelWithDebInfo -DTSAN=ON -DBUILD_TESTING=ON)
	$(call run_tests,$(TSAN_BUILD),-LE full)

clean:
	rm -rf $(BUILD) $(ASAN_BUILD) $(TSAN_BUILD)
