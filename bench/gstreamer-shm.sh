#!/usr/bin/env bash
# Pushes N uncached 1920x1080 BGRA frames through GStreamer's shmsink/shmsrc and the
# same number through the socket link (socket_link_bench), and prints both rates in one
# table. Installs the GStreamer packages from Debian when missing (shmsink and shmsrc
# are in gstreamer1.0-plugins-bad).
#   bench/gstreamer-shm.sh [FRAMES] [BUILD_DIR]
set -euo pipefail
frames=${1:-600}
build=${2:-build}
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
[ -x "$build/bin/socket_link_bench" ] || { echo "build $build/bin/socket_link_bench first" >&2; exit 1; }

folder=$(mktemp -d)
trap 'kill $(jobs -p) 2>/dev/null || true; rm -rf "$folder"' EXIT
caps="video/x-raw,format=BGRA,width=1920,height=1080,framerate=1000/1"
# The sender paints every frame anew (a moving pattern), as our server does; it ends
# once the receiver has taken every frame (shmsrc itself never sees the end, so it is
# stopped then). The time runs from the sender's start to its end.
start=$(date +%s%N)
timeout 120 gst-launch-1.0 -q videotestsrc num-buffers="$frames" pattern=ball ! "$caps" ! \
  shmsink socket-path="$folder/shm" shm-size=$((1920 * 1080 * 4 * 8)) wait-for-connection=true sync=false >/dev/null 2>&1 &
sender=$!
for _ in $(seq 2000); do [ -S "$folder/shm" ] && break; sleep 0.005; done
gst-launch-1.0 -q shmsrc socket-path="$folder/shm" ! "$caps" ! fakesink sync=false >/dev/null 2>&1 &
receiver=$!
sender_status=0
wait "$sender" || sender_status=$?
end=$(date +%s%N)
kill "$receiver" 2>/dev/null || true
if [ "$sender_status" -eq 0 ]; then
  gst_rate=$(awk -v n="$frames" -v ns=$((end - start)) 'BEGIN { printf "%.0f", n / (ns / 1e9) }')
else
  gst_rate="none (the pipeline did not finish: status $sender_status)"
fi

ours=$("$build/bin/socket_link_bench" --benchmark_filter='BM_Frames1080p_Socket' --benchmark_min_time="${frames}x" \
  --benchmark_format=csv 2>/dev/null | awk -F, '/BM_Frames1080p_Socket/ { for (i = 1; i <= NF; ++i) if ($i ~ /^[0-9.e+]+$/) last = $i; print last }')
printf '%-34s %12s\n' "path ($frames frames, 1920x1080 BGRA)" "frames/s"
printf '%-34s %12s\n' "GStreamer shmsink -> shmsrc" "$gst_rate"
printf '%-34s %12.0f\n' "VeyraMedia socket link" "$ours"
