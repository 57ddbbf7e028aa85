#!/usr/bin/env bash
# scripts/check-layers.sh on copies of the tree: it passes on the tree as it is, and fails on each
# offence planted in a copy of its own, naming it.
#   test_check_layers.sh SOURCE_DIR [BUILD_DIR]
# The copy holds the files git sees in SOURCE_DIR (the tracked ones and the new ones it does not
# ignore, without BUILD_DIR when that lies inside) and is a git work tree of its own with them
# added, so SOURCE_DIR need not be one.
set -euo pipefail
unset GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE GIT_OBJECT_DIRECTORY
src="$(cd "$1" && pwd -P)"
build="$(cd "${2:-$1}" && pwd -P)"
if ! command -v git >/dev/null 2>&1; then
  echo "test_check_layers: the layer check lists the tree's files with git, which is not installed" \
    "(scripts/install-deps.sh installs it)" >&2
  exit 1
fi
work="$(cd "$(mktemp -d "${TMPDIR:-/tmp}/check-layers.XXXXXX")" && pwd -P)"
trap 'rm -rf "$work"' EXIT

excluded=()
if [[ "$build" == "$src"/* ]]; then excluded=(--exclude="/${build#"$src"/}/"); fi
mkdir "$work/tree"
git -c init.defaultBranch=main init -q "$work/tree"
git -C "$work/tree" --work-tree="$src" ls-files -z --others --exclude-standard "${excluded[@]}" |
  tar -C "$src" --null --no-recursion -T - -cf - | tar -C "$work/tree" -xf -
git -C "$work/tree" add -A

failed=0
# Runs the check on a fresh copy, after `plant` (a shell command run in the copy), with every file
# added to git as a commit would have it. expect_status is the status the check must end with, and
# expect_text a line its output must hold (empty: the output must be empty).
check() {
  local name=$1 plant=$2 expect_status=$3 expect_text=$4 copy="$work/case" status=0 output
  rm -rf "$copy"
  cp -a "$work/tree" "$copy"
  (cd "$copy" && eval "$plant")
  if [ -d "$copy/.git" ]; then git -C "$copy" add -A; fi
  output="$(bash "$copy/scripts/check-layers.sh" 2>&1)" || status=$?
  if [ "$status" != "$expect_status" ]; then
    echo "FAIL $name: the check ended with status $status, not $expect_status; its output:"
    echo "$output"
    failed=1
  elif [ -z "$expect_text" ] && [ -n "$output" ]; then
    echo "FAIL $name: the check should say nothing, and said:"
    echo "$output"
    failed=1
  elif [ -n "$expect_text" ] && ! grep -qxF -- "$expect_text" <<<"$output"; then
    echo "FAIL $name: the check's output lacks the line"
    echo "  $expect_text"
    echo "and is:"
    echo "$output"
    failed=1
  else
    echo "ok   $name"
  fi
}

# The plants go into core/, whose code may use framework/ and visa/ and nothing above them.
check "the tree as it is" ':' 0 ""
check "a quoted include of a layer above" \
  'echo "#include \"app/window_ids.h\"" >>core/models.cpp' 1 \
  'core/models.cpp: includes "app/window_ids.h", which the core layer may not use'
check "the same include in angle brackets" \
  'echo "#include <app/window_ids.h>" >>core/models.cpp' 1 \
  'core/models.cpp: includes <app/window_ids.h>, which the core layer may not use'
check "an include that climbs out of an allowed folder" \
  'echo "#include <framework/../app/window_ids.h>" >>core/models.cpp' 1 \
  'core/models.cpp: includes <framework/../app/window_ids.h>, a project header named with ".." (name it from the top of the tree)'
check "system and Qt headers in angle brackets" \
  'printf "#include <sys/stat.h>\n#include <QtWidgets/QWidget>\n#include <QString>\n" >>core/models.cpp' 0 ""
check "a link to a layer above from a CMake file of the folder" \
  'echo "target_link_libraries(ferro_core PRIVATE ferro_app)" >core/extra.cmake' 1 \
  'core/extra.cmake: links ferro_app, which the core layer may not use'
check "a new folder with code" \
  'mkdir gauges && echo "#include \"app/window_ids.h\"" >gauges/gauge.cpp' 1 \
  'gauges/: holds code (gauges/gauge.cpp) but has no layer rule: give it one in scripts/check-layers.sh (the folders it may use), or name it among the exempt'
check "a new folder with a CMakeLists.txt alone" \
  'mkdir gauges && echo "target_link_libraries(gauges PRIVATE ferro_app)" >gauges/CMakeLists.txt' 1 \
  'gauges/: holds code (gauges/CMakeLists.txt) but has no layer rule: give it one in scripts/check-layers.sh (the folders it may use), or name it among the exempt'
check "a new folder without code" \
  'mkdir notes && echo "Bench notes" >notes/README.md' 0 ""
check "a tree that is not a git work tree" 'rm -rf .git' 2 \
  "check-layers: $work/case is not the top of a git work tree, and git lists the files to check"
exit $failed
