#!/bin/bash
# The tree `cmake --install` writes: the programs answer --version, the command line finds its
# modules in the library folder (also once the tree is moved), and the examples are there.
# Usage: install_tree_test.sh BUILD_DIR
set -euo pipefail
build=$1
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cmake --install "$build" --prefix "$work/first" >/dev/null
# An installed tree may be moved: the program finds its modules from its own place.
mv "$work/first" "$work/moved"
root=$work/moved
cli=$root/bin/termplace-cli
fail() {
  echo "FAILED: $*" >&2
  exit 1
}
[[ -x $cli ]] || fail "no bin/termplace-cli"
modules=$(find "$root" -path '*/termplace/termplace-cli-draw.so')
[[ -n $modules ]] || fail "no termplace-cli-draw.so under lib/termplace"
[[ -f $root/share/termplace/examples/grid5x5.txt ]] || fail "no examples"
version=$("$cli" --version)
[[ $version == "termplace-cli "* ]] || fail "--version printed '$version'"
if [[ -f $build/termplace ]]; then
  [[ -x $root/bin/termplace ]] || fail "no bin/termplace"
  # Neither needs a display: they answer on standard output and end.
  env -u DISPLAY -u WAYLAND_DISPLAY "$root/bin/termplace" --version | grep -q '^termplace ' ||
    fail "termplace --version"
  env -u DISPLAY -u WAYLAND_DISPLAY "$root/bin/termplace" --help | grep -q 'Usage: termplace' ||
    fail "termplace --help"
fi
# draw loads its module, which is not beside the installed program.
[[ ! -e $root/bin/termplace-cli-draw.so ]] || fail "the drawing module was put beside the program"
"$cli" draw "$root/share/termplace/examples/cycle4.txt" --terminals 1,3 -o "$work/c.svg"
grep -q '<svg' "$work/c.svg" || fail "draw wrote no SVG"
if [[ -f $build/termplace-cli-mpi.so ]]; then
  find "$root" -path '*/termplace/termplace-cli-mpi.so' | grep -q . || fail "no termplace-cli-mpi.so"
  if command -v mpirun >/dev/null; then
    out=$(mpirun --allow-run-as-root --oversubscribe -np 2 "$cli" eval \
      "$root/share/termplace/examples/cycle4.txt" --prob 0.9 --numb 1 --terminals 1,3)
    [[ $out == "reliability: 0.98999999999999999"* ]] || fail "mpirun eval printed '$out'"
  fi
fi
echo "install tree ok"
