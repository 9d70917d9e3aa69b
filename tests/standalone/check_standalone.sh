#!/usr/bin/env bash
# zrv4-standalone on a JACK server of its own (jackd2, dummy driver, no
# real-time): without a server it fails clearly; it connects the physical
# ports by default; its output equals zrv4-render's, aligned by the latency it
# reports to JACK, with a preset chosen on its command line (rendered through
# the CLAP plug-in, which has the preset's cabinet as well); it saves and reloads its
# settings and sets a corrupt file aside; it quits when the server goes away
# and runs again on a server restarted at 96 kHz.
#   check_standalone.sh ZRV4-STANDALONE ZRV4-JACK-CHECK ZRV4-RENDER ZRV4-CLAP
set -uo pipefail
standalone=$1 check=$2 render=$3 clap=$4
command -v jackd >/dev/null || {
  echo "missing: jackd (Debian jackd2)"
  [ "${ZRV4_REQUIRE_RESOURCES:-}" = 1 ] || [ "${CI:-}" = true ] && exit 1
  exit 0
}
work=$(mktemp -d)
export XDG_CONFIG_HOME=$work/config
# A server name of our own: other JACK users on the machine are not touched.
export JACK_DEFAULT_SERVER=zrv4-test-$$
export JACK_NO_AUDIO_RESERVATION=1
jack_pid= amp_pid=
cleanup() {
  [ -n "$amp_pid" ] && kill "$amp_pid" 2>/dev/null
  [ -n "$jack_pid" ] && kill "$jack_pid" 2>/dev/null
  wait 2>/dev/null
  rm -rf "$work"
}
trap cleanup EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

start_jack() { # RATE
  # -S: the server waits for every client in each cycle, so a client that is
  # late on this shared machine delays the cycle instead of missing it.
  jackd -n "$JACK_DEFAULT_SERVER" -S --no-realtime -d dummy -r "$1" -p 256 >"$work/jackd.log" 2>&1 &
  jack_pid=$!
  for _ in $(seq 100); do "$check" wait system:playback_1 2>/dev/null && return 0; sleep 0.1; done
  echo "jackd did not start:"; cat "$work/jackd.log"; exit 1
}
start_amp() { # ARGS...
  "$standalone" --no-gui "$@" >"$work/amp.out" 2>"$work/amp.err" &
  amp_pid=$!
  "$check" wait ZRV4:out_1 || { fail "the standalone's ports did not appear"; cat "$work/amp.err"; }
  # The line it prints once running, with the latency its output ports
  # must report to JACK.
  for _ in $(seq 100); do grep -q "frames of latency" "$work/amp.out" && break; sleep 0.1; done
  latency=$(sed -n 's/.*adds \([0-9]*\) frames of latency.*/\1/p' "$work/amp.out")
}
stop_amp() { # expected exit status
  kill -TERM "$amp_pid"
  local status=0
  wait "$amp_pid" || status=$?
  amp_pid=
  [ "$status" = "$1" ] || fail "the standalone ended with status $status, expected $1: $(cat "$work/amp.err")"
}

# No server: a clear message, status 1, no hang.
status=0
timeout 20 "$standalone" --no-gui >"$work/none.out" 2>&1 || status=$?
[ "$status" = 1 ] && grep -q "no JACK server" "$work/none.out" ||
  fail "without a server: status $status, output: $(cat "$work/none.out")"

start_jack 48000
# References rendered from a second of silence on, compared after it: the
# amplifier has been running on silence before the phrase comes.
reference() { # RATE PRESET
  "$render" --quiet --set Bypass=1 --format float --rate "$1" "$work/phrase$1.wav"
  "$check" pad "$work/phrase$1.wav" "$work/padded$1.wav" 1
  "$render" --quiet --plugin "$clap" --preset "$2" --format float "$work/padded$1.wav" "$work/ref$1.wav"
}
preset="Blues Crunch"
reference 48000 "$preset"

# Default connections to the physical ports.
start_amp
"$check" connected system:capture_1 ZRV4:in_1 || fail "capture_1 is not connected to in_1"
"$check" connected ZRV4:out_1 system:playback_1 || fail "out_1 is not connected to playback_1"
"$check" connected ZRV4:out_2 system:playback_2 || fail "out_2 is not connected to playback_2"
stop_amp 0
# A new user starts with a cabinet (2x12 Open Back, the second of four).
grep -q "^cabinet=0.5$" "$XDG_CONFIG_HOME/zrv4/settings" || fail "a new user does not start with a cabinet"
# Ports chosen on the command line.
start_amp --input system:capture_2 --output system:playback_2 --output system:playback_1
"$check" connected system:capture_2 ZRV4:in_1 || fail "--input did not connect capture_2"
"$check" connected system:capture_1 ZRV4:in_1 && fail "--input connected capture_1 as well"
"$check" connected ZRV4:out_1 system:playback_2 || fail "--output did not connect out_1 to playback_2"
"$check" connected ZRV4:out_2 system:playback_1 || fail "the second --output did not take out_2"
stop_amp 0

# The sound, with a preset from the command line, and nothing connected by itself.
start_amp --no-connect --preset "$preset"
"$check" connected system:capture_1 ZRV4:in_1 && fail "--no-connect connected the input"
"$check" play "$work/phrase48000.wav" ZRV4:in_1 ZRV4:out_1 "$work/ref48000.wav" 48000 "${latency:--1}" || fail "48 kHz output differs"
stop_amp 0
grep -q "^channel=0.5$" "$XDG_CONFIG_HOME/zrv4/settings" || fail "the settings do not hold the preset's channel"
grep -q "^cabinet=0.25$" "$XDG_CONFIG_HOME/zrv4/settings" || fail "the settings do not hold the preset's cabinet"

# Round trip: a run without options comes back with the same settings and saves them unchanged.
cp "$XDG_CONFIG_HOME/zrv4/settings" "$work/saved"
start_amp --no-connect
"$check" play "$work/phrase48000.wav" ZRV4:in_1 ZRV4:out_1 "$work/ref48000.wav" 48000 "${latency:--1}" || fail "the reloaded settings sound different"
stop_amp 0
cmp -s "$work/saved" "$XDG_CONFIG_HOME/zrv4/settings" || fail "the settings changed over a round trip"

# A corrupt file is reported, kept aside, and a good one written at the end.
printf 'garbage\0\001\002' >"$XDG_CONFIG_HOME/zrv4/settings"
start_amp --no-connect
stop_amp 0
grep -q "ignoring .*settings" "$work/amp.err" || fail "the corrupt file was not reported"
cmp -s <(printf 'garbage\0\001\002') "$XDG_CONFIG_HOME/zrv4/settings.bad" || fail "the corrupt file was not kept aside"
head -1 "$XDG_CONFIG_HOME/zrv4/settings" | grep -q "^# ZRV4 settings 1$" || fail "no good settings file after the corrupt one"

# The server goes away: status 1 and a message, within a few seconds.
start_amp --no-connect
kill -TERM "$jack_pid"; wait "$jack_pid" 2>/dev/null; jack_pid=
status=0
for _ in $(seq 100); do kill -0 "$amp_pid" 2>/dev/null || break; sleep 0.1; done
if kill -0 "$amp_pid" 2>/dev/null; then
  fail "the standalone hangs after the server went away"
else
  wait "$amp_pid" || status=$?
  amp_pid=
  [ "$status" = 1 ] && grep -q "went away" "$work/amp.err" || fail "server gone: status $status: $(cat "$work/amp.err")"
fi

# The server restarted at 96 kHz.
start_jack 96000
preset="Singing Lead"
reference 96000 "$preset"
start_amp --no-connect --preset "$preset"
grep -q "at 96000 Hz" "$work/amp.out" || fail "the standalone does not report 96 kHz: $(cat "$work/amp.out")"
"$check" play "$work/phrase96000.wav" ZRV4:in_1 ZRV4:out_1 "$work/ref96000.wav" 96000 "${latency:--1}" || fail "96 kHz output differs"
stop_amp 0

[ "$failures" = 0 ] && echo "all standalone checks passed"
exit $((failures > 0))
