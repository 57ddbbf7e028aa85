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
  [framework]="Qt6::Core Qt6::Gui Qt6::Widgets"
  [visa]="dl"
  [database]="PkgConfig::SQLITE3 PkgConfig::LIBMDB"
  [scanner]="PkgConfig::XLSXWRITER"
)
# Every library from outside the program that the build links (the tests' and benchmarks' too),
# the other Qt modules framework/ may link, and a library of the system that nothing links. Each is
# planted in every ruled folder; the list is held against the build's own graph, so a library the
# build starts to link must be added here.
outside_libraries="Qt6::Core Qt6::Gui Qt6::Widgets dl PkgConfig::SQLITE3 PkgConfig::LIBMDB
  PkgConfig::XLSXWRITER ZLIB::ZLIB GTest::gtest GTest::gmock benchmark::benchmark m"
outside_libraries=$(echo $outside_libraries)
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
      # The tests' support library forces its printers into the files of whoever links it.
      echo "target_link_libraries(layer_plant_$l PRIVATE ferro_testsupport)"
      echo "$l/: layer_plant_$l links ferro_testsupport, which the $l layer may not use" >>"$expected_table"
      echo "$l/: layer_plant_$l forces tests/support/qt_printers.h into the files it compiles, which the" \
        "$l layer may not use" >>"$expected_table"
      for lib in $planted_libraries; do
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
  # The imported targets each folder finds (with find_package or pkg-config) are seen in that folder
  # and below it: made global, each can be linked from every folder. Who links what is unchanged.
  sed -i '/^project(/a set(CMAKE_FIND_PACKAGE_TARGETS_GLOBAL ON)' CMakeLists.txt
  git grep -lz pkg_ -- '*CMakeLists.txt' '*.cmake' | xargs -0 -r sed -i 's/IMPORTED_TARGET\b/IMPORTED_TARGET GLOBAL/'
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
core/: ferro_core links ferro_app through plant_bridge, which the core layer may not use
scanner/: ferro_scanner links ferro_app, which the scanner layer may not use
records/: ferro_records links plant_objects, which the records layer may not use
EOF

  # Files forced in from the command line, in each spelling the compiler takes and from anywhere in
  # the command, and precompiled headers (one the build makes, which includes what core/ may not
  # use): each judged as an include of the files compiled. All go into core/, each a header of its
  # own that includes only the standard library, so every file still compiles. The CMake variable
  # of the folder reaches its plant target too. What core/ may use, forced in or precompiled, is
  # not reported.
  local root='${FERRODESK_ROOT}'
  {
    echo "target_compile_options(ferro_core PRIVATE -include $root/instruments/virtual_clock.h)"
    echo "target_compile_options(ferro_core PRIVATE --include=$root/instruments/noise.h)"
    echo "target_compile_options(ferro_core PRIVATE -include$root/database/result.h)"
    echo "target_compile_options(ferro_core PRIVATE \"SHELL:-imacros $root/database/record_types.h\")"
    echo "target_compile_options(ferro_core PRIVATE \"SHELL:--imacros $root/database/reading_markers.h\")"
    echo "target_compile_options(ferro_core PRIVATE -Wp,-include,$root/settings/device_settings_ids.h)"
    echo "string(APPEND CMAKE_CXX_FLAGS \" -include $root/instruments/scpi.h\")"
    echo "target_compile_options(ferro_core PRIVATE \"SHELL:-include $root/framework/numbers.h\")"
    echo 'file(WRITE ${CMAKE_CURRENT_BINARY_DIR}/plant_pch.h "#include \"database/record_files.h\"\n")'
    echo "target_precompile_headers(ferro_core PRIVATE <vector> $root/framework/text_fit.h" \
      "$root/app/reading_slots.h \${CMAKE_CURRENT_BINARY_DIR}/plant_pch.h)"
  } >>core/CMakeLists.txt
  for f in app/reading_slots.h instruments/noise.h database/result.h database/record_types.h \
    database/reading_markers.h settings/device_settings_ids.h instruments/scpi.h \
    instruments/virtual_clock.h database/record_files.h; do
    echo "core/: ferro_core forces $f into the files it compiles, which the core layer may not use"
  done >>"$expected_spellings"
  echo "core/: layer_plant_core forces instruments/scpi.h into the files it compiles, which the core" \
    "layer may not use" >>"$expected_spellings"

  # Outside libraries are known by their exact names, and an imported target is judged by what it
  # links, itself or through other imported targets.
  printf '%s\n' 'add_library(Qt6::Bridge INTERFACE IMPORTED)' \
    'target_link_libraries(Qt6::Bridge INTERFACE ferro_database)' \
    'target_link_libraries(ferro_framework PUBLIC Qt6::Bridge)' >>framework/CMakeLists.txt
  printf '%s\n' 'add_library(plant_inner INTERFACE IMPORTED)' \
    'target_link_libraries(plant_inner INTERFACE ferro_framework)' \
    'add_library(PkgConfig::Bridge INTERFACE IMPORTED)' \
    'target_link_libraries(PkgConfig::Bridge INTERFACE plant_inner)' \
    'target_link_libraries(ferro_database PRIVATE PkgConfig::Bridge)' >>database/CMakeLists.txt
  cat >>"$expected_spellings" <<'EOF'
framework/: ferro_framework links Qt6::Bridge, which the framework layer may not use
framework/: ferro_framework links ferro_database through Qt6::Bridge, which the framework layer may not use
database/: ferro_database links PkgConfig::Bridge, which the database layer may not use
database/: ferro_database links ferro_framework through PkgConfig::Bridge, which the database layer may not use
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

# The check's runs configure the build folder, and answer CMake's file API query for its targets.
mkdir -p "$work/build/.cmake/api/v1/query/client-check-layers-test"
: >"$work/build/.cmake/api/v1/query/client-check-layers-test/codemodel-v2"
check "the tree as it is" ':' 0 ""

# The outside libraries the build links, read from its own graph (the tree as it is, configured
# again): each name that a target of the program links in CMake's graph and that is no target of
# the program (the file API lists those) nor a program run as a tool (Qt's moc, drawn as an egg).
# Each must be in outside_libraries. Those of the list that the build knows (a node of its graph)
# or that are a plain library name are planted: a name with "::" that names no target fails the
# configuration.
cmake -S "$work/case" -B "$work/build" --graphviz="$work/links.dot" >"$work/configure.log" 2>&1 || {
  cat "$work/configure.log"
  echo "FAIL the build's graph: configuring the tree as it is failed"
  exit 1
}
cat >"$work/targets.cmake" <<'EOF'
file(GLOB indexes "${BUILD}/.cmake/api/v1/reply/index-*.json")
list(SORT indexes)
list(GET indexes -1 index)
file(READ "${index}" json)
string(JSON model GET "${json}" reply client-check-layers-test codemodel-v2 jsonFile)
file(READ "${BUILD}/.cmake/api/v1/reply/${model}" json)
string(JSON config GET "${json}" configurations 0)
string(JSON count LENGTH "${config}" targets)
math(EXPR last "${count} - 1")
set(text "")
foreach(i RANGE ${last})
  string(JSON name GET "${config}" targets ${i} name)
  string(APPEND text "${name}\n")
endforeach()
file(WRITE "${OUT}" "${text}")
EOF
cmake -DBUILD="$work/build" -DOUT="$work/targets" -P "$work/targets.cmake"
declare -A program=() label=() shape=()
while IFS= read -r name; do program[$name]=1; done <"$work/targets"
linked=""
node_re='^[[:space:]]*"([^"]+)" \[ label = "([^"]*)", shape = ([a-z]+) \];$'
edge_re='^[[:space:]]*"([^"]+)" -> "([^"]+)"'
while IFS= read -r line; do
  if [[ "$line" =~ $node_re ]]; then
    label[${BASH_REMATCH[1]}]=${BASH_REMATCH[2]%%\\n(*}
    shape[${BASH_REMATCH[1]}]=${BASH_REMATCH[3]}
  elif [[ "$line" =~ $edge_re ]]; then
    from=${label[${BASH_REMATCH[1]}]} to=${label[${BASH_REMATCH[2]}]}
    if [ -n "${program[$from]+x}" ] && [ -z "${program[$to]+x}" ] && [ "${shape[${BASH_REMATCH[2]}]}" != egg ]; then
      among "$linked" "$to" || linked+=" $to"
    fi
  fi
done <"$work/links.dot"
known=" ${label[*]} "
planted_libraries=""
for lib in $outside_libraries; do
  if [[ "$lib" != *::* || "$known" == *" $lib "* ]]; then planted_libraries+=" $lib"; fi
done
for lib in $linked; do
  if ! among "$outside_libraries" "$lib"; then
    echo "FAIL the self-test's list of outside libraries lacks $lib, which the build links"
    failed=1
  fi
done
echo "     the outside libraries the build links:$linked"

check "every rule of the table crossed, and the spellings of an include or a link" plant_all 1 \
  "$work/expected-all"
check "a tree that is not a git work tree" 'rm -rf .git' 2 "" \
  "check-layers: $work/case is not the top of a git work tree, and git lists the files to check"
exit $failed
