#!/usr/bin/env bash
# Fails when a C++ file of the repository differs from what clang-format (the .clang-format at
# the root) makes of it.
set -euo pipefail
cd "$(dirname "$0")/.."
git ls-files '*.h' '*.cpp' | xargs clang-format --dry-run -Werror
