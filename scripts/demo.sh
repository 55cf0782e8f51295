#!/usr/bin/env bash
# A live demo: the controller simulator with four controllers that produce
# swipes now and then (older and newer models, on TCP and on a serial line),
# and the console on a demo site of its own whose doors point at them, with
# continuous polling on; the demo's persons are uploaded to the controllers
# at the start. Swipes arrive in the live panel and list within seconds,
# with the persons' names.
#
#   scripts/demo.sh            the console talks TCP (doors 001 and 002)
#   scripts/demo.sh --serial   the console talks to the serial line (003 and 004)
#
# Everything lives under ${KVA_DEMO_DIR:-/tmp/kva-demo} and is made afresh at
# every start; the user's own site and settings are not touched. The folder
# is only ever deleted when it carries the marker file .kva-demo that this
# script writes when it makes it: a folder without it (or an empty one, which
# is used as it is) is never removed. The simulator listens on port
# ${KVA_DEMO_PORT:-14001} of 127.0.0.2 and 127.0.0.3. Closing the console ends
# the simulator too.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
build=${KVA_BUILD_DIR:-$root/build}
demo=${KVA_DEMO_DIR:-/tmp/kva-demo}
port=${KVA_DEMO_PORT:-14001}
mode=tcp
case "${1:-}" in
  --serial) mode=serial ;;
  --tcp | "") ;;
  *) echo "usage: $0 [--tcp|--serial] [console options]" >&2; exit 2 ;;
esac
# Whatever follows the mode goes to the console (e.g. --grab-after 40 file.png).
console_args=("${@:2}")

# The folder is checked before anything is built or started. Only a folder
# this script made (it holds the marker) is deleted and made again; an empty
# one is used as it is; anything else is refused, whatever KVA_DEMO_DIR names.
marker=.kva-demo
if [ -L "$demo" ] || { [ -e "$demo" ] && [ ! -d "$demo" ]; }; then
  echo "$0: $demo is a symbolic link or not a folder; it is left as it is." >&2
  echo "Set KVA_DEMO_DIR to a new folder for the demo." >&2
  exit 1
elif [ -d "$demo" ] && [ -n "$(ls -A "$demo")" ]; then
  if [ ! -f "$demo/$marker" ] || [ -L "$demo/$marker" ]; then
    echo "$0: $demo was not made by this demo (it has no $marker file); it is left as it is." >&2
    echo "Remove it yourself or set KVA_DEMO_DIR to a new folder for the demo." >&2
    exit 1
  fi
  rm -rf -- "$demo"
fi
mkdir -p -- "$demo"
: > "$demo/$marker"
# The site folder is left to the programs: they make it as the console makes
# every site folder, its owner's only (the database holds account digests
# and door PINs), where mkdir would make it readable by everyone.
mkdir -p "$demo/config"

for prog in Gatemind ctlsim kva-demo-site kva-regsvr; do
  if [ ! -x "$build/bin/$prog" ]; then
    "$root/scripts/install-deps.sh"
    "$root/scripts/build.sh"
    break
  fi
done

export KVA_HOME="$demo/site"
export XDG_CONFIG_HOME="$demo/config"

cat > "$demo/ctlsim.conf" <<EOF
# The demo's controllers. Doors 001-004 of the demo site point at them. Their
# first swipes wait until the persons are uploaded.
[simulator]
port = $port

[line front]
kind = tcp
address = 127.0.0.2

[controller front-door]
address = 01
reader-type = 9
card-digits = 8
memory = M
generate = 6
generate-after = 20
cards = 00012345, 00054321, 00077777

[line bay]
kind = tcp
address = 127.0.0.3

[controller loading-bay]
address = 01
reader-type = 5
card-digits = 6
generate = 9
generate-after = 20
cards = 123456, 234567

[line com1]
kind = pty
link = $demo/com1
baud = 9600

[controller office]
address = 01
reader-type = 8
card-digits = 8
memory = P
generate = 7
generate-after = 20
cards = 00088888, 00099999

[controller workshop]
address = 02
reader-type = 2
card-digits = 6
generate = 11
generate-after = 20
cards = 345678, 123456
EOF

"$build/bin/ctlsim" --config "$demo/ctlsim.conf" > "$demo/ctlsim.log" 2>&1 &
sim=$!
trap 'kill "$sim" 2>/dev/null || true' EXIT
for _ in $(seq 50); do
  [ -e "$demo/com1" ] && break
  sleep 0.1
done
if ! kill -0 "$sim" 2>/dev/null; then
  echo "the simulator did not start:" >&2
  cat "$demo/ctlsim.log" >&2
  exit 1
fi

# The console finds the frame library through its class registry, reaches
# the controllers on the demo port and opens the simulator's pty as COM1.
"$build/bin/kva-regsvr" "$build/bin/libWirecodec.so" > /dev/null
export KVA_CTL_PORT=$port
export KVA_COM1="$demo/com1"
# The site, then its persons uploaded to the controllers the console polls,
# so the first swipes show with names. A failed upload (exit 3) is said and
# the demo goes on; a site that could not be made ends it.
echo "Uploading the demo persons to the simulated controllers ..."
site_status=0
"$build/bin/kva-demo-site" "$mode" || site_status=$?
if [ "$site_status" -ne 0 ] && [ "$site_status" -ne 3 ]; then
  exit "$site_status"
fi

echo "Simulator log: $demo/ctlsim.log   Site folder: $KVA_HOME"
echo "The console sets the controllers' clocks 15 seconds after it starts; the first swipes show after that pass."
"$build/bin/Gatemind" "${console_args[@]}"
