#!/usr/bin/env bash
# Pushes FRAMES uncached 1920x1080 BGRA frames through GStreamer's shmsink/shmsrc and
# the same number through the socket link (socket_link_bench), and prints both rates in
# one table. Installs the GStreamer packages from Debian when missing (shmsink and
# shmsrc are in gstreamer1.0-plugins-bad). Every step is bounded: a pipeline that does
# not finish within LIMIT seconds is stopped and reported, and the script exits 1.
#   bench/gstreamer-shm.sh [FRAMES] [BUILD_DIR] [LIMIT]
set -euo pipefail
frames=${1:-600}
build=${2:-build}
limit=${3:-120}
fail() {
  echo "gstreamer-shm: $*" >&2
  exit 1
}
[[ "$frames" =~ ^[1-9][0-9]*$ ]] || fail "FRAMES must be a positive whole number, not \"$frames\""
[[ "$limit" =~ ^[1-9][0-9]*$ ]] || fail "LIMIT must be a positive whole number of seconds, not \"$limit\""

packages=(gstreamer1.0-tools gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-plugins-bad)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
  sudo_cmd=()
  [ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
  echo "Installing: ${missing[*]}" >&2
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get update -qq
  "${sudo_cmd[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" >&2
fi
for element in videotestsrc shmsink shmsrc fakesink; do
  gst-inspect-1.0 "$element" >/dev/null 2>&1 || fail "the GStreamer element $element is not installed (shmsink and shmsrc: gstreamer1.0-plugins-bad)"
done
[ -x "$build/bin/socket_link_bench" ] || fail "build $build/bin/socket_link_bench first"

folder=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$folder"' EXIT
caps="video/x-raw,format=BGRA,width=1920,height=1080,framerate=1000/1"
# The sender paints every frame anew (a moving pattern), as our server does, into a
# ring of 8 frames; it reaches its end once the receiver has taken and released every
# frame. The receiver keeps no frame (enable-last-sample=false): a sink that holds
# the last one never lets the sender finish. shmsrc learns of the end only when the
# sender's socket closes, so both report an error at teardown; what counts is the
# sender's end of stream, and its time in the playing state.
timeout "$limit" gst-launch-1.0 videotestsrc num-buffers="$frames" pattern=ball ! "$caps" ! \
  shmsink socket-path="$folder/shm" shm-size=$((1920 * 1080 * 4 * 8)) wait-for-connection=true sync=false \
  >"$folder/sender.log" 2>&1 &
sender=$!
for _ in $(seq 1000); do
  [ -S "$folder/shm" ] && break
  kill -0 "$sender" 2>/dev/null || break
  sleep 0.01
done
[ -S "$folder/shm" ] || fail "shmsink made no socket within 10 s: $(tail -3 "$folder/sender.log" | tr '\n' ' ')"
timeout "$limit" gst-launch-1.0 shmsrc socket-path="$folder/shm" is-live=true ! "$caps" ! \
  fakesink sync=false enable-last-sample=false >"$folder/receiver.log" 2>&1 &
sender_status=0
wait "$sender" || sender_status=$?
if ! grep -q "Got EOS" "$folder/sender.log"; then
  [ "$sender_status" -eq 124 ] && fail "the GStreamer pipeline did not finish $frames frames within $limit s"
  fail "the GStreamer pipeline ended (status $sender_status) before its $frames frames: $(grep -m1 ERROR "$folder/sender.log" || tail -1 "$folder/sender.log")"
fi
elapsed=$(sed -n 's/^Execution ended after \([0-9]*\):\([0-9]*\):\([0-9.]*\)$/\1 \2 \3/p' "$folder/sender.log")
[ -n "$elapsed" ] || fail "gst-launch-1.0 printed no execution time"
gst_rate=$(awk -v n="$frames" -v t="$elapsed" 'BEGIN { split(t, p, " "); printf "%.0f", n / (p[1] * 3600 + p[2] * 60 + p[3]) }')

# The sender alone (its frames go straight to a sink): what painting them costs GStreamer.
timeout "$limit" gst-launch-1.0 videotestsrc num-buffers="$frames" pattern=ball ! "$caps" ! fakesink sync=false enable-last-sample=false \
  >"$folder/alone.log" 2>&1 || true
alone=$(sed -n 's/^Execution ended after \([0-9]*\):\([0-9]*\):\([0-9.]*\)$/\1 \2 \3/p' "$folder/alone.log")
alone_rate=$(awk -v n="$frames" -v t="$alone" 'BEGIN { split(t, p, " "); s = p[1] * 3600 + p[2] * 60 + p[3]; if (s > 0) printf "%.0f", n / s; else printf "none" }')

# The socket link: exactly FRAMES frames (BM_Frames1080p_SocketCount), one at a time.
ours=$(VEYRA_BENCH_FRAMES="$frames" timeout "$limit" "$build/bin/socket_link_bench" --benchmark_filter='BM_Frames1080p_SocketCount' \
  --benchmark_format=csv 2>/dev/null | awk -F, '/BM_Frames1080p_SocketCount/ && $3 > 0 { printf "%.0f", 1000 / $3 }') || true
[ -n "$ours" ] || fail "socket_link_bench gave no figure for $frames frames within $limit s (GStreamer: $gst_rate frames/s)"
printf '%-38s %12s\n' "path ($frames frames, 1920x1080 BGRA)" "frames/s"
printf '%-38s %12s\n' "GStreamer shmsink -> shmsrc" "$gst_rate"
printf '%-38s %12s\n' "VeyraMedia socket link" "$ours"
printf '%-38s %12s\n' "(GStreamer videotestsrc alone)" "$alone_rate"
