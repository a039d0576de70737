#!/usr/bin/env bash
# Installs the Debian packages the build and the tests need; skips what is already there.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config
  qt6-base-dev libgl-dev fonts-dejavu-core
  libgtest-dev libgmock-dev libbenchmark-dev
  libcli11-dev nlohmann-json3-dev
  libboost-graph-dev libtbb-dev libgraphviz-dev
  openmpi-bin libopenmpi-dev  # termplace-cli under mpirun or srun
  qt6-svg-dev qt6-charts-dev
  libqt6opengl6-dev  # Qt Charts needs it at configure time but qt6-charts-dev does not pull it in
  clang libclang-rt-14-dev
  ccache  # keeps the objects of unchanged files between builds
  clang-format  # tools/check_format.sh, run by test.sh
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg -s "$p" >/dev/null 2>&1; then
    missing+=("$p")
  fi
done

if [ "${#missing[@]}" -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  sudo_cmd=()
  if [ "$(id -u)" != 0 ]; then sudo_cmd=(sudo); fi
  "${sudo_cmd[@]}" apt-get update
  DEBIAN_FRONTEND=noninteractive "${sudo_cmd[@]}" apt-get install -y --no-install-recommends "${missing[@]}"
fi
