#!/bin/sh
# The tray program's start-up and idle cost, on its own Xvfb display with a
# tray host: time from process start to the docked icon, resident memory
# after start-up with 10 accounts and 20 notification items, and CPU time and
# wake-ups (context switches of all threads) over a minute of idling.
# Usage: bench/tray_idle.sh [build-dir]    (run by hand, not by the tests)
set -eu
BUILD=${1:-build}
PROGRAM=$(realpath "$BUILD/vandrel")
WORK=$(mktemp -d)
XVFB_PID= TRAYER_PID= PROGRAM_PID=
finish() {
  for pid in $PROGRAM_PID $TRAYER_PID $XVFB_PID; do kill "$pid" 2>/dev/null || true; done
  rm -rf "$WORK"
}
trap finish EXIT

exec 3>"$WORK/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
XVFB_PID=$!
while [ ! -s "$WORK/display" ]; do sleep 0.05; done
export DISPLAY=":$(head -n1 "$WORK/display")"
trayer --SetDockType true >/dev/null 2>&1 &
TRAYER_PID=$!
until xdotool search --class '^trayer$' >/dev/null 2>&1; do sleep 0.05; done

# 10 accounts (never checked: the first check is a full interval away) and
# 10 global items plus one item for each account.
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/.local/share" XDG_CONFIG_HOME="$WORK/home/.config"
export DBUS_SESSION_BUS_ADDRESS=unix:path=/nonexistent
SETTINGS="$XDG_DATA_HOME/Kestrune/Vandrel"
mkdir -p "$SETTINGS/Account items" "$SETTINGS/Notification items"
printf '[Window]\nNo splash screen=1\n' >"$SETTINGS/vandrel.ini"
for i in 0 1 2 3 4 5 6 7 8 9; do
  account=$(printf '{0000000%d-0000-0000-0000-000000000001}' "$i")
  printf '[Settings]\nAccount item name=Account %d\nAccount item GUID=%s\nServer host name=mail%d.example.org\nServer port=995\nServer host security=1\nServer SSL method=5\nServer type=0\n' \
    "$i" "$account" "$i" >"$SETTINGS/Account items/$account - Account $i.vdrai"
  for owner in '{00000000-0000-0000-0000-000000000000}' "$account"; do
    item=$(printf '{0000000%d-0000-0000-0000-0000000000%s}' "$i" "$([ "$owner" = "$account" ] && echo 03 || echo 02)")
    printf '[Paremeters]\nNotification item name=Item %s\nItem GUID=%s\nAccount item GUID=%s\nSender=sender%d\nSubject=subject%d\nPop-up balloon=1\n' \
      "$item" "$item" "$owner" "$i" "$i" >"$SETTINGS/Notification items/$item - Item $i.vdrni"
  done
done

start=$(date +%s%N)
"$PROGRAM" -startminimized &
PROGRAM_PID=$!
docked() {
  for id in $(xdotool search --class '^Vandrel$' 2>/dev/null); do
    xwininfo -id "$id" -children 2>/dev/null | grep 'Parent window id' | grep -qv 'the root window' &&
      return 0
  done
  return 1
}
until docked; do sleep 0.01; done
end=$(date +%s%N)
echo "start to docked icon: $(( (end - start) / 1000000 )) ms"

sleep 3
echo "idle RSS: $(awk '/VmRSS/ {print $2, $3}' /proc/$PROGRAM_PID/status)"
echo "threads: $(ls /proc/$PROGRAM_PID/task | wc -l)"

ticks() { awk '{print $14 + $15}' /proc/$PROGRAM_PID/stat; }
switches() { cat /proc/$PROGRAM_PID/task/*/status | awk '/_ctxt_switches/ {n += $2} END {print n}'; }
t0=$(ticks) s0=$(switches)
sleep 60
t1=$(ticks) s1=$(switches)
hz=$(getconf CLK_TCK)
echo "CPU over 60 s idle: $(( (t1 - t0) * 1000 / hz )) ms"
echo "context switches over 60 s idle: $(( s1 - s0 ))"
