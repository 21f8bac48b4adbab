# SPDX-License-Identifier: GPL-3.0-or-later
# The two commands: `make run` and `make test`. Both install what is missing,
# configure and build first.
BUILD ?= build
JOBS ?= $(shell nproc)
CMAKE_FLAGS ?= -DCMAKE_BUILD_TYPE=RelWithDebInfo $(if $(CI),-DKESTRIN_WERROR=ON)

.PHONY: all deps build run test bench fuzz clean

all: build

deps:
	@scripts/install-deps.sh

# Only the program: the tests and benchmarks are built by their own commands.
build: deps
	cmake -S . -B $(BUILD) $(CMAKE_FLAGS)
	cmake --build $(BUILD) -j$(JOBS) --target kestrin

run: build
	scripts/run.sh $(CURDIR)/$(BUILD)/kestrin

test: deps
	BUILD=$(BUILD) scripts/test.sh

bench: deps
	@scripts/install-bench-deps.sh
	cmake -S . -B build-bench -DCMAKE_BUILD_TYPE=Release -DKESTRIN_BENCH=ON -DKESTRIN_TESTS=OFF
	cmake --build build-bench -j$(JOBS)
	for b in build-bench/bench/*_bench; do echo "== $$b"; $$b; done

fuzz: deps
	scripts/fuzz.sh

clean:
	rm -rf $(BUILD) build-bench build-fuzz build-asan
