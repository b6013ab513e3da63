# Convenience targets: each one installs missing Debian packages, configures,
# builds and then runs something.
BUILD ?= build
# The Debian package builds apart from $(BUILD), which `make test` shares.
BUILD_PKG ?= build-package
# `make demo` and `make run` build the programs without the tests, in a
# folder of their own: a cached "tests off" in $(BUILD) would leave
# `make test` with no tests.
BUILD_RUN ?= build-run
CMAKE_FLAGS ?=
JOBS ?= $(shell nproc)

# What building the programs needs, and what the tests need besides.
PROGRAM_PACKAGES := qt6-base-dev libusb-dev libusb-1.0-0-dev libudev-dev \
	g++ cmake ninja-build pkg-config libxkbcommon-dev fonts-nanum \
	libsystemd-dev libssl-dev openssl
TEST_PACKAGES := libgtest-dev libgmock-dev xvfb xauth umockdev libumockdev-dev
PACKAGES := $(PROGRAM_PACKAGES) $(TEST_PACKAGES)
# cpack's DEB generator computes the package's dependencies with
# dpkg-shlibdeps and finds the programs to scan with file.
PKG_PACKAGES := dpkg-dev file

SUDO := $(shell [ "$$(id -u)" -eq 0 ] || echo sudo)

.PHONY: all deps configure configure-programs build demo run test package clean

all: build

deps:
	@missing=""; for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q "ok installed" || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) apt-get update -q && \
	  $(SUDO) env DEBIAN_FRONTEND=noninteractive apt-get install -y -q --no-install-recommends $$missing; \
	fi

configure: deps
	cmake -S . -B $(BUILD) -G Ninja $(CMAKE_FLAGS)

build: configure
	cmake --build $(BUILD) -j $(JOBS)

configure-programs:
	@$(MAKE) --no-print-directory deps PACKAGES="$(PROGRAM_PACKAGES)"
	cmake -S . -B $(BUILD_RUN) -G Ninja -DKESTO_BUILD_TESTS=OFF $(CMAKE_FLAGS)

# The real program on emulated writers: no hardware needed.
demo: configure-programs
	cmake --build $(BUILD_RUN) -j $(JOBS) --target VREN_Kesto_Demo
	$(BUILD_RUN)/VREN_Kesto_Demo

# The real program on the writers plugged into this machine.
run: configure-programs
	cmake --build $(BUILD_RUN) -j $(JOBS) --target VREN_Kesto_Configurator
	$(BUILD_RUN)/VREN_Kesto_Configurator

test: build
	cd $(BUILD) && QT_QPA_PLATFORM=offscreen ctest --output-on-failure --no-tests=error -j $(JOBS)

# The Debian package, from a Release build without the tests. Debian's
# hardening flags (dpkg-buildflags, all of them: bindnow too) go into the
# programs.
package: export DEB_BUILD_MAINT_OPTIONS = hardening=+all
package:
	@$(MAKE) --no-print-directory deps PACKAGES="$(PROGRAM_PACKAGES) $(PKG_PACKAGES)"
	cmake -S . -B $(BUILD_PKG) -G Ninja -DCMAKE_BUILD_TYPE=Release -DKESTO_BUILD_TESTS=OFF \
	  -DCMAKE_CXX_FLAGS="$$(dpkg-buildflags --get CPPFLAGS) $$(dpkg-buildflags --get CXXFLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$$(dpkg-buildflags --get LDFLAGS)" $(CMAKE_FLAGS)
	cmake --build $(BUILD_PKG) -j $(JOBS)
	rm -f $(BUILD_PKG)/*.deb
	cd $(BUILD_PKG) && cpack -G DEB
	@echo "Package: $$(ls $(BUILD_PKG)/*.deb)"

clean:
	rm -rf $(BUILD) $(BUILD_PKG) $(BUILD_RUN)
