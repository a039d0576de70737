#!/usr/bin/env bash
# Installs what is missing, builds, and starts the program.
set -euo pipefail
cd "$(dirname "$0")"

tools/install_deps.sh
cmake -S . -B build -G Ninja -DTERMPLACE_BUILD_WINDOW=ON -DTERMPLACE_BUILD_CLI=ON
cmake --build build -j "$(nproc)" --target termplace termplace-cli

if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display available (DISPLAY and WAYLAND_DISPLAY are unset): the window cannot open."
  echo "Running the command-line search on examples/grid5x5.txt instead:"
  echo "  build/termplace-cli ga examples/grid5x5.txt --prob 0.9 --terms 3 --numb 4 --pop 20 --iter 10 --mut 0.1"
  exec build/termplace-cli ga examples/grid5x5.txt --prob 0.9 --terms 3 --numb 4 --pop 20 --iter 10 --mut 0.1
fi
exec build/termplace "$@"
