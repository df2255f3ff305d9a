#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan) in their own
# CMake tree, build/fuzz (WIRELANE_FUZZ: each target links the layer libraries
# it reads), and runs each for a fixed budget: fuzz/build.sh [SECONDS], where
# SECONDS is the data stream's share and the others get fractions of it (about
# 2.5 x SECONDS in all). Inputs that once crashed a target are kept in
# fuzz/regressions/<target>/ and run before its budget.
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out="$here/build/fuzz"
seconds="${1:-60}"
CC=clang CXX=clang++ cmake -S "$here" -B "$out" -G Ninja -DWIRELANE_FUZZ=ON -DWIRELANE_WERROR=ON \
  -DCMAKE_BUILD_TYPE= -DCMAKE_C_FLAGS="-g -O1" -DCMAKE_CXX_FLAGS="-g -O1" >/dev/null
cmake --build "$out" --target wirelane_fuzz_targets -j "${WIRELANE_FUZZ_JOBS:-2}"
bin="$out/fuzz"
mkdir -p "$out/corpus-tcp-data-stream" "$out/corpus-serial-settings"
# A few well-formed streams to start from.
printf '\xff\xff\xff\xff\x23\x80\x00\x00\x00\x00\x00\x00\x00\x00\x09\x31\x34\x30\x30\x30\x00\x02hi' \
  > "$out/corpus-tcp-data-stream/extension"
printf '\xff\x07\xff\x23\x80\x00\x00\x00\x00\x00\x00\x00\x00\x00hello printer data' \
  > "$out/corpus-tcp-data-stream/block-then-data"
"$bin/tcp_data_stream_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
  "$out/corpus-tcp-data-stream"

# The serial settings parser is small: a third of the budget.
printf '9\x006\x000\x000\x00,\x00n\x00,\x008\x00,\x001\x00,\x00n\x00\x00\x00C\x00O\x00M\x001\x00' \
  > "$out/corpus-serial-settings/com1"
"$bin/serial_settings_fuzz" -max_total_time="$((seconds / 3 + 1))" -print_final_stats=1 \
  "$out/corpus-serial-settings"

# Runs a target's kept crash inputs, then fuzzes it for its budget.
run_target() {
  local name="$1" budget="$2" corpus="$out/corpus-$1"
  mkdir -p "$corpus"
  if [ -d "$here/fuzz/regressions/$name" ]; then
    "$bin/${name}_fuzz" "$here/fuzz/regressions/$name"/*
  fi
  "$bin/${name}_fuzz" -max_total_time="$budget" -print_final_stats=1 "$corpus"
}

# The status decoders: the block, the real-time replies, the automatic status back.
printf '\x01\x23\x80\x28\x00\x00\x0c\x6c\x0e\x06' >"$out/status_decoders_seed"
mkdir -p "$out/corpus-status_decoders" && cp "$out/status_decoders_seed" "$out/corpus-status_decoders/block"
run_target status_decoders "$((seconds / 3 + 1))"

# printersim's command parser, cut into deliveries of every size.
mkdir -p "$out/corpus-printersim_command_parser"
printf '\x03\x1b\x40\x1b\x61\x01SHOP\n\x1d\x21\x11Coffee\t2.50\n\x1b\x1d\x03\x01\x01\x01\x17\x1d\x56\x41\x03' \
  >"$out/corpus-printersim_command_parser/receipt"
run_target printersim_command_parser "$((seconds / 3 + 1))"

# The narrow opens' conversion of names and settings.
mkdir -p "$out/corpus-ansi_argument"
printf 'SERIAL:KELO_NONSPOOLED_COM1\x80\x81\xff' >"$out/corpus-ansi_argument/name"
run_target ansi_argument "$((seconds / 6 + 1))"

# The port-name rules: the table alone.
mkdir -p "$out/corpus-port_names"
printf 'S\x00E\x00R\x00I\x00A\x00L\x00:\x00K\x00E\x00L\x00O\x00_\x00' >"$out/corpus-port_names/serial"
printf 't\x00c\x00p\x00:\x001\x002\x007\x00.\x000\x00.\x000\x00.\x002\x00' >"$out/corpus-port_names/tcp"
run_target port_names "$((seconds / 4 + 1))"
