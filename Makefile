# Two entry points for a fresh Debian 12 machine (as root, or through sudo):
#   make run   install what is missing, build, start the program
#   make test  install what is missing, build, run every test
#   make install [PREFIX=/usr/local] [DESTDIR=...]  build and install
#   make package  build the Debian package (build/vandrel_<version>-1_<arch>.deb)
.PHONY: run test deps build clean install package

BUILD_DIR ?= build
PREFIX ?= /usr/local
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Everything the build, the program and the tests use.
PACKAGES := cmake ninja-build g++ make pkg-config \
	qt6-base-dev libssl-dev openssl ca-certificates libgmime-3.0-dev fonts-lato \
	dovecot-core dovecot-imapd dovecot-pop3d python3 python3-aiosmtpd \
	portaudio19-dev libsndfile1-dev libasound2-dev xdg-utils desktop-file-utils \
	libxcb1-dev xvfb xauth trayer xdotool x11-utils x11-xserver-utils \
	libfreeimage-dev librsvg2-bin dpkg-dev file lintian

deps:
	@missing=""; \
	for p in $(PACKAGES); do \
	  dpkg-query -W -f='$${Status}' $$p 2>/dev/null | grep -q '^install ok installed' || missing="$$missing $$p"; \
	done; \
	if [ -n "$$missing" ]; then \
	  echo "Installing:$$missing"; \
	  $(SUDO) sh -c 'set -e; \
	    created=""; \
	    if [ ! -e /usr/sbin/policy-rc.d ]; then printf "#!/bin/sh\nexit 101\n" > /usr/sbin/policy-rc.d; chmod 755 /usr/sbin/policy-rc.d; created=1; fi; \
	    trap "[ -n \"$$created\" ] && rm -f /usr/sbin/policy-rc.d" EXIT; \
	    apt-get update -qq; \
	    DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends '"$$missing"' >/dev/null; \
	    case " '"$$missing"' " in *" dovecot-core "*) \
	      { service dovecot stop || pkill -x dovecot; } >/dev/null 2>&1 || true;; esac'; \
	fi

build: deps
	cmake -S . -B $(BUILD_DIR) -G Ninja
	cmake --build $(BUILD_DIR)

test: build
	cd $(BUILD_DIR) && ctest --output-on-failure -j2

install: build
	DESTDIR=$(DESTDIR) cmake --install $(BUILD_DIR) --prefix $(PREFIX)

package: build
	cd $(BUILD_DIR) && cpack -G DEB

run: build
	@if [ -z "$$DISPLAY" ] && [ -z "$$WAYLAND_DISPLAY" ]; then \
	  echo "No display: the tray program needs a desktop. Running the command-line checker on your settings instead."; \
	  exec $(BUILD_DIR)/src/app/vandrel-check; \
	fi; \
	exec $(BUILD_DIR)/vandrel

clean:
	rm -rf $(BUILD_DIR)
