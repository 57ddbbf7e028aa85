#!/usr/bin/env bash
# Fails when a C++ file of the repository differs from what clang-format 19 (the .clang-format at
# the root) makes of it. The version is fixed because versions lay out some code differently (14,
# Debian 12's default, breaks lambdas in braced lists and spaces `struct stat s {}`), and the check
# has to give one answer for one tree. Debian 12 and 13 both have clang-format-19, which
# scripts/install-deps.sh installs; `clang-format-19 -i FILE` formats a file.
set -euo pipefail
cd "$(dirname "$0")/.."
version=19

# The major version a clang-format program reports, e.g. 19 of "Debian clang-format version 19.1.7".
major() {
  "$1" --version 2>/dev/null | sed -nE 's/.*clang-format version ([0-9]+)\..*/\1/p'
}

formatter=""
for candidate in "clang-format-$version" clang-format; do
  if command -v "$candidate" >/dev/null 2>&1 && [ "$(major "$candidate")" = "$version" ]; then
    formatter="$candidate"
    break
  fi
done
if [ -z "$formatter" ]; then
  echo "check-format: the tree is formatted with clang-format $version, which is not installed" \
    "(scripts/install-deps.sh installs clang-format-$version): not checked" >&2
  while IFS= read -r other; do
    echo "check-format: found $other, version $(major "$other"), which is not used" >&2
  done < <(compgen -c clang-format | grep -E '^clang-format(-[0-9]+)?$' | sort -u)
  exit 1
fi
git ls-files '*.h' '*.cpp' | xargs "$formatter" --dry-run -Werror
