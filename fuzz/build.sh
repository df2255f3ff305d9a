#!/usr/bin/env bash
# Builds the fuzz targets with clang (libFuzzer, ASan, UBSan), apart from the
# CMake tree, and runs each for a fixed budget: fuzz/build.sh [SECONDS].
set -euo pipefail
here=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out="$here/build/fuzz"
seconds="${1:-60}"
mkdir -p "$out/corpus-tcp-data-stream" "$out/corpus-serial-settings"
flags=(-std=c++17 -g -O1 -Wall -Wextra -Werror -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -I"$here/wirelane/include" -I"$here/wirelane" -I"$here/winsim/include")
clang++ "${flags[@]}" -o "$out/tcp_data_stream_fuzz" \
  "$here/fuzz/tcp_data_stream_fuzz.cpp" \
  "$here/wirelane/transports/tcp/data_stream.cpp" \
  "$here/wirelane/status/status_block.cpp"
# A few well-formed streams to start from.
printf '\xff\xff\xff\xff\x23\x80\x00\x00\x00\x00\x00\x00\x00\x00\x09\x31\x34\x30\x30\x30\x00\x02hi' \
  > "$out/corpus-tcp-data-stream/extension"
printf '\xff\x07\xff\x23\x80\x00\x00\x00\x00\x00\x00\x00\x00\x00hello printer data' \
  > "$out/corpus-tcp-data-stream/block-then-data"
"$out/tcp_data_stream_fuzz" -max_total_time="$seconds" -print_final_stats=1 \
  "$out/corpus-tcp-data-stream"

# The serial settings parser is small: a third of the budget.
clang++ "${flags[@]}" -o "$out/serial_settings_fuzz" \
  "$here/fuzz/serial_settings_fuzz.cpp" \
  "$here/wirelane/transports/serial/serial_settings.cpp"
printf '9\x006\x000\x000\x00,\x00n\x00,\x008\x00,\x001\x00,\x00n\x00\x00\x00C\x00O\x00M\x001\x00' \
  > "$out/corpus-serial-settings/com1"
"$out/serial_settings_fuzz" -max_total_time="$((seconds / 3 + 1))" -print_final_stats=1 \
  "$out/corpus-serial-settings"
