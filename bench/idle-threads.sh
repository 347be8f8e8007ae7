#!/usr/bin/env bash
# The threads of an idle program: starts the program without files and lists its threads by name.
#   bench/idle-threads.sh [PROGRAM] [SECONDS]
# PROGRAM defaults to build/rel/morvane, SECONDS (how long after the launch the threads are
# counted) to 35. The program runs offscreen (or on $DISPLAY with QT_QPA_PLATFORM=xcb) on the null
# sound device, with a private data folder, on a private session bus that activates no installed
# service, and is asked to quit (SIGTERM) after the count. Prints the count, then one line per
# thread name with how many threads carry it.
set -u

program=${1:-build/rel/morvane}
seconds=${2:-35}
if [ ! -x "$program" ]; then
    echo "idle-threads: no $program (build the release build first)" >&2
    exit 2
fi
home=$(mktemp -d /tmp/morvane-idle-threads-XXXXXX)
trap 'rm -rf "$home"' EXIT
mkdir -p "$home/config" "$home/cache" "$home/runtime"
chmod 700 "$home/runtime"
cat >"$home/bus.conf" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:tmpdir=$home</listen>
  <auth>EXTERNAL</auth>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF

export HOME="$home" XDG_DATA_HOME="$home" XDG_CONFIG_HOME="$home/config" XDG_CACHE_HOME="$home/cache"
export XDG_RUNTIME_DIR="$home/runtime" MORVANE_AUDIO_BACKEND=null
export QT_QPA_PLATFORM=${QT_QPA_PLATFORM:-offscreen}

dbus-run-session --config-file="$home/bus.conf" -- bash -c '
    "$1" >/dev/null 2>&1 &
    pid=$!
    sleep "$2"
    if ! kill -0 "$pid" 2>/dev/null; then
        echo "idle-threads: the program ended before the count" >&2
        exit 1
    fi
    names=$(cat /proc/"$pid"/task/*/comm 2>/dev/null)
    echo "threads after $2 s: $(printf "%s\n" "$names" | wc -l)"
    printf "%s\n" "$names" | sort | uniq -c | sort -rn
    kill -TERM "$pid"
    wait "$pid"
' idle-threads "$program" "$seconds"
