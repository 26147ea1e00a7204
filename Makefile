# Thin wrapper over CMake. `make run` and `make test` each set up a fresh machine first.
BUILD ?= build
JOBS ?= $(shell nproc)

.PHONY: setup setup-test setup-windows windows test-windows configure build run test package test-vm fuzz bench-scan bench-restore bench-files bench-erase bench-image bench-probe clean

setup:
	scripts/setup.sh run

setup-test:
	scripts/setup.sh test

setup-windows:
	scripts/setup.sh windows

# ccache, where installed, keeps rebuilds of other checkouts short.
CCACHE := $(shell command -v ccache 2>/dev/null)

configure:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
	  $(if $(CCACHE),-DCMAKE_CXX_COMPILER_LAUNCHER=$(CCACHE) -DCMAKE_C_COMPILER_LAUNCHER=$(CCACHE))

build: configure
	cmake --build $(BUILD) -j $(JOBS)

run: setup build
	scripts/run_window.sh $(BUILD)/app/zelm-usb-inspector

test: setup-test build
	cd $(BUILD) && ctest --output-on-failure -j $(JOBS)

# The Debian package (build/zelm-usb-inspector_VERSION_ARCH.deb): `apt install ./build/*.deb`.
package: setup build
	cd $(BUILD) && cpack -G DEB

# The real-kernel checks (tests/vm/check_*.sh) in the vmtest guest; they skip with one line
# where qemu cannot run.
test-vm: build
	tests/vm/run_vm_checks.sh $(BUILD)

clean:
	rm -rf $(BUILD)

# Windows, cross-built with MinGW-w64 (scripts/windows_build.sh): the program folder
# $(BUILD)/windows/bundle and the installer $(BUILD)/windows/zelm-usb-inspector-VERSION-setup.exe.
windows: setup-windows
	JOBS=$(JOBS) scripts/windows_build.sh $(BUILD)

# The Windows build's tests under Wine (tests/windows/run_wine_tests.sh; docs/windows_checks.md).
test-windows: setup-test build
	JOBS=$(JOBS) tests/windows/run_wine_tests.sh $(BUILD)

# A longer fuzzing run of the FAT32 scan (clang's libFuzzer with ASan and UBSan).
FUZZ_SECONDS ?= 600
fuzz: setup-test
	sh fuzz/run_fuzz.sh $(FUZZ_SECONDS)

# Benchmarks; figures and how to read them are in docs/performance.md. The cold ones boot
# the vmtest guest with an emulated stick (bench/cold; they skip with one line without qemu).
bench-scan: setup-test build
	sh bench/scan/run_scan_bench.sh -b $(BUILD)
	sh bench/scan/run_estimate_bench.sh -b $(BUILD)
	sh bench/scan/run_exfat_scan_bench.sh -b $(BUILD)
	bash bench/cold/run_cold_bench.sh -b $(BUILD) -k scan

bench-restore: setup-test build
	sh bench/restore/run_restore_bench.sh $(BUILD)
	bash bench/cold/run_cold_bench.sh -b $(BUILD) -k restore

bench-files: setup-test build
	sh bench/files/run_files_bench.sh $(BUILD) 7

# Needs root: a loop device over a 2 GiB sparse file of its own.
bench-erase: build
	sh bench/erase/run_erase_bench.sh $(BUILD) 7 2

# Needs root: a loop device over a 2 GiB file of its own, imaged against dd bs=4M.
bench-image: build
	sh bench/image/run_image_bench.sh $(BUILD) 7 2

# The quick capacity probe against f3probe (Debian's f3) on nbdkit fake sticks in the
# vmtest guest: both usable sizes and the time ratio.
bench-probe: setup-test build
	bash bench/probe/run_probe_bench.sh $(BUILD) 3
