#!/bin/bash
# vandrel-check must run where no desktop is installed: none of the window,
# tray or audio libraries may be among its needed libraries. D-Bus is no
# desktop: it reaches the keyring, and runs on servers too.
set -u
binary=$1
needed=$(readelf -d "$binary" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p')
if [ -z "$needed" ]; then
  echo "no needed libraries read from $binary" >&2
  exit 1
fi
echo "$needed"
bad=$(echo "$needed" | grep -E '^lib(Qt6(Gui|Widgets)|portaudio|asound|sndfile|freeimage|X11|xcb|GL)' || true)
if [ -n "$bad" ]; then
  echo "vandrel-check needs desktop libraries:" $bad >&2
  exit 1
fi
