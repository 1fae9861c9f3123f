#!/usr/bin/env bash
# Starts or stops a private sound server for the device end-to-end tests.
#
#   sound_server.sh start pulse DIR
#   sound_server.sh start jack  DIR RATE NAME [PERIOD]
#   sound_server.sh start pipewire DIR RATE NAME [PERIOD|default]
#   sound_server.sh stop  any   DIR
#   sound_server.sh run   KIND  DIR RATE NAME PERIOD -- COMMAND [ARG...]
#
# run starts the server, runs COMMAND, stops the server and exits with
# COMMAND's status, so that the server lives only as long as its test (a
# server left running beside another test's real-time measurement costs it
# processor time and timer wake-ups).
#
# DIR becomes the server's private XDG_RUNTIME_DIR. The two null sinks get
# their own descriptions: clients that list devices by description (RtAudio
# does) would otherwise see one "Null Output" for both. Starting always exits 0:
# when the server cannot run here, DIR/unavailable says why and the tests
# skip with that reason; DIR/ready marks a running server.
#
# pipewire is the sound server of today's desktops: pipewire with its session
# manager (wireplumber) and its PulseAudio service, on a session bus of its
# own, driven by the dummy driver, with the same two null sinks loaded through
# the PulseAudio service. JACK clients reach it through PipeWire's libjack
# (DIR/env names it; run puts it first in COMMAND's library path, as pw-jack
# does). RATE becomes the graph's rate where a graph can run at it (44100 Hz
# and up), so JACK clients see the rate their test asks for; a PERIOD fixes the
# graph's quantum (as a JACK server's period), "default" leaves the server's
# own choice (what its PulseAudio clients ask for). The server's name needs no
# care: everything lives in DIR, which is unique to the test and the build.
set -u
action=$1
kind=$2
dir=$3
rate=${4:-44100}
name=${5:-ovt}
period=${6:-1024}

# server.pid lists the server's processes, one a line, in the order they
# started; they stop in the reverse order.
stop_server() {
  if [ -f "$dir/server.pid" ]; then
    for pid in $(tac "$dir/server.pid"); do
      kill "$pid" 2>/dev/null
      for _ in $(seq 50); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
      done
      kill -9 "$pid" 2>/dev/null
    done
    rm -f "$dir/server.pid"
  fi
}

unavailable() {
  echo "$1" > "$dir/unavailable"
  stop_server
}

start_server() {
  if [ -f "$dir/server.pid" ]; then stop_server; fi
  rm -rf "$dir"
  mkdir -p "$dir"
  chmod 700 "$dir"
  export XDG_RUNTIME_DIR=$dir HOME=$dir
  case "$kind" in
    pulse)
      command -v pulseaudio >/dev/null || { unavailable "pulseaudio is not installed"; return; }
      pulseaudio -n --daemonize=no --exit-idle-time=-1 --disallow-exit --use-pid-file=no \
        -L module-native-protocol-unix \
        -L "module-null-sink sink_name=virtin rate=11025 channels=2 sink_properties=device.description=virtin" \
        -L "module-null-sink sink_name=virtout rate=11025 channels=2 sink_properties=device.description=virtout" \
        >"$dir/server.log" 2>&1 </dev/null &
      echo $! >"$dir/server.pid"
      for _ in $(seq 200); do
        pactl info >/dev/null 2>&1 && break
        kill -0 "$(cat "$dir/server.pid")" 2>/dev/null || break
        sleep 0.1
      done
      pactl info >/dev/null 2>&1 ||
        { unavailable "PulseAudio did not start: $(tail -n 3 "$dir/server.log" | tr '\n' ' ')"; return; }
      pactl set-default-source virtin.monitor && pactl set-default-sink virtout ||
        { unavailable "PulseAudio refused the virtual devices"; return; }
      ;;
    jack)
      command -v jackd >/dev/null || { unavailable "jackd is not installed"; return; }
      export JACK_NO_AUDIO_RESERVATION=1
      jackd -n "$name" --no-realtime -d dummy -r "$rate" -p "$period" \
        >"$dir/server.log" 2>&1 </dev/null &
      echo $! >"$dir/server.pid"
      jack_wait -s "$name" -w -t 20 >/dev/null 2>&1 ||
        { unavailable "JACK did not start: $(tail -n 3 "$dir/server.log" | tr '\n' ' ')"; return; }
      ;;
    pipewire)
      for tool in pipewire wireplumber pipewire-pulse dbus-daemon pactl pw-metadata; do
        command -v "$tool" >/dev/null || { unavailable "$tool is not installed"; return; }
      done
      # The server's configuration lives in DIR as well, beside the packaged one.
      export XDG_CONFIG_HOME=$dir/config PIPEWIRE_RUNTIME_DIR=$dir
      mkdir -p "$XDG_CONFIG_HOME/pipewire/pipewire.conf.d"
      graph_rate=48000
      [ "$rate" -ge 44100 ] 2>/dev/null && graph_rate=$rate
      {
        echo "context.properties = {"
        echo "  default.clock.rate = $graph_rate"
        echo "  default.clock.allowed-rates = [ $graph_rate ]"
        if [ "$period" != default ]; then
          echo "  default.clock.quantum = $period"
          echo "  default.clock.min-quantum = $period"
          echo "  default.clock.max-quantum = $period"
        fi
        echo "}"
      } >"$XDG_CONFIG_HOME/pipewire/pipewire.conf.d/ovt.conf"
      # A session bus of its own: nothing reaches the host's.
      bus=$(dbus-daemon --session --fork --address="unix:path=$dir/bus" --print-address=1 --print-pid=1 2>"$dir/dbus.log") ||
        { unavailable "no session bus: $(tr '\n' ' ' <"$dir/dbus.log")"; return; }
      export DBUS_SESSION_BUS_ADDRESS=$(echo "$bus" | sed -n 1p)
      echo "$bus" | sed -n 2p >"$dir/server.pid"
      pipewire >"$dir/server.log" 2>&1 </dev/null &
      echo $! >>"$dir/server.pid"
      for _ in $(seq 100); do
        [ -S "$dir/pipewire-0" ] && break
        sleep 0.1
      done
      [ -S "$dir/pipewire-0" ] ||
        { unavailable "PipeWire did not start: $(tail -n 3 "$dir/server.log" | tr '\n' ' ')"; return; }
      wireplumber >"$dir/session.log" 2>&1 </dev/null &
      echo $! >>"$dir/server.pid"
      pipewire-pulse >"$dir/pulse.log" 2>&1 </dev/null &
      echo $! >>"$dir/server.pid"
      for _ in $(seq 200); do
        pactl info >/dev/null 2>&1 && break
        sleep 0.1
      done
      pactl info >/dev/null 2>&1 ||
        { unavailable "PipeWire's PulseAudio service did not start: $(tail -n 3 "$dir/pulse.log" | tr '\n' ' ')"; return; }
      for sink in virtin virtout; do
        pactl load-module module-null-sink sink_name=$sink rate="$rate" channels=2 \
          sink_properties=device.description=$sink >/dev/null ||
          { unavailable "PipeWire's PulseAudio service refused the null sink $sink"; return; }
      done
      pactl set-default-source virtin.monitor && pactl set-default-sink virtout ||
        { unavailable "PipeWire's PulseAudio service refused the virtual devices"; return; }
      # The session manager settles the defaults a moment later; JACK clients
      # list ports in the order it settles.
      for _ in $(seq 50); do
        pw-metadata 0 default.audio.sink 2>/dev/null | grep -q '"virtout"' && break
        sleep 0.1
      done
      {
        echo "PIPEWIRE_RUNTIME_DIR=$dir"
        echo "DBUS_SESSION_BUS_ADDRESS=$DBUS_SESSION_BUS_ADDRESS"
        # \${LIB} is the loader's own token (lib/x86_64-linux-gnu here).
        echo "LD_LIBRARY_PATH='/usr/\${LIB}/pipewire-0.3/jack'${LD_LIBRARY_PATH:+:$LD_LIBRARY_PATH}"
      } >"$dir/env"
      ;;
    *)
      unavailable "unknown sound server $kind"
      return
      ;;
  esac
  touch "$dir/ready"
}

case "$action" in
  start)
    start_server
    ;;
  stop)
    stop_server
    ;;
  run)
    shift 6
    [ "${1:-}" = "--" ] && shift
    trap 'stop_server; exit 143' TERM INT
    start_server
    # A PipeWire rig's clients load its libjack and see its runtime folder.
    if [ -f "$dir/env" ]; then
      set -a
      . "$dir/env"
      set +a
    fi
    "$@"
    status=$?
    stop_server
    exit $status
    ;;
esac
exit 0
