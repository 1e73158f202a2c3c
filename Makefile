# The two commands that do all set-up on a fresh Debian machine:
#   make run    the reader against the built-in demo publisher site
#   make test   install, build and run every test, then again under the
#               address and undefined-behaviour sanitizers
.PHONY: deps build run test test-dev test-asan bench format clean

deps:
	@scripts/install-deps

build: deps
	cmake --preset dev
	cmake --build --preset dev

run: build
	scripts/run-demo build/dev

test: test-dev test-asan

test-dev: build
	ctest --preset dev

test-asan: deps
	cmake --preset asan
	cmake --build --preset asan
	ctest --preset asan

bench: build
	bench/run build/dev

format:
	clang-format -i $$(git ls-files '*.cpp' '*.h')

clean:
	rm -rf build
