#!/usr/bin/env bash
# scripts/check-layers.sh on copies of the tree: it passes the tree as it is, and on a copy with
# offences planted it reports each one, and nothing else: an include or a link of each folder into
# every folder (and outside library) its rule does not name, the spellings of an include or a link
# that compile, and the files and folders no rule covers.
#   test_check_layers.sh SOURCE_DIR [BUILD_DIR]
# The copy holds the files git sees in SOURCE_DIR (the tracked ones and the new ones it does not
# ignore, without BUILD_DIR when that lies inside) and is a git work tree of its own with them
# added, so SOURCE_DIR need not be one. Every case uses the same path for its copy and one build
# folder beside it, which the check configures on its first run; later runs configure it again.
set -euo pipefail
unset GIT_DIR GIT_WORK_TREE GIT_INDEX_FILE GIT_OBJECT_DIRECTORY BUILD_DIR
src="$(cd "$1" && pwd -P)"
build="$(cd "${2:-$1}" && pwd -P)"
if ! command -v git >/dev/null 2>&1; then
  echo "test_check_layers: the layer check lists the tree's files with git, which is not installed" \
    "(scripts/install-deps.sh installs it)" >&2
  exit 1
fi
work="$(cd "$(mktemp -d "${TMPDIR:-/tmp}/check-layers-test.XXXXXX")" && pwd -P)"
trap 'rm -rf "$work"' EXIT

excluded=()
if [[ "$build" == "$src"/* ]]; then excluded=(--exclude="/${build#"$src"/}/"); fi
mkdir "$work/tree"
git -c init.defaultBranch=main init -q "$work/tree"
git -C "$work/tree" --work-tree="$src" ls-files -z --others --exclude-standard "${excluded[@]}" |
  tar -C "$src" --null --no-recursion -T - -cf - | tar -C "$work/tree" -xf -
git -C "$work/tree" add -A

failed=0
# Runs the check on a fresh copy, after `plant` (a shell function or command run in the copy), with
# every file git does not ignore added as a commit would have it. The check must end with
# expect_status and print exactly the lines of the file expect_lines (none when it is empty);
# expect_error, when given, is a line its error output must hold.
check() {
  local name=$1 plant=$2 expect_status=$3 expect_lines=$4 expect_error=${5:-} copy="$work/case"
  local status=0
  rm -rf "$copy"
  cp -a "$work/tree" "$copy"
  (cd "$copy" && eval "$plant")
  if [ -d "$copy/.git" ]; then git -C "$copy" add -A; fi
  bash "$copy/scripts/check-layers.sh" "$work/build" >"$work/out" 2>"$work/err" || status=$?
  sort "$work/out" >"$work/got"
  sort -u "${expect_lines:-/dev/null}" >"$work/want"
  if [ "$status" != "$expect_status" ]; then
    echo "FAIL $name: the check ended with status $status, not $expect_status"
  elif ! cmp -s "$work/got" "$work/want"; then
    echo "FAIL $name: the check's report differs from the one expected"
  elif [ -n "$expect_error" ] && ! grep -qxF -- "$expect_error" "$work/err"; then
    echo "FAIL $name: the check's error output lacks the line"
    echo "  $expect_error"
  else
    echo "ok   $name"
    return 0
  fi
  failed=1
  comm -13 "$work/got" "$work/want" | sed 's/^/  not reported: /'
  comm -23 "$work/got" "$work/want" | sed 's/^/  reported, not expected: /'
  sed 's/^/  error output: /' "$work/err"
}

# The layer table as the design gives it: the folders (and the one header) each folder may use
# beside its own, and the outside libraries it links.
declare -A may_use=(
  [app]="core framework visa database settings records scanner instruments"
  [settings]="core framework visa"
  [records]="core framework visa database"
  [scanner]="core framework visa"
  [core]="framework visa"
  [framework]=""
  [visa]=""
  [instruments]="visa/backend.h"
  [database]=""
  [usbgadget]="instruments"
  [packaging]=""
)
declare -A may_link=(
  [framework]="Qt6::Widgets"
  [visa]="dl"
  [database]="PkgConfig::SQLITE3 PkgConfig::LIBMDB"
)
outside_libraries="Qt6::Widgets dl PkgConfig::SQLITE3 PkgConfig::LIBMDB m"
ruled=$(printf '%s\n' "${!may_use[@]}" | sort)

# Whether the word $2 is one of the words $1.
among() { [[ " $1 " == *" $2 "* ]]; }

# Every rule of the table, crossed: each ruled folder L gets a header that includes a header of
# every other folder M (the exempt tests and bench too), and a target of its own (layer_plant_L) that
# links the plant target of every other ruled folder, the tests' support library and each outside
# library. What the table does not allow must be reported, each on its own line.
expected_table="$work/expected-table"
: >"$expected_table"
plant_table() {
  local l m lib folders
  folders="$ruled tests bench"
  for m in $folders; do printf '#pragma once\n' >"$m/layer_plant_target.h"; done
  for l in $ruled; do
    for m in $folders; do
      [ "$m" != "$l" ] || continue
      printf '#pragma once\n#include "%s/layer_plant_target.h"\n' "$m" >"$l/layer_plant_$m.h"
      among "${may_use[$l]}" "$m" ||
        echo "$l/layer_plant_$m.h: includes $m/layer_plant_target.h, which the $l layer may not use" >>"$expected_table"
    done
    printf '// The source of a target that only links.\n' >"$l/layer_plant.cpp"
    # At the top of the folder's CMake file, before anything there that links every target after it.
    {
      echo "add_library(layer_plant_$l STATIC \${CMAKE_CURRENT_SOURCE_DIR}/layer_plant.cpp)"
      echo "target_include_directories(layer_plant_$l PRIVATE \${FERRODESK_ROOT})"
      for m in $ruled; do
        [ "$m" != "$l" ] || continue
        echo "target_link_libraries(layer_plant_$l PRIVATE layer_plant_$m)"
        among "${may_use[$l]}" "$m" ||
          echo "$l/: layer_plant_$l links layer_plant_$m, which the $l layer may not use" >>"$expected_table"
      done
      echo "target_link_libraries(layer_plant_$l PRIVATE ferro_testsupport)"
      echo "$l/: layer_plant_$l links ferro_testsupport, which the $l layer may not use" >>"$expected_table"
      for lib in $outside_libraries; do
        echo "target_link_libraries(layer_plant_$l PRIVATE $lib)"
        among "${may_link[$l]:-}" "$lib" ||
          echo "$l/: layer_plant_$l links $lib, which the $l layer may not use" >>"$expected_table"
      done
    } >"$l/layer_plant.txt"
    cat "$l/CMakeLists.txt" >>"$l/layer_plant.txt"
    mv "$l/layer_plant.txt" "$l/CMakeLists.txt"
  done
  # The one header of the VISA layer that the simulated instruments may include.
  printf '#pragma once\n#include "visa/backend.h"\n' >instruments/layer_plant_backend.h
}

# The spellings of an include or a link that compile, and the files no rule covers: each reported on
# a line of its own. Most go into core/, whose code may use framework/ and visa/ and nothing above.
expected_spellings="$work/expected-spellings"
window="app/window_ids.h"
plant_spellings() {
  local f
  printf '#define HDR "%s"\n#include HDR\n' "$window" >core/plant_macro.cpp
  printf '#include \\\n  "%s"\n' "$window" >core/plant_continued.cpp
  printf '#include /* */ "%s"\n' "$window" >core/plant_comment.cpp
  printf '%%:include "%s"\n' "$window" >core/plant_digraph.cpp
  printf '#import "%s"\n' "$window" >core/plant_import.cpp
  printf '#include <%s>\n' "$window" >core/plant_angle.cpp
  printf '#include "framework/../%s"\n' "$window" >core/plant_climb.cpp
  printf '#include <QtGlobal>\n#if QT_VERSION >= 0x060000\n#include "%s"\n#endif\n' "$window" \
    >core/plant_conditional.cpp
  printf '#include "window_ids.h"\n' >core/plant_folderless.cpp
  echo 'target_include_directories(ferro_core PRIVATE ${FERRODESK_ROOT}/app)' >>core/CMakeLists.txt
  ln -s "../$window" core/plant_linked.h
  printf '#include "core/plant_linked.h"\n' >core/plant_symlink.cpp
  ln -s ../app core/plant_folder
  printf '#include "core/plant_folder/window_ids.h"\n' >core/plant_folder_user.cpp
  printf '#include "%s"\n' "$window" >core/plant_ignored.cpp
  echo "/core/plant_ignored.cpp" >>.gitignore
  printf '#pragma once\n#include "%s"\n' "$window" >core/plant_orphan.h
  for f in macro continued comment digraph import angle climb conditional folderless symlink \
    folder_user ignored; do
    echo "core/plant_$f.cpp: includes $window, which the core layer may not use"
  done >"$expected_spellings"
  cat >>"$expected_spellings" <<'EOF'
core/plant_orphan.h: includes app/window_ids.h, which the core layer may not use
core/plant_linked.h: a symbolic link to app/window_ids.h, outside core/
core/plant_folder: a symbolic link to app, outside core/
EOF
  # The headers of the system and of Qt, in either form, are no layer's.
  printf '#include <sys/stat.h>\n#include <QtWidgets/QWidget>\n#include <QString>\n' >core/plant_system.cpp

  echo 'target_sources(ferro_core PRIVATE ${FERRODESK_ROOT}/app/about_dlg.cpp)' >>core/CMakeLists.txt
  echo "core/: ferro_core compiles app/about_dlg.cpp, which the core layer may not use" >>"$expected_spellings"
  printf '// Listed by no target.\n' >usbgadget/plant_unbuilt.cpp
  echo "usbgadget/plant_unbuilt.cpp: no target of the build compiles it" >>"$expected_spellings"

  echo 'target_link_libraries(ferro_core PRIVATE ferro_app)' >>CMakeLists.txt
  echo 'target_link_libraries(ferro_settings PRIVATE ferro_records)' >>tests/CMakeLists.txt
  echo 'TARGET_LINK_LIBRARIES(ferro_visa PUBLIC ferro_instruments)' >>visa/CMakeLists.txt
  sed -i '1i link_libraries(ferro_scanner)' records/CMakeLists.txt
  echo 'target_link_libraries(ferro_database PRIVATE ferro_framework)' >database/plant_links.cmake
  echo 'include(plant_links.cmake)' >>database/CMakeLists.txt
  sed -i 's/^\(target_link_libraries(ferro_framework PUBLIC \)Qt6::Widgets)$/\1"Qt6::Widgets;ferro_database")/' \
    framework/CMakeLists.txt
  printf '%s\n' 'add_library(plant_bridge INTERFACE)' 'target_link_libraries(plant_bridge INTERFACE ferro_app)' \
    'target_link_libraries(ferro_core PRIVATE plant_bridge)' >>tests/CMakeLists.txt
  printf '%s\n' 'add_library(plant_app_alias ALIAS ferro_app)' >>app/CMakeLists.txt
  printf '%s\n' 'target_link_libraries(ferro_scanner PRIVATE plant_app_alias)' >>CMakeLists.txt
  printf '%s\n' 'add_library(plant_objects OBJECT ${FERRODESK_ROOT}/app/about_dlg.cpp)' \
    'target_include_directories(plant_objects PRIVATE ${FERRODESK_ROOT})' \
    'target_link_libraries(plant_objects PRIVATE Qt6::Widgets)' \
    'target_sources(ferro_records PRIVATE $<TARGET_OBJECTS:plant_objects>)' >>tests/CMakeLists.txt
  cat >>"$expected_spellings" <<'EOF'
core/: ferro_core links ferro_app, which the core layer may not use
settings/: ferro_settings links ferro_records, which the settings layer may not use
visa/: ferro_visa links ferro_instruments, which the visa layer may not use
records/: ferro_records links ferro_scanner, which the records layer may not use
database/: ferro_database links ferro_framework, which the database layer may not use
framework/: ferro_framework links ferro_database, which the framework layer may not use
core/: ferro_core links plant_bridge, which the core layer may not use
scanner/: ferro_scanner links ferro_app, which the scanner layer may not use
records/: ferro_records links plant_objects, which the records layer may not use
EOF

  # Folders and files that no rule covers, and what would hide a link from the check.
  mkdir gauges
  printf '#include "%s"\n' "$window" >gauges/gauge.cpp
  mkdir notes
  echo "Bench notes" >notes/README.md
  printf '// At the top of the tree.\n' >plant_top.cpp
  printf '%s\n' 'add_executable(plant_top ${FERRODESK_ROOT}/app/main.cpp)' \
    'target_link_libraries(plant_top PRIVATE ferro_app ferro_instruments)' >>CMakeLists.txt
  echo 'set(GRAPHVIZ_GRAPH_NAME plants)' >CMakeGraphVizOptions.cmake
  cat >>"$expected_spellings" <<'EOF'
gauges/: holds code (gauges/gauge.cpp) but has no layer rule: give it one in scripts/check-layers.sh (the folders it may use), or name it among the exempt
plant_top.cpp: a source file at the top of the tree, outside every folder and its rule
CMakeLists.txt: defines a target (plant_top) at the top of the tree, outside every folder and its rule
CMakeGraphVizOptions.cmake: changes the graph of links the check reads: remove it
EOF
}

plant_all() {
  plant_spellings
  plant_table
  cat "$expected_table" "$expected_spellings" >"$work/expected-all"
}

check "the tree as it is" ':' 0 ""
check "every rule of the table crossed, and the spellings of an include or a link" plant_all 1 \
  "$work/expected-all"
check "a tree that is not a git work tree" 'rm -rf .git' 2 "" \
  "check-layers: $work/case is not the top of a git work tree, and git lists the files to check"
exit $failed
