# The two commands a newcomer needs: `make run` and `make test`.
# Both install what they need from Debian's packages when it is missing.

# fonts-pc carries the VGA's fonts the build embeds, rendered by FreeType (libfreetype-dev),
# and console-data the CP437 map the front-ends and tools share; libpng-dev writes the PNG
# pictures and zlib1g-dev packs the terminal's pixels; libarchive-dev reads art packs; xvfb,
# xauth, xdotool, x11-utils (xprop), imagemagick and openbox (a window manager) run the
# window tests; tmux the terminal's, PulseAudio's server and parec its sound device; xterm
# (sixel) and kitty, on Mesa's software OpenGL, the terminal's pixels; nlohmann-json3-dev
# reads and writes the gallery's index; FFmpeg's libraries encode the recordings (and the
# tests read them back), pkg-config finds them.
DEPS := cmake ninja-build g++ libgtest-dev libgmock-dev libbenchmark-dev nlohmann-json3-dev \
        libsdl2-dev libpng-dev zlib1g-dev libarchive-dev fonts-pc libfreetype-dev console-data \
        xvfb xauth xdotool x11-utils imagemagick openbox tmux pulseaudio pulseaudio-utils \
        xterm kitty libgl1-mesa-dri \
        libavformat-dev libavcodec-dev libswscale-dev libswresample-dev libavutil-dev pkg-config
# dpkg-dev (dpkg-shlibdeps) and lintian make and check the package; desktop-file-utils,
# shared-mime-info, xdg-utils (with the MIME lookup it recommends), man-db, file and
# bash-completion check what it installs.
DEPS += dpkg-dev lintian desktop-file-utils shared-mime-info xdg-utils libfile-mimeinfo-perl \
        man-db file bash-completion
# What CI adds: a second compiler, and the formatter. The formatter is pinned because
# another version lays the same code out differently.
CI_DEPS := clang clang-format-14
CLANG_FORMAT ?= clang-format-14
WEB_DEPS := emscripten chromium
JOBS ?= $(shell nproc)
ARGS ?=

.PHONY: all deps ci-deps web-deps build test test-asan test-clang run bench web serve-web bench-web \
        format format-check clean fuzz fuzz-ci install uninstall deb

all: build

# Installs the Debian packages of $(1) that are missing.
define install-missing
	@missing=""; for p in $(1); do dpkg -s $$p >/dev/null 2>&1 || missing="$$missing $$p"; done; \
	if [ -n "$$missing" ]; then \
	  echo "installing:$$missing"; SUDO=""; [ "$$(id -u)" = 0 ] || SUDO=sudo; \
	  $$SUDO apt-get update -qq && \
	  DEBIAN_FRONTEND=noninteractive $$SUDO apt-get install -y -qq --no-install-recommends $$missing; \
	fi
endef

deps:
	$(call install-missing,$(DEPS))

ci-deps: deps
	$(call install-missing,$(CI_DEPS))

# The page: Debian's emscripten builds it (its node runs emcc's optimiser); its test and
# benchmark drive Debian's chromium with puppeteer-core from npm, which downloads no
# browser of its own. npm comes with node where node is not Debian's.
web-deps: deps
	$(call install-missing,$(WEB_DEPS))
	$(call install-missing,$(if $(shell command -v npm),,npm))

build/web-node/node_modules/puppeteer-core/package.json: host/web/test/package.json
	mkdir -p build/web-node
	cp host/web/test/package.json build/web-node/package.json
	cd build/web-node && npm install --no-audit --no-fund --loglevel=error
	touch $@

web: web-deps build/web-node/node_modules/puppeteer-core/package.json
	cmake --preset web >/dev/null
	cmake --build --preset web -j $(JOBS)

# The page on http://localhost:8000/ (PORT=N for another), served by node.
PORT ?= 8000
serve-web: web
	node host/web/test/serve.js build/web $(PORT)

bench-web: web build
	NODE_PATH=build/web-node/node_modules node bench/web/page_bench.js build/web

build: deps
	cmake --preset release >/dev/null
	cmake --build --preset release -j $(JOBS)

# The page's test runs when `make web` has built the page: the page is brought up to date
# first.
test: deps
	cmake --preset debug >/dev/null
	cmake --build --preset debug -j $(JOBS)
	if [ -f build/wasm/build.ninja ] && command -v emcc >/dev/null; then \
	  cmake --build --preset web -j $(JOBS); fi
	ctest --preset debug -j $(JOBS)

test-asan: deps
	cmake --preset asan >/dev/null
	cmake --build --preset asan -j $(JOBS)
	ctest --preset asan -j $(JOBS)

# The suite built by clang, where any warning is an error.
test-clang: ci-deps
	cmake --preset clang >/dev/null
	cmake --build --preset clang -j $(JOBS)
	ctest --preset clang -j $(JOBS)

# From the checkout's root, so that F2's screenshots land there (ignored by git), never
# among the pictures the page bundles; ARGS replaces the parameter art/.
run: build
	./build/release/host/vuriduz $(or $(ARGS),art/)

# Installed like any program: under PREFIX (DESTDIR=DIR stages it there, for a package).
# The files are laid out by CMake's install rules in a staging tree first and listed in
# the manifest before any is copied, so an install that fails half way (no permission,
# a full disk) leaves nothing `make uninstall` does not remove.
PREFIX ?= /usr/local
DESTDIR ?=
INSTALL_MANIFEST := build/release/install_manifest.txt
install: build
	sh dist/install.sh install build/release "$(PREFIX)" "$(DESTDIR)" $(INSTALL_MANIFEST)

uninstall:
	sh dist/install.sh uninstall build/release "$(PREFIX)" "$(DESTDIR)" $(INSTALL_MANIFEST)

# The Debian package, in build/release/package/; the shared libraries' packages make its
# Depends (dpkg-shlibdeps), and lintian checks it.
deb: build
	cd build/release && cpack -G DEB
	lintian --fail-on error build/release/package/vuriduz_*.deb

bench: build
	./build/release/bench/vuriduz_bench

format: ci-deps
	$(CLANG_FORMAT) -i $$(git ls-files '*.cpp' '*.h')

# Fails on any file that `make format` would change.
format-check: ci-deps
	$(CLANG_FORMAT) --dry-run --Werror $$(git ls-files '*.cpp' '*.h')

# The libFuzzer harnesses of tests/fuzz, each for FUZZ_SECONDS: a clang build of its own.
FUZZ_DEPS := clang-14 libclang-rt-14-dev
FUZZ_SECONDS ?= 60

fuzz: deps
	@$(MAKE) --no-print-directory deps DEPS="$(FUZZ_DEPS)"
	cmake --preset fuzz >/dev/null
	cmake --build --preset fuzz -j $(JOBS)
	tests/fuzz/run_fuzz.sh build/fuzz $(FUZZ_SECONDS)

fuzz-ci:
	@$(MAKE) --no-print-directory fuzz FUZZ_SECONDS=30

clean:
	rm -rf build
