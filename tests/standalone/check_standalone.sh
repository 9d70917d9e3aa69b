#!/usr/bin/env bash
# zrv4-standalone on a JACK server of its own (jackd2, dummy driver, no
# real-time): without a server it fails clearly, or with its window waits for
# one and connects; the untouched start sound is named; it connects the physical
# ports by default; its output equals zrv4-render's, aligned by the latency it
# reports to JACK, with a preset chosen on its command line (rendered through
# the CLAP plug-in, which has the preset's cabinet as well); it saves and reloads its
# settings and sets a corrupt file aside; MIDI from a client of ours sets the
# parameters (program change, the default controllers, a learnt controller,
# malformed bytes) and the sound follows, as zrv4-render renders it with the
# values then saved; it connects a physical MIDI port by default; MIDI learn
# and forget from its window (with an X display); it quits
# when the server goes away and runs again on a server restarted at 96 kHz.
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
jack_pid= amp_pid= midi_pid=
cleanup() {
  [ -n "$amp_pid" ] && kill "$amp_pid" 2>/dev/null
  [ -n "$midi_pid" ] && kill "$midi_pid" 2>/dev/null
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
  for _ in $(seq 600); do "$check" wait system:playback_1 2>/dev/null && return 0; sleep 0.1; done
  echo "jackd did not start:"; cat "$work/jackd.log"; exit 1
}
start_amp() { # ARGS...
  "$standalone" --no-gui "$@" >"$work/amp.out" 2>"$work/amp.err" &
  amp_pid=$!
  "$check" wait ZRV4:out_1 || { fail "the standalone's ports did not appear"; cat "$work/amp.err"; }
  # The line it prints once running, with the latency its output ports
  # must report to JACK.
  for _ in $(seq 600); do grep -q "frames of latency" "$work/amp.out" && break; sleep 0.1; done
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

# No server, with a window (as from the desktop entry): the window opens and
# says how to start one, the untouched start sound is named, and a server
# started later is connected to within 2 s.
if [ -n "${DISPLAY:-}" ]; then
  "$standalone" --no-connect >"$work/amp.out" 2>"$work/amp.err" &
  amp_pid=$!
  for _ in $(seq 600); do grep -q "the audio settings are open" "$work/amp.err" && break; sleep 0.1; done
  grep -q "no audio: no JACK server is running. Start one: jackd -d alsa (Debian package jackd2)" \
    "$work/amp.err" && kill -0 "$amp_pid" || fail "without a server the window did not wait: $(cat "$work/amp.err")"
  grep -qx "zrv4-standalone: the preset Init" "$work/amp.out" || fail "the start sound is not named Init"
  start_jack 48000
  for _ in $(seq 600); do grep -q "frames of latency" "$work/amp.out" && break; sleep 0.1; done
  grep -q "JACK client ZRV4 at 48000 Hz" "$work/amp.out" || fail "the server started later was not connected to"
  stop_amp 0
else
  start_jack 48000
fi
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
grep -qx "zrv4-standalone: the preset Init" "$work/amp.out" || fail "the untouched start sound is shown edited"
stop_amp 0
# A new user starts with a cabinet (2x12 Open Back, the second of Off, four and User IR).
grep -Eq "^cabinet=0\.4(0000+[0-9]*)?$" "$XDG_CONFIG_HOME/zrv4/settings" || fail "a new user does not start with a cabinet"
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
grep -Eq "^cabinet=0\.2(0000+[0-9]*)?$" "$XDG_CONFIG_HOME/zrv4/settings" || fail "the settings do not hold the preset's cabinet"

# Round trip: a run without options comes back with the same settings and saves them unchanged.
cp "$XDG_CONFIG_HOME/zrv4/settings" "$work/saved"
start_amp --no-connect
"$check" play "$work/phrase48000.wav" ZRV4:in_1 ZRV4:out_1 "$work/ref48000.wav" 48000 "${latency:--1}" || fail "the reloaded settings sound different"
stop_amp 0
cmp -s "$work/saved" "$XDG_CONFIG_HOME/zrv4/settings" || fail "the settings changed over a round trip"

# An impulse response from the command line plays as zrv4-render plays it
# through the CLAP plug-in, and the settings keep its file; bad files are
# refused with their message while it goes on playing.
python3 - "$work" <<'PY'
import math, struct, sys
def wav(path, rate, samples, bits=16):
    data = b"".join(struct.pack("<h", int(32767 * s)) for s in samples)
    header = struct.pack("<4sI4s4sIHHIIHH4sI", b"RIFF", 36 + len(data), b"WAVE", b"fmt ", 16, 1, 1, rate,
                         2 * rate, 2, bits, b"data", len(data))
    open(path, "wb").write(header + data)
wav(sys.argv[1] + "/ir.wav", 44100, [math.exp(-n / 300.0) * math.cos(n * 0.2) for n in range(9000)])
wav(sys.argv[1] + "/zeros.wav", 48000, [0.0] * 2000)
open(sys.argv[1] + "/notes.wav", "w").write("not audio at all")
PY
"$render" --quiet --plugin "$clap" --preset "$preset" --cabinet "$work/ir.wav" --format float "$work/padded48000.wav" "$work/refir.wav"
start_amp --no-connect --preset "$preset" --cabinet "$work/ir.wav"
"$check" play "$work/phrase48000.wav" ZRV4:in_1 ZRV4:out_1 "$work/refir.wav" 48000 "${latency:--1}" || fail "the impulse response plays differently"
stop_amp 0
grep -q "^cabinet_file=$work/ir.wav$" "$XDG_CONFIG_HOME/zrv4/settings" || fail "the settings do not keep the impulse response"
grep -q "^cabinet=1$" "$XDG_CONFIG_HOME/zrv4/settings" || fail "the settings do not select the impulse response"
for bad in "notes.wav:not an audio file" "zeros.wav:silent" "missing.wav:cannot be read" ".:is a folder"; do
  start_amp --no-connect --cabinet "$work/${bad%%:*}"
  grep -q "${bad#*:}" "$work/amp.err" || fail "${bad%%:*} was not refused with its message: $(cat "$work/amp.err")"
  "$check" play "$work/phrase48000.wav" ZRV4:in_1 ZRV4:out_1 "$work/refir.wav" 48000 "${latency:--1}" || fail "${bad%%:*} changed the sound"
  stop_amp 0
done
grep -q "^cabinet_file=$work/ir.wav$" "$XDG_CONFIG_HOME/zrv4/settings" || fail "a bad file replaced the kept impulse response"
cp "$work/saved" "$XDG_CONFIG_HOME/zrv4/settings"

# A corrupt file is reported, kept aside, and a good one written at the end.
printf 'garbage\0\001\002' >"$XDG_CONFIG_HOME/zrv4/settings"
start_amp --no-connect
stop_amp 0
grep -q "ignoring .*settings" "$work/amp.err" || fail "the corrupt file was not reported"
cmp -s <(printf 'garbage\0\001\002') "$XDG_CONFIG_HOME/zrv4/settings.bad" || fail "the corrupt file was not kept aside"
head -1 "$XDG_CONFIG_HOME/zrv4/settings" | grep -q "^# ZRV4 settings 2$" || fail "no good settings file after the corrupt one"

# MIDI through --midi-input, with the audio ports left unconnected: a program
# change (preset 5, Blues Crunch), Channel to Lead, Gain and Volume of the
# channel in use (the second by running status), SysEx, stray data bytes, a
# message cut short, Output Level with a clock byte inside, an undefined
# System Common message, Bypass on and off, a controller bound by MIDI learn
# (as the settings file keeps it), and a program change beyond the list on
# channel 5.
settings=$XDG_CONFIG_HOME/zrv4/settings
printf '# ZRV4 settings 1\nmidi_cc_30=treble_lead\n' >"$settings"
wait_line() { # TEXT [COUNT]: waits up to 60 s (a safety limit) for the standalone to print it (COUNT times)
  for _ in $(seq 600); do [ "$(grep -c "$1" "$work/amp.out")" -ge "${2:-1}" ] && return 0; sleep 0.1; done
  return 1
}
"$check" midi "C0 04" "B0 50 7F" "B0 14 64 15 30" "F0 7D 01 02 F7" "45 12" "B0 07" "B0 F8 07 50" "F4 33" \
  "B0 51 7F" "B0 51 00" "B0 1E 20" "C4 63" >"$work/midi.out" 2>&1 &
midi_pid=$!
"$check" wait zrv4-check-midi:out || fail "the MIDI sender's port did not appear"
start_amp --no-connect --midi-input zrv4-check-midi:out --midi-monitor
wait "$midi_pid" || fail "the MIDI was not taken: $(cat "$work/midi.out")"
midi_pid=
"$check" connected system:capture_1 ZRV4:in_1 && fail "--no-connect with --midi-input connected the audio input"
wait_line "no preset 100" || fail "the last MIDI message was not applied: $(cat "$work/amp.out")"
cat >"$work/midi-expected" <<'EOF'
zrv4-standalone: MIDI channel 1 PC 4: Blues Crunch
zrv4-standalone: MIDI channel 1 CC 80=127: Channel Lead
zrv4-standalone: MIDI channel 1 CC 20=100: Gain Lead 7.9
zrv4-standalone: MIDI channel 1 CC 21=48: Volume Lead 3.8
zrv4-standalone: MIDI channel 1 CC 7=80: Output Level 2.0 dB
zrv4-standalone: MIDI channel 1 CC 81=127: Bypass ON
zrv4-standalone: MIDI channel 1 CC 81=0: Bypass OFF
zrv4-standalone: MIDI channel 1 CC 30=32: Treble Lead 2.5
zrv4-standalone: MIDI channel 5 PC 99: no preset 100
EOF
diff "$work/midi-expected" <(grep "MIDI channel" "$work/amp.out") || fail "the MIDI messages taken differ (above)"
# The tuner by its default controller (82): its mute, on by default, silences
# the outputs (a 10 ms fade, over before the phrase comes); off, the sound returns.
"$check" midi --to ZRV4:midi_in "B0 52 7F" && wait_line "CC 82=127: Tuner on" || fail "the tuner did not come on"
"$check" record "$work/phrase48000.wav" ZRV4:in_1 ZRV4:out_1 "$work/tuning.wav" || fail "no recording while tuning"
"$check" quiet "$work/tuning.wav" || fail "the tuner's mute let sound through"
"$check" midi --to ZRV4:midi_in "B0 52 00" && wait_line "CC 82=0: Tuner off" || fail "the tuner did not go off"
"$check" record "$work/phrase48000.wav" ZRV4:in_1 ZRV4:out_1 "$work/midi-take.wav" || fail "no recording after MIDI"
stop_amp 0
# The values the messages set (controller value / 127), and Blues Crunch's Rhythm settings.
for line in channel=1 gain_lead=0.787401557 volume_lead=0.377952754 output_level=0.629921257 \
  treble_lead=0.251968503 enabled=0 gain_rhythm=0.400000006 midi_cc_30=treble_lead; do
  grep -qx "$line" "$settings" || fail "after MIDI the settings lack $line"
done
# zrv4-render with every value saved (the file lists the parameters in index
# order). Its values land before the first sample; the amplifier's glided
# there while playing, and a tone circuit's glide ends within 0.001 of its
# target (tone/ToneCircuit.h): measured 7.0e-4 to 7.5e-4 on a peak of 0.38,
# where Treble one controller step (1/127) off gives 5.3e-3.
# Through the CLAP plug-in, which has the cabinet (the 29th value) as well.
mapfile -t sets < <(awk -F= 'NR >= 2 && NR <= 30 { print "--set"; print NR - 2 "=" $2 }' "$settings")
"$render" --quiet --plugin "$clap" "${sets[@]}" --format float "$work/padded48000.wav" "$work/midi-ref.wav"
"$check" compare "$work/midi-take.wav" "$work/midi-ref.wav" 48000 1.5e-3 ||
  fail "the sound after MIDI differs from zrv4-render's"

# By default the MIDI input takes the first physical MIDI port.
"$check" midi --physical "B0 51 7F" >"$work/midi.out" 2>&1 &
midi_pid=$!
"$check" wait zrv4-check-midi:out || fail "the MIDI sender's port did not appear"
start_amp --midi-monitor
wait "$midi_pid" || fail "the physical MIDI port was not connected: $(cat "$work/midi.out")"
midi_pid=
wait_line "CC 81=127: Bypass ON" || fail "the message from the physical port was not applied"
stop_amp 0

# MIDI learn in the window (it needs an X display, as under ./scripts/test):
# a right-click on Treble Lead arms it, the next controller moved binds to it
# and sets it; armed again, FORGET in the bar unbinds it.
if [ -n "${DISPLAY:-}" ]; then
  "$standalone" --no-connect --midi-monitor >"$work/amp.out" 2>"$work/amp.err" &
  amp_pid=$!
  wait_line "frames of latency" || fail "the standalone with its window did not start: $(cat "$work/amp.err")"
  # The window opens at the screen's origin (no window manager under Xvfb);
  # Treble Lead's knob is at 635, 70 (editor/PanelLayout.h), FORGET at 1044..1104, 131..147.
  "$check" click 3 655 90 && wait_line "MIDI learn: Treble Lead; move a controller" ||
    fail "a right-click on Treble Lead did not arm MIDI learn"
  "$check" midi --to ZRV4:midi_in "B0 1F 64" && wait_line "CC 31=100: Treble Lead learnt" ||
    fail "the controller moved was not learnt: $(cat "$work/amp.out")"
  "$check" midi --to ZRV4:midi_in "B0 1F 00" && wait_line "CC 31=0: Treble Lead 0.0" ||
    fail "the learnt controller does not drive Treble Lead"
  "$check" click 3 655 90 && wait_line "MIDI learn: Treble Lead; move a controller" 2 &&
    "$check" click 1 1070 139 && wait_line "MIDI learn: Treble Lead forgotten" || fail "FORGET did not unbind"
  "$check" midi --to ZRV4:midi_in "B0 1F 40" && wait_line "CC 31=64: not mapped" ||
    fail "the forgotten controller still acts"
  stop_amp 0
  grep -qx "treble_lead=0" "$settings" && ! grep -q "^midi_cc" "$settings" ||
    fail "the settings after learn and forget: $(cat "$settings")"
else
  echo "missing: an X display (DISPLAY) for MIDI learn in the window"
  [ "${ZRV4_REQUIRE_RESOURCES:-}" = 1 ] || [ "${CI:-}" = true ] && fail "no X display"
fi
rm -f "$settings" # the runs below start from the defaults

# The server goes away: status 1 and a message (the wait is a safety limit).
start_amp --no-connect
kill -TERM "$jack_pid"; wait "$jack_pid" 2>/dev/null; jack_pid=
status=0
for _ in $(seq 600); do kill -0 "$amp_pid" 2>/dev/null || break; sleep 0.1; done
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
