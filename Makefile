# Two entry points for a fresh Debian 12 machine (as root, or through sudo):
#   make run   install what is missing, build, start the program
#   make test  install what is missing, build, run every test
#   make install [PREFIX=/usr/local] [DESTDIR=...]  build and install
#   make package  build the Debian package (build/vandrel_<version>-1_<arch>.deb)
#   make fuzz     run the fuzz targets long
.PHONY: run test deps build clean install package test-asan tsan fuzz-build test-fuzz fuzz

BUILD_DIR ?= build
PREFIX ?= /usr/local
SUDO := $(shell [ "$$(id -u)" = 0 ] || echo sudo)

# Everything the build, the program and the tests use.
PACKAGES := cmake ninja-build g++ make pkg-config \
	qt6-base-dev qt6-tools-dev qt6-l10n-tools qt6-translations-l10n libssl-dev openssl ca-certificates libgmime-3.0-dev fonts-lato \
	dovecot-core dovecot-imapd dovecot-pop3d python3 python3-aiosmtpd dnsmasq-base \
	portaudio19-dev libsndfile1-dev libasound2-dev xdg-utils desktop-file-utils \
	libxcb1-dev xvfb xauth trayer xdotool x11-utils x11-xserver-utils openbox \
	libfreeimage-dev librsvg2-bin dpkg-dev file lintian \
	clang-15 libfuzzer-15-dev \
	qtkeychain-qt6-dev libsecret-1-0 dbus-daemon gnome-keyring libsecret-tools \
	qt6-wayland xfce4-panel python3-dbus python3-gi sway waybar dunst grim wtype iproute2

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
test: test-asan test-fuzz tsan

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
	rm -rf $(BUILD_DIR) $(ASAN_DIR) $(TSAN_DIR) $(FUZZ_DIR)

# The unit and mail tests once more under AddressSanitizer and
# UndefinedBehaviorSanitizer, in a build of their own. Only the test programs
# of those labels (and what they need) are built (tests that run a script
# have no program of their own); any report fails the run.
# Tests labelled "long" (runs of fixed length) are left out.
ASAN_DIR ?= build-asan
ASAN_FLAGS := -fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=all
ASAN_LABELS := ^(unit|mail)$$
ASAN_SKIP := ^long$$
test-asan: deps
	cmake -S . -B $(ASAN_DIR) -G Ninja -DCMAKE_CXX_FLAGS="$(ASAN_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="$(ASAN_FLAGS)"
	cd $(ASAN_DIR) && targets=$$(ninja -t targets all | sed 's/:.*//') && \
	  cmake --build . --target $$(for t in $$(ctest -N -L '$(ASAN_LABELS)' -LE '$(ASAN_SKIP)' | \
	    sed -n 's/^ *Test *#[0-9]*: *//p'); do \
	    printf '%s\n' "$$targets" | grep -qx "$$t" && echo "$$t"; done)
	cd $(ASAN_DIR) && \
	  ASAN_OPTIONS=halt_on_error=1:detect_leaks=1:strict_string_checks=1:detect_stack_use_after_return=1 \
	  UBSAN_OPTIONS=halt_on_error=1:print_stacktrace=1 \
	  ctest --output-on-failure -j2 -L '$(ASAN_LABELS)' -LE '$(ASAN_SKIP)'


# The tests of threaded code (push connections, the monitor's cycles, the
# pass phrase, the connection test) once more under ThreadSanitizer, in a
# build of their own. Qt is not built for it: tests/tsan.supp says what that
# hides. Any other report fails the run. The keyring's own test is left out:
# its jobs reach the keyring thread under a lock TSan sees, but the D-Bus
# session set-up and the replies inside Qt D-Bus, libdbus and GLib (not built
# for it) are still reported falsely. The name lookup pool's test reports
# nothing of ours, but QtTest's watchdog thread (a QThread, joined through a
# lock TSan cannot see) is reported at its end in about one run of five.
TSAN_DIR ?= build-tsan
TSAN_FLAGS := -fsanitize=thread -fno-omit-frame-pointer
TSAN_TESTS := test_monitor test_push test_push_deadlink test_cycle test_runner test_connection_runner \
	test_passphrasestore
tsan: deps
	cmake -S . -B $(TSAN_DIR) -G Ninja -DCMAKE_CXX_FLAGS="$(TSAN_FLAGS)" \
	  -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=thread"
	cmake --build $(TSAN_DIR) --target $(TSAN_TESTS)
	cd $(TSAN_DIR) && \
	  TSAN_OPTIONS="halt_on_error=1:second_deadlock_stack=1:die_after_fork=0:suppressions=$(CURDIR)/tests/tsan.supp" \
	  ctest --output-on-failure -j2 -R '^($(shell echo $(TSAN_TESTS) | tr ' ' '|'))$$'

# libFuzzer targets (clang-15) in a build of their own: the IMAP response
# parser, the POP3 and SMTP reply readers, the INI layer and the message
# object. test-fuzz runs each for a fixed number of inputs from its seed
# corpus (fuzz/corpus/<name>) with a fixed seed; fuzz runs each for
# FUZZ_SECONDS and keeps what it learns in $(FUZZ_DIR)/corpus. Inputs that
# fail are written to $(FUZZ_DIR)/crashes.
FUZZ_DIR ?= build-fuzz
FUZZ_TARGETS := imap_response pop3_reply smtp_reply ini message
FUZZ_RUNS ?= 20000
FUZZ_SECONDS ?= 600
FUZZ_FLAGS := -fsanitize=fuzzer-no-link,address,undefined -fno-omit-frame-pointer \
	-fno-sanitize-recover=all
FUZZ_OPTIONS := -max_len=16384 -timeout=30
fuzz-build: deps
	cmake -S . -B $(FUZZ_DIR) -G Ninja -DCMAKE_CXX_COMPILER=clang++-15 -DVANDREL_FUZZ=ON \
	  -DCMAKE_CXX_FLAGS="$(FUZZ_FLAGS)" -DCMAKE_EXE_LINKER_FLAGS="-fsanitize=address,undefined"
	cmake --build $(FUZZ_DIR) --target $(addprefix fuzz_,$(FUZZ_TARGETS))
test-fuzz: fuzz-build
	@set -e; for t in $(FUZZ_TARGETS); do \
	  rm -rf $(FUZZ_DIR)/corpus-test/$$t; mkdir -p $(FUZZ_DIR)/corpus-test/$$t $(FUZZ_DIR)/crashes; \
	  log=$(FUZZ_DIR)/fuzz_$$t.log; \
	  if ! $(FUZZ_DIR)/fuzz/fuzz_$$t $(FUZZ_OPTIONS) -seed=1 -runs=$(FUZZ_RUNS) \
	      -print_final_stats=1 -artifact_prefix=$(FUZZ_DIR)/crashes/$$t- \
	      $(FUZZ_DIR)/corpus-test/$$t fuzz/corpus/$$t > $$log 2>&1; then \
	    tail -n 80 $$log; echo "fuzz_$$t failed (whole log: $$log)"; exit 1; \
	  fi; \
	  echo "fuzz_$$t: $$(grep -E '^(Done|stat::number_of_executed_units)' $$log | tr '\n' ' ')"; \
	done
fuzz: fuzz-build
	@set -e; for t in $(FUZZ_TARGETS); do \
	  mkdir -p $(FUZZ_DIR)/corpus/$$t $(FUZZ_DIR)/crashes; \
	  $(FUZZ_DIR)/fuzz/fuzz_$$t $(FUZZ_OPTIONS) -max_total_time=$(FUZZ_SECONDS) \
	    -print_final_stats=1 -artifact_prefix=$(FUZZ_DIR)/crashes/$$t- \
	    $(FUZZ_DIR)/corpus/$$t fuzz/corpus/$$t; \
	done
