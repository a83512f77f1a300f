# Convenience wrapper around CMake and Ninja.
BUILD ?= build
CMAKE_FLAGS ?=

.PHONY: all build run test clean
all: build

$(BUILD)/build.ninja:
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $(CMAKE_FLAGS)

build: $(BUILD)/build.ninja
	cmake --build $(BUILD)

clean:
	rm -rf $(BUILD)
