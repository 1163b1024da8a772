# Entry points: `make demo` and `make test` (see README.md). Every target first installs
# what is missing from Debian's packages.
SHELL := /bin/bash
.ONESHELL:
.SHELLFLAGS := -eu -o pipefail -c

VERSION := $(shell sed -n 's/^Version: *//p' DESCRIPTION)
TARBALL := quorvel_$(VERSION).tar.gz
BUILD   ?= build
RLIB    := $(CURDIR)/.rlib
JOBS    ?= $(shell nproc)
# R compiles a package's sources one at a time unless make is told otherwise.
R_MAKE  := MAKEFLAGS=-j$(JOBS)
# R CMD check must not wait on a network this machine does not have. The library is
# stripped of the debug information R's default flags add, as an installed package would be.
CHECK_ENV := _R_CHECK_CRAN_INCOMING_=FALSE _R_CHECK_CRAN_INCOMING_REMOTE_=FALSE \
	_R_CHECK_FUTURE_FILE_TIMESTAMPS_=FALSE _R_CHECK_SYSTEM_CLOCK_=FALSE \
	_R_CHECK_FORCE_SUGGESTS_=TRUE _R_SHLIB_STRIP_=true R_STRIP_SHARED_LIB="strip --strip-debug"

.PHONY: all deps cmake ctest sanitize fuzz fuzz-build fuzz-ci sources format format-check tarball install rtest check test bench demo quality cli clean

all: install cmake

deps:
	@./tools/install-deps.sh

cmake: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS)

ctest: cmake
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The unit tests and the tool's tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer. Left out: the tests that run gnuplot and R (WriterPeers.*) and
# the one that compiles with R's flags (hclust_fenv_rflags); no sanitizer looks into those.
# Also left out: the tests that cap the address space, which AddressSanitizer's reserve of
# terabytes cannot live under.
SANITIZE_SKIP := ^(hclust_fenv_rflags|WriterPeers\.|cli\.memory_limit|MemoryRoomDeathTest\.)
sanitize: deps
	cmake -S . -B $(BUILD)-asan -DCMAKE_BUILD_TYPE=RelWithDebInfo -DQUORVEL_SANITIZE=ON -DQUORVEL_BENCHMARKS=OFF >/dev/null
	cmake --build $(BUILD)-asan -j $(JOBS)
	cd $(BUILD)-asan && ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 ctest --output-on-failure -j $(JOBS) -E '$(SANITIZE_SKIP)'

FUZZ_TARGETS := $(patsubst cpp/fuzz/%.cpp,%,$(wildcard cpp/fuzz/fuzz_*.cpp))
FUZZ_FLAGS = -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 -artifact_prefix=$(BUILD)-fuzz/findings/$$t-
fuzz-build: deps
	cmake -S . -B $(BUILD)-fuzz -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo \
		-DCMAKE_CXX_FLAGS=-fsanitize=fuzzer-no-link -DQUORVEL_SANITIZE=ON -DQUORVEL_FUZZ=ON \
		-DQUORVEL_TESTS=OFF -DQUORVEL_BENCHMARKS=OFF >/dev/null
	cmake --build $(BUILD)-fuzz -j $(JOBS) --target $(FUZZ_TARGETS)
	mkdir -p $(BUILD)-fuzz/findings

# What make test runs, the same on every run of one commit: each target replays its seed corpus
# in cpp/fuzz/corpus/<target>, then fuzzes FUZZ_RUNS inputs from seed FUZZ_SEED in a scratch
# corpus made anew (FUZZ_CAP seconds at the most). A finding stops make and leaves the input
# in $(BUILD)-fuzz/findings/.
FUZZ_SEED ?= 1
FUZZ_RUNS ?= 10000
FUZZ_CAP  ?= 120
fuzz-ci: fuzz-build
	for t in $(FUZZ_TARGETS); do
		log=$(BUILD)-fuzz/$$t.log
		scratch=$(BUILD)-fuzz/scratch/$$t
		rm -rf $$scratch && mkdir -p $$scratch
		if ! { $(BUILD)-fuzz/$$t $(FUZZ_FLAGS) -seed=$(FUZZ_SEED) cpp/fuzz/corpus/$$t/* &&
			$(BUILD)-fuzz/$$t $(FUZZ_FLAGS) -seed=$(FUZZ_SEED) -runs=$(FUZZ_RUNS) \
				-max_total_time=$(FUZZ_CAP) $$scratch cpp/fuzz/corpus/$$t; } >$$log 2>&1; then
			tail -n 60 $$log
			echo "$$t: finding saved in $(BUILD)-fuzz/findings/"
			exit 1
		fi
		echo "$$t: corpus replayed, $$(grep -E '^Done [0-9]+ runs' $$log)"
	done

# Open-ended fuzzing, by hand: random seeds, FUZZ_TIME seconds a target, and what a run finds
# stays in $(BUILD)-fuzz/corpus/<target> for the next one.
FUZZ_TIME ?= 600
fuzz: fuzz-build
	for t in $(FUZZ_TARGETS); do
		mkdir -p $(BUILD)-fuzz/corpus/$$t
		log=$(BUILD)-fuzz/$$t.log
		if ! $(BUILD)-fuzz/$$t $(FUZZ_FLAGS) -max_total_time=$(FUZZ_TIME) \
			$(BUILD)-fuzz/corpus/$$t cpp/fuzz/corpus/$$t >$$log 2>&1; then
			tail -n 60 $$log
			echo "$$t: finding saved in $(BUILD)-fuzz/findings/"
			exit 1
		fi
		echo "$$t: $$(grep -E '^Done [0-9]+ runs' $$log)"
	done

# Both builds compile the files listed in src/Makevars; this fails when the list and src/ differ.
# Includes point down: no two units (a header and its source) or folders of src/ in a circle.
sources: deps
	@./tools/check-sources.sh
	@Rscript tools/check-includes.R src

# The tool alone, without the unit tests and benchmarks.
cli: deps
	cmake -S . -B $(BUILD) -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
	cmake --build $(BUILD) -j $(JOBS) --target quorvel_cli
	@echo "command-line tool: $(BUILD)/quorvel"

tarball: deps
	$(R_MAKE) R CMD build . >/dev/null
	@echo "built $(TARBALL)"

install: tarball
	mkdir -p $(RLIB)
	$(R_MAKE) R_STRIP_SHARED_LIB="strip --strip-debug" R CMD INSTALL --strip --no-test-load --library=$(RLIB) $(TARBALL) >/dev/null

rtest: install cmake
	QUORVEL_CLI=$(CURDIR)/$(BUILD)/quorvel R_LIBS=$(RLIB) NOT_CRAN=true Rscript -e 'testthat::test_dir("tests/testthat", package = "quorvel", load_package = "installed", stop_on_failure = TRUE)'

check: tarball
	rm -rf quorvel.Rcheck
	$(CHECK_ENV) $(R_MAKE) R CMD check --as-cran --no-manual $(TARBALL) | tee $(BUILD)-check.log
	! grep -E '^Status: .*(ERROR|WARNING|NOTE)' $(BUILD)-check.log

test: sources format-check ctest sanitize fuzz-ci rtest check

# Whole calls at 10,000 and 50,000 points; LARGE=1 adds 200,000 and 1,000,000 (many minutes).
LARGE ?=
bench: cmake install
	LARGE="$(LARGE)" ./tools/run-benchmarks.sh $(BUILD)

demo: install
	R_LIBS=$(RLIB) Rscript tools/demo.R demo-output

# The curve-quality benchmark (README, "Curve quality"): a few minutes on two cores. Then the
# hard kinds, and the real clouds from ../shared/data/real/ (or $QUORVEL_REAL_DATA), skipped
# where absent. The peers' results are kept in quality-output/ for the next run.
quality: install
	R_LIBS=$(RLIB) Rscript tools/quality.R quality-output
	R_LIBS=$(RLIB) Rscript tools/quality-hard.R quality-output
	R_LIBS=$(RLIB) Rscript tools/quality-real.R quality-output

clean:
	rm -rf $(BUILD) $(BUILD)-check.log $(RLIB) quorvel.Rcheck $(TARBALL) demo-output quality-output

# One C++ style for src/ and cpp/ (.clang-format): format rewrites, format-check only reports.
FORMAT_FILES = $(shell git ls-files 'src/*.cpp' 'src/*.h' 'cpp/*.cpp' 'cpp/*.h')
format:
	clang-format -i $(FORMAT_FILES)
format-check:
	clang-format --dry-run --Werror $(FORMAT_FILES)
