#!/usr/bin/env bash
# Checks that every C++ file of the repository is laid out as .clang-format says; with --fix,
# rewrites the files that are not. Exit status 1 names the files to fix.
set -euo pipefail
cd "$(dirname "$0")/.."

format=clang-format
command -v "$format" >/dev/null 2>&1 || { echo "check_format: clang-format is not installed" >&2; exit 2; }
mapfile -t files < <(git ls-files '*.cpp' '*.h')
if [ "${1:-}" = "--fix" ]; then
  "$format" -i "${files[@]}"
  exit 0
fi
if ! "$format" --dry-run --Werror "${files[@]}" 2>/tmp/check_format.$$; then
  grep ': warning:' /tmp/check_format.$$ | cut -d: -f1 | sort -u | sed 's/^/not formatted: /' >&2
  rm -f /tmp/check_format.$$
  echo "check_format: run tools/check_format.sh --fix" >&2
  exit 1
fi
rm -f /tmp/check_format.$$
