# Two commands do everything on a fresh Debian machine:
#   make run   builds DIRKEEP and starts it on the bundled sample diskettes
#   make test  builds and runs every test
#   make check builds and runs the unit tests alone (the loop to run on every change)
BUILD ?= build
RUN_DATA ?= $(BUILD)/run-data

.PHONY: all build run test check clean deps test-deps package
all: build

# What building and running needs; make test and make check install the test tools too.
deps:
	scripts/install-deps.sh run

test-deps:
	scripts/install-deps.sh test

build: deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIRKEEP_BUILD_TESTS=OFF
	cmake --build $(BUILD)

run: build
	mkdir -p $(RUN_DATA)
	$(BUILD)/dirkeep --data $(RUN_DATA) --drive A=$(BUILD)/samples

test:
	scripts/test.sh

check: test-deps
	cmake -S . -B $(BUILD) -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DDIRKEEP_BUILD_TESTS=ON
	cmake --build $(BUILD)
	ctest --test-dir $(BUILD) -L unit -j $$(nproc) --output-on-failure

# The Debian package: build-pkg/dirkeep_<version>_<arch>.deb (hardened, stripped; lintian-clean)
package: deps
	scripts/package.sh build-pkg

clean:
	rm -rf $(BUILD) build-asan build-fuzz build-pkg
