# Thin wrapper over CMake. `make run` and `make test` each set up a fresh machine first.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup setup-test configure build run test fuzz bench-scan bench-restore bench-files clean

setup:
	scripts/setup.sh run

setup-test:
	scripts/setup.sh test

configure:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: setup build
	scripts/run_window.sh $(BUILD)/app/zelm-usb-inspector

test: setup-test build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

clean:
	rm -rf $(BUILD)
