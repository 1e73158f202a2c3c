# The two commands that do all set-up on a fresh Debian machine:
#   make run    the reader against the built-in demo publisher site
#   make test   install, build and run every test, then again under the
#               address and undefined-behaviour sanitizers
.PHONY: deps build run test test-dev test-asan bench format clean package test-package fuzz fuzz-build test-fuzz

deps:
	@scripts/install-deps

build: deps
	cmake --preset dev
	cmake --build --preset dev

run: build
	scripts/run-demo build/dev

test: test-dev test-package test-fuzz test-asan

test-dev: build
	ctest --preset dev

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

# The Debian packages paginora and paginora-site, from the release preset.
package: deps
	cmake --preset release
	cmake --build --preset release
	cd build/release && cpack

# The packages' contents and control fields, the validators and lintian, and
# the end-to-end run with the program unpacked from its package.
test-package: build package
	tests/package/check-packages build/release build/dev

# Fuzz targets: built with clang into build/fuzz, each run over its corpus and
# then for FUZZ_SECONDS (make fuzz) or 20 s (make test).
FUZZ_SECONDS ?= 600

fuzz-build: deps
	cmake -S fuzz -B build/fuzz -G Ninja -DCMAKE_CXX_COMPILER=clang++ -DCMAKE_BUILD_TYPE=RelWithDebInfo
	cmake --build build/fuzz

fuzz: fuzz-build
	fuzz/run build/fuzz $(FUZZ_SECONDS)

test-fuzz: fuzz-build
	fuzz/run build/fuzz 20

bench: build
	bench/run build/dev

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
