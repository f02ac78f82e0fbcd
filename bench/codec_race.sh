#!/usr/bin/env bash
# Times codec-pipe against the stock tools on the same files, both ways, and compares the sizes:
#     bench/codec_race.sh CODEC_PIPE LARGE_FILE SMALL_FILE
# gzip, zstd and lz4 run on LARGE_FILE, xz on SMALL_FILE. Each time is the best of three runs, in seconds; a ratio
# below 1 means that codec-pipe was faster or smaller.
set -euo pipefail

pipe=$1 large=$2 small=$3
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

best_time() {
  local best='' start end took
  for _ in 1 2 3; do
    start=$(date +%s.%N)
    sh -c "$1" >/dev/null 2>&1
    end=$(date +%s.%N)
    took=$(echo "$end - $start" | bc)
    if [[ -z $best ]] || (($(echo "$took < $best" | bc))); then best=$took; fi
  done
  echo "$best"
}

ratio() { echo "scale=3; $1 / $2" | bc; }

# race NAME INPUT "THEIR WRITER" "OUR WRITER" "THEIR READER" "OUR READER"; writers and readers filter stdin to stdout.
race() {
  local name=$1 input=$2
  local theirs_write ours_write theirs_read ours_read
  theirs_write=$(best_time "$3 <'$input' >'$work/theirs'")
  ours_write=$(best_time "$4 <'$input' >'$work/ours'")
  cmp -s <(sh -c "$5 <'$work/theirs'") "$input" || echo "$name: the stock tool did not read its own output back"
  cmp -s <(sh -c "$6 <'$work/ours'" 2>/dev/null) "$input" || echo "$name: codec-pipe did not read its own output back"
  theirs_read=$(best_time "$5 <'$work/theirs'")
  ours_read=$(best_time "$6 <'$work/ours'")
  local theirs_size ours_size
  theirs_size=$(stat -c %s "$work/theirs") ours_size=$(stat -c %s "$work/ours")
  printf '%-5s write %6.3f s against %6.3f s (%s x), %10d bytes against %10d (%s x)\n' "$name" "$ours_write" \
    "$theirs_write" "$(ratio "$ours_write" "$theirs_write")" "$ours_size" "$theirs_size" \
    "$(ratio "$ours_size" "$theirs_size")"
  printf '%-5s read  %6.3f s against %6.3f s (%s x)\n' "$name" "$ours_read" "$theirs_read" \
    "$(ratio "$ours_read" "$theirs_read")"
}

size=$(stat -c %s "$large")
race gzip "$large" "pigz -6 -p8 -c" "$pipe c gzip 6" "gzip -dc" "$pipe d gzip"
race zstd "$large" "zstd -3 -T8 -q -c" "$pipe c zstd 3" "zstd -dcq" "$pipe d zstd"
race lz4 "$large" "lz4 -q -c" "$pipe c lz4" "lz4 -dc" "$pipe d lz4 $size"
race xz "$small" "xz -6 -T1 -c" "$pipe c xz 6" "xz -dc" "$pipe d xz"
