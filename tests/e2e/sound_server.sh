#!/usr/bin/env bash
# Starts or stops a private sound server for the device end-to-end tests.
#
#   sound_server.sh start pulse DIR
#   sound_server.sh start jack  DIR RATE NAME [PERIOD]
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
set -u
action=$1
kind=$2
dir=$3
rate=${4:-44100}
name=${5:-ovt}
period=${6:-1024}

stop_server() {
  if [ -f "$dir/server.pid" ]; then
    pid=$(cat "$dir/server.pid")
    kill "$pid" 2>/dev/null
    for _ in $(seq 50); do
      kill -0 "$pid" 2>/dev/null || break
      sleep 0.1
    done
    kill -9 "$pid" 2>/dev/null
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
    "$@"
    status=$?
    stop_server
    exit $status
    ;;
esac
exit 0
