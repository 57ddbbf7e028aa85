#!/usr/bin/env bash
# Fails when the build crosses the program's layers the wrong way: an include or a link that a
# folder may not use, a file of a ruled folder that no target compiles, a symbolic link that leaves
# its folder, or a folder that holds code and has no rule here.
#   scripts/check-layers.sh [BUILD_DIR]    (default: $BUILD_DIR, or build)
#
# It reads the graph the build itself has, not the text of the files: what the compiler opens and
# what CMake links, so that no spelling of an include or a link (a macro, a line continuation, a
# comment, a digraph, #import, an include folder of another layer, a symbolic link, a file git
# ignores, a file forced in from the command line, a precompiled header, a link made from any CMake
# file, an imported target of any name) changes the answer.
# - Includes: each compile command of the build (compile_commands.json) is run again in
#   dependency-only mode (-M) with -H, which lists every file the compiler opens and which file
#   opened it; each header of a ruled folder is also run alone with the flags of a target of its
#   folder, so a header that no object file includes is read too. -H leaves out what the command
#   forces in (-include or -imacros in any spelling, and a precompiled header's header, which CMake
#   forces in with -include) and all that it opens: the flags of each command are also run through
#   the preprocessor alone (-E) over an empty file, once for the commands that share them, and its
#   line markers show these files (with -E, GCC reads a precompiled header's own header, not its
#   .gch). Each file opened is judged against the rule of the file that opened it, both by real
#   path: the folder that holds it, or for a file the build made or a file outside the tree, the
#   folder of the target compiled. A file forced in is judged as an include of the file compiled,
#   as is each file that a forced file made by the build (a precompiled header's cmake_pch.hxx) or
#   lying outside the tree opens. A target may compile the files of the folders its own folder may
#   use.
# - Links: every target's links as CMake resolves them (its --graphviz output), with the folder
#   that defines each target (CMake's file API). A library from outside the program is known by its
#   exact name; a link to an outside name that a folder's list does not hold fails, and so does an
#   outside target (an imported target, or an INTERFACE library, which CMake places in no folder)
#   that links, itself or through other outside targets, a target of the program that the folder
#   linking it may not use.
# BUILD_DIR is configured when it has no build yet (as scripts/build.sh does) and configured again
# on every run, which takes seconds. The files the build makes with Qt's moc are made when missing
# (with a Ninja build; a Make build must be built first). It needs cmake, the build's compiler,
# git and, for missing generated files, ninja. JOBS sets how many compilers run at once (default:
# the number of processors).
#
# Each folder may include its own headers and those of the folders listed for it, and link its own
# targets and those of the same folders. tests, bench and fuzz may include and link anything. The
# simulated instruments reach the VISA layer only through the interface of its backends
# (visa/backend.h, which includes what it needs), which needs no link. Each folder also links the
# outside libraries listed for it, by their exact names, and the tools every target depends on, and
# nothing else: the VISA layer links no simulated instrument, only libdl.
#
# A top folder that holds code (C or C++ sources and headers, CMake files, as git lists them: the
# tracked files and the new ones it does not ignore) or a target needs a rule here or a place among
# the exempt folders; a new folder fails until it has one. A folder without code needs none: lang
# (the language file), DB (the records folder), scripts (shell) and .ci. packaging holds the install
# and package rules (CMake) and may use nothing.
set -euo pipefail
set -f # the tables and names are split on spaces: no file names are expanded
cd "$(dirname "$0")/.."

declare -A allowed=(
  [framework]="framework"
  [instruments]="instruments visa/backend.h"
  [usbgadget]="usbgadget instruments"
  [visa]="visa"
  [database]="database"
  [core]="core framework visa"
  [settings]="settings core framework visa"
  [records]="records core framework visa database"
  [scanner]="scanner core framework visa"
  [app]="app core framework visa database settings records scanner instruments"
  [packaging]="packaging"
)
exempt=" tests bench fuzz "

# What each layer links from outside the program, beside the targets of the folders it may use:
# exact names as CMake's graph gives them (the imported targets of Qt and pkg-config, libdl by name).
declare -A outside=(
  [framework]="Qt6::Core Qt6::Gui Qt6::Widgets"
  [visa]="dl"
  [database]="PkgConfig::SQLITE3 PkgConfig::LIBMDB"
  [scanner]="PkgConfig::XLSXWRITER"
)
# What every target depends on: Qt's moc, which CMake runs on the sources of each target.
tools="Qt6::moc"

source_re='\.(c|cc|cpp|cxx)$'
header_re='\.(h|hh|hpp|hxx|inl|ipp)$'

root="$(pwd -P)"
if [ "$(git rev-parse --show-toplevel 2>/dev/null)" != "$root" ]; then
  echo "check-layers: $(pwd) is not the top of a git work tree, and git lists the files to check" >&2
  exit 2
fi
build="${1:-${BUILD_DIR:-build}}"
jobs="${JOBS:-$(nproc)}"
work="$(mktemp -d "${TMPDIR:-/tmp}/check-layers.XXXXXX")"
trap 'rm -rf "$work"' EXIT

status=0
findings="$work/findings"
: >"$findings"
# Records one finding (a line of the report).
finding() { printf '%s\n' "$*" >>"$findings"; }
# A real path as the report shows it: from the top of the tree when it lies there.
shown() {
  if [[ "$1" == "$root/"* ]]; then printf '%s' "${1#"$root/"}"; else printf '%s' "$1"; fi
}

# --- The folders: which have code, and which files the ruled ones hold.
declare -A unruled=() # a folder with code and no rule: its first code file or target
while IFS= read -r file; do
  [ -f "$file" ] || continue # tracked, but deleted in the work tree
  case "${file##*/}" in
    *.c | *.cc | *.cpp | *.cxx | *.h | *.hh | *.hpp | *.hxx | *.inl | *.ipp) kind=source ;;
    CMakeLists.txt | *.cmake) kind=cmake ;;
    *) continue ;;
  esac
  if [[ "$file" != */* ]]; then
    # The top CMakeLists.txt only joins the folders; a source file there has no folder to rule it.
    [ "$kind" = source ] && finding "$file: a source file at the top of the tree, outside every folder and its rule"
    continue
  fi
  layer=${file%%/*}
  if [[ "$exempt" != *" $layer "* && -z "${allowed[$layer]+x}" && -z "${unruled[$layer]+x}" ]]; then
    unruled[$layer]=$file
  fi
done < <(git -c core.quotePath=false ls-files --cached --others --exclude-standard)

if [ -e CMakeGraphVizOptions.cmake ]; then
  finding "CMakeGraphVizOptions.cmake: changes the graph of links the check reads: remove it"
fi

# Every file of the ruled folders, as the file system has it (git-ignored files too), by path
# from the top of the tree. A symbolic link must stay inside its folder.
ruled_sources=()
ruled_headers=()
for layer in $(printf '%s\n' "${!allowed[@]}" | sort); do
  [ -e "$layer" ] || [ -L "$layer" ] || continue
  while IFS= read -r -d '' file; do
    if [ -L "$file" ]; then
      real="$(realpath -m -- "$file")"
      if [[ "$real" != "$root/$layer" && "$real" != "$root/$layer/"* ]]; then
        finding "$file: a symbolic link to $(shown "$real"), outside $layer/"
      fi
      continue
    fi
    [ -f "$file" ] || continue
    if [[ "$file" =~ $source_re ]]; then
      ruled_sources+=("$file")
    elif [[ "$file" =~ $header_re ]]; then
      ruled_headers+=("$file")
    fi
  done < <(find "$layer" \( -type f -o -type l \) -print0)
done

# --- The build's graph: configure (again), with CMake's file API query and its link graph.
if [ ! -f "$build/CMakeCache.txt" ]; then
  generator=()
  if command -v ninja >/dev/null 2>&1; then generator=(-G Ninja); fi
  echo "check-layers: configuring $build, which holds no build yet" >&2
  if ! cmake -S "$root" -B "$build" "${generator[@]}" >"$work/configure.log" 2>&1; then
    cat "$work/configure.log" >&2
    echo "check-layers: configuring $build failed" >&2
    exit 2
  fi
fi
build="$(cd "$build" && pwd -P)"
if [ -e "$build/CMakeGraphVizOptions.cmake" ]; then
  finding "$build/CMakeGraphVizOptions.cmake: changes the graph of links the check reads: remove it"
fi
query="$build/.cmake/api/v1/query/client-check-layers"
mkdir -p "$query"
: >"$query/codemodel-v2"
mkdir "$work/graph"
if ! cmake -S "$root" -B "$build" --graphviz="$work/graph/links.dot" >"$work/configure.log" 2>&1; then
  cat "$work/configure.log" >&2
  echo "check-layers: configuring $build failed" >&2
  exit 2
fi

# compile_commands.json and the file API's codemodel, read with CMake's own JSON reader:
#   targets.tsv  a target, a tab, the folder (from the top of the tree) of the CMake file defining it
#   units.tsv    per compile command: number, target, directory, compiler, language, source file;
#                its flags without the compiler, the object, -c and the source in units/NUMBER.rsp
#                (a response file of the compiler, each character quoted)
mkdir "$work/units"
cat >"$work/read-build.cmake" <<'EOF'
function(refuse what)
  message(FATAL_ERROR "check-layers: ${what}")
endfunction()
function(plain value what)
  if(value MATCHES "[\t\n]")
    refuse("${what} holds a tab or a line break: ${value}")
  endif()
endfunction()

file(GLOB indexes "${BUILD}/.cmake/api/v1/reply/index-*.json")
if(NOT indexes)
  refuse("CMake wrote no file API reply in ${BUILD}")
endif()
list(SORT indexes)
list(GET indexes -1 index)
file(READ "${index}" json)
string(JSON model_file ERROR_VARIABLE error GET "${json}" reply client-check-layers codemodel-v2 jsonFile)
if(error)
  refuse("the file API reply ${index} has no codemodel: ${error}")
endif()
file(READ "${BUILD}/.cmake/api/v1/reply/${model_file}" json)
string(JSON config GET "${json}" configurations 0)
string(JSON count LENGTH "${config}" targets)
set(text "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON name GET "${config}" targets ${i} name)
  string(JSON dir GET "${config}" targets ${i} directoryIndex)
  string(JSON source GET "${config}" directories ${dir} source)
  plain("${name}" "a target's name")
  plain("${source}" "a folder's name")
  string(APPEND text "${name}\t${source}\n")
endforeach()
file(WRITE "${OUT}/targets.tsv" "${text}")

if(NOT EXISTS "${BUILD}/compile_commands.json")
  refuse("${BUILD} has no compile_commands.json")
endif()
file(READ "${BUILD}/compile_commands.json" json)
string(JSON count LENGTH "${json}")
set(text "")
math(EXPR last "${count} - 1")
foreach(i RANGE ${last})
  string(JSON entry GET "${json}" ${i})
  string(JSON dir GET "${entry}" directory)
  string(JSON file GET "${entry}" file)
  string(JSON command ERROR_VARIABLE error GET "${entry}" command)
  if(error)
    refuse("compile command ${i} has no \"command\": ${error}")
  endif()
  if(command MATCHES "[][;]")
    refuse("the compile command of ${file} holds [, ] or ;, which the check cannot take apart: ${command}")
  endif()
  separate_arguments(args UNIX_COMMAND "${command}")
  list(POP_FRONT args compiler)
  set(rsp "")
  set(target "")
  set(skip "")
  set(found 0)
  foreach(arg IN LISTS args)
    if(skip STREQUAL "object")
      if(arg MATCHES "(^|/)CMakeFiles/([^/]+)\\.dir/")
        set(target "${CMAKE_MATCH_2}")
      endif()
      set(skip "")
      continue()
    elseif(skip)
      set(skip "")
      continue()
    endif()
    if(arg STREQUAL "-o")
      set(skip "object")
    elseif(arg MATCHES "^-M[TFQ]$")
      set(skip "next")
    elseif(arg MATCHES "^-(c|MD|MMD)$")
    elseif(arg STREQUAL file)
      math(EXPR found "${found} + 1")
    elseif(arg STREQUAL "")
      string(APPEND rsp "\"\"\n")
    else()
      string(REGEX REPLACE "([^A-Za-z0-9_./=+,:@%-])" "\\\\\\1" quoted "${arg}")
      string(APPEND rsp "${quoted}\n")
    endif()
  endforeach()
  if(NOT target OR NOT found EQUAL 1)
    refuse("the compile command of ${file} names no object of a target, or its source not once: ${command}")
  endif()
  set(language "c++")
  if(file MATCHES "\\.c$")
    set(language "c")
  endif()
  foreach(value IN ITEMS "${dir}" "${file}" "${compiler}")
    plain("${value}" "a compile command")
  endforeach()
  file(WRITE "${OUT}/units/${i}.rsp" "${rsp}")
  string(APPEND text "${i}\t${target}\t${dir}\t${compiler}\t${language}\t${file}\n")
endforeach()
file(WRITE "${OUT}/units.tsv" "${text}")
EOF
if ! cmake -DBUILD="$build" -DOUT="$work" -P "$work/read-build.cmake" >"$work/read.log" 2>&1; then
  cat "$work/read.log" >&2
  exit 2
fi

# The layer of a real path: the folder of the tree that holds it, for a file the build made the
# folder of the build that holds it (named as the tree's), and "" for a file at the top or outside.
layer_of() {
  local path=$1 rest
  if [[ "$path" == "$build/"* ]]; then
    rest=${path#"$build/"}
  elif [[ "$path" == "$root/"* ]]; then
    rest=${path#"$root/"}
  else
    layer=""
    return
  fi
  if [[ "$rest" == */* ]]; then layer=${rest%%/*}; else layer=""; fi
}
is_ruled() { [[ -n "$1" && -n "${allowed[$1]+x}" && "$exempt" != *" $1 "* ]]; }
# Whether the layer $1 may use the file at the real path $2.
may_use() {
  local user=$1 path=$2 a layer
  layer_of "$path"
  for a in ${allowed[$user]}; do
    if [[ "$a" == */* ]]; then
      [[ "$path" == "$root/$a" ]] && return 0
    elif [ "$layer" = "$a" ]; then
      return 0
    fi
  done
  return 1
}

declare -A target_layer=()
top_target=""
while IFS=$'\t' read -r name folder; do
  if [ "$folder" = . ]; then
    target_layer[$name]=""
    [ -n "$top_target" ] || top_target=$name
    continue
  fi
  layer=${folder%%/*}
  target_layer[$name]=$layer
  if [[ "$exempt" != *" $layer "* && -z "${allowed[$layer]+x}" && -z "${unruled[$layer]+x}" ]]; then
    unruled[$layer]="the target $name"
  fi
done <"$work/targets.tsv"
if [ -n "$top_target" ]; then
  finding "CMakeLists.txt: defines a target ($top_target) at the top of the tree, outside every folder and its rule"
fi

# --- Links: each edge of CMake's graph from a target of a ruled folder.
# A node's label is its name, with a quote escaped and each ALIAS of it added as "\n(alias)".
declare -A node=()
declare -A links_of=() # per node that no folder defines (an outside one): what it links, a line each
project_edges=()        # "from<TAB>to" for each link of a target that a folder defines
node_re='^[[:space:]]*"([^"]+)" \[ label = "(.*)", shape = [a-z]+ \];$'
while IFS= read -r line; do
  if [[ "$line" =~ $node_re ]]; then
    label=${BASH_REMATCH[2]}
    label=${label%%\\n(*}
    node[${BASH_REMATCH[1]}]=${label//\\\"/\"}
  elif [[ "$line" =~ ^[[:space:]]*\"([^\"]+)\"\ -\>\ \"([^\"]+)\" ]]; then
    from=${node[${BASH_REMATCH[1]}]-}
    to=${node[${BASH_REMATCH[2]}]-}
    if [ -z "$from" ] || [ -z "$to" ]; then
      echo "check-layers: CMake's graph names a node it did not define: $line" >&2
      exit 2
    fi
    if [ -n "${target_layer[$from]+x}" ]; then
      project_edges+=("$from"$'\t'"$to")
    else
      links_of[$from]+="$to"$'\n'
    fi
  fi
done <"$work/graph/links.dot"

# The targets of the program that the outside node $1 links, itself or through other outside nodes
# (a line each, in through[$1]): whoever links the node links them.
declare -A through=()
reach_through() {
  local start=$1 name next queue=("$1") found=""
  local -A seen=(["$1"]=1)
  while [ ${#queue[@]} -gt 0 ]; do
    name=${queue[0]}
    queue=("${queue[@]:1}")
    while IFS= read -r next; do
      [ -n "$next" ] && [ -z "${seen[$next]+x}" ] || continue
      seen[$next]=1
      if [ -n "${target_layer[$next]+x}" ]; then
        found+="$next"$'\n'
      else
        queue+=("$next")
      fi
    done <<<"${links_of[$name]-}"
  done
  through[$start]=$found
}
# Whether the layer $1 may link the target of the program $2.
may_link() {
  local a
  for a in ${allowed[$1]}; do
    [[ "$a" != */* && "${target_layer[$2]}" == "$a" ]] && return 0
  done
  return 1
}
# Whether the layer $1 may link the outside name $2: a name of its list, or a tool.
may_link_outside() {
  local a
  for a in ${outside[$1]:-} $tools; do
    [ "$2" = "$a" ] && return 0
  done
  return 1
}
for edge in ${project_edges[@]+"${project_edges[@]}"}; do
  from=${edge%%$'\t'*}
  to=${edge#*$'\t'}
  layer=${target_layer[$from]}
  is_ruled "$layer" || continue
  if [ -n "${target_layer[$to]+x}" ]; then
    may_link "$layer" "$to" || finding "$layer/: $from links $to, which the $layer layer may not use"
    continue
  fi
  may_link_outside "$layer" "$to" || finding "$layer/: $from links $to, which the $layer layer may not use"
  [ -n "${through[$to]+x}" ] || reach_through "$to"
  while IFS= read -r target; do
    [ -n "$target" ] || continue
    may_link "$layer" "$target" ||
      finding "$layer/: $from links $target through $to, which the $layer layer may not use"
  done <<<"${through[$to]}"
done

# --- Includes: the compile commands to run again, and the headers to run alone.
# jobs.tsv: number, directory, compiler, response file, language, file, target, and the layer whose
# rule judges what the command forces in: the folder of the file compiled, or for a file the build
# made or a file outside the tree, the folder of the target.
declare -A compiled=()   # the real path of each file the build compiles
declare -A flags_of=()   # per ruled folder, a compile command of one of its targets
missing=()               # compile commands whose source the build has not made yet
: >"$work/jobs.tsv"
: >"$work/main-edges"
# The real path of each compile command's source, after it (one call of realpath for them all).
awk -F '\t' '{ print substr($6, 1, 1) == "/" ? $6 : $3 "/" $6 }' "$work/units.tsv" |
  xargs -r -d '\n' realpath -m -- | paste "$work/units.tsv" - >"$work/units-real.tsv"
while IFS=$'\t' read -r n target dir compiler language file real; do
  if [ -z "${target_layer[$target]+x}" ]; then
    echo "check-layers: the compile command of $file is for $target, a target CMake does not list" >&2
    exit 2
  fi
  compiled[$real]=1
  layer_of "$real"
  main_layer=$layer
  layer=${target_layer[$target]}
  if [[ "$real" == "$root/"* && "$real" != "$build/"* ]]; then
    if [ -z "$main_layer" ]; then
      finding "$(shown "$real"): a source file at the top of the tree, outside every folder and its rule"
    elif [[ "$exempt" != *" $main_layer "* && -z "${allowed[$main_layer]+x}" && -z "${unruled[$main_layer]+x}" ]]; then
      unruled[$main_layer]=$(shown "$real")
    fi
  else
    main_layer=""
  fi
  is_ruled "$layer" || is_ruled "$main_layer" || continue
  if is_ruled "$layer"; then
    if [[ "$real" == "$root/"* || "$real" == "$build/"* ]]; then
      printf '@%s\t%s\n' "$target" "$real" >>"$work/main-edges"
    fi
    if [ "$main_layer" = "$layer" ] && [ -z "${flags_of[$layer]+x}" ]; then
      flags_of[$layer]="$dir"$'\t'"$compiler"$'\t'"$work/units/$n.rsp"$'\t'"$language"$'\t'"$target"
    fi
  fi
  [ -e "$real" ] || missing+=("$real")
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "u$n" "$dir" "$compiler" "$work/units/$n.rsp" "$language" \
    "$real" "$target" "${main_layer:-$layer}" >>"$work/jobs.tsv"
done <"$work/units-real.tsv"

for file in "${ruled_sources[@]}"; do
  [ -n "${compiled[$root/$file]+x}" ] || finding "$file: no target of the build compiles it"
done
h=0
for file in "${ruled_headers[@]}"; do
  layer=${file%%/*}
  if [ -z "${flags_of[$layer]+x}" ]; then
    finding "$file: no target of $layer/ compiles code, so nothing gives this header its flags"
    continue
  fi
  IFS=$'\t' read -r dir compiler rsp language target <<<"${flags_of[$layer]}"
  h=$((h + 1))
  printf '%s\t%s\t%s\t%s\t%s\t%s\t%s\t%s\n' "h$h" "$dir" "$compiler" "$rsp" "$language" "$root/$file" \
    "$target" "$layer" >>"$work/jobs.tsv"
done

# The sources the build makes (Qt's moc) that it has not made yet, made as the build makes them,
# without building what the build would build before them.
if [ ${#missing[@]} -gt 0 ]; then
  if [ ! -f "$build/build.ninja" ]; then
    echo "check-layers: $build has not made $(shown "${missing[0]}") yet: build it first" \
      "(scripts/build.sh, or cmake --build $build)" >&2
    exit 2
  fi
  for file in "${missing[@]}"; do
    # A file names the step that makes it when the build lists it as an output; the step's last
    # command is the one that makes it (ninja -t commands -s).
    if ! step="$(cd "$build" && ninja -t commands -s "${file#"$build/"}" 2>/dev/null)" || [ -z "$step" ]; then
      echo "check-layers: $build does not say how to make $(shown "$file"): build it first (scripts/build.sh)" >&2
      exit 2
    fi
    printf '%s\n' "$step"
  done | sort -u | xargs -d '\n' -P "$jobs" -n 1 sh -c '(eval "$1") >/dev/null' sh || {
    echo "check-layers: making the generated sources in $build failed" >&2
    exit 2
  }
fi

# Each job runs the compiler in dependency-only mode with -H, which lists each file it opens, one
# line each, behind as many dots as the file is deep in the include stack. What it opened before a
# failure is read too, and the failure is reported.
mkdir "$work/logs" "$work/forced"
: >"$work/groups.tsv"
while IFS=$'\t' read -r id dir compiler rsp language file target judge; do
  printf '%s\0' "$dir" "$compiler" "@$rsp" "$language" "$file" "$work/logs/$id"
done <"$work/jobs.tsv" | xargs -0 -n 6 -P "$jobs" sh -c \
  'cd "$1" && "$2" "$3" -M -MF /dev/null -H -x "$4" "$5" 2>"$6.log" || : >"$6.failed"' sh || {
  echo "check-layers: running the compiler over the build's files failed" >&2
  exit 2
}

# The preprocessor's line markers (# LINE "FILE" FLAGS, the name quoted as a C string; flag 1
# enters FILE, flag 2 returns to it) written as -H writes the files opened, with a "+" before the
# dots of a file forced in from the command line and of the files below it. The compiler's own
# names in angle brackets (<built-in>, <command-line>) are no files and take no level; a file
# entered from one is forced in.
cat >"$work/markers.awk" <<'AWK'
function own(file) { return file ~ /^<.*>$/ }
BEGIN { k = 0 }
{
  rest = $0
  sub(/^# [0-9]+ "/, "", rest)
  file = ""
  for (i = 1; i <= length(rest); i++) {
    c = substr(rest, i, 1)
    if (c == "\"") break
    if (c == "\\") {
      c = substr(rest, ++i, 1)
      if (c ~ /[0-7]/) {
        v = 0
        for (j = 0; j < 3 && c ~ /[0-7]/; j++) {
          v = v * 8 + index("01234567", c) - 1
          c = substr(rest, ++i, 1)
        }
        i--
        c = sprintf("%c", v)
      }
    }
    file = file c
  }
  flags = " " substr(rest, i + 1) " "
  if (flags ~ / 1 /) {
    k++
    name[k] = file
    level[k] = level[k - 1] + !own(file)
    forced[k] = forced[k - 1] || own(name[k - 1])
    if (!own(file)) {
      dots = forced[k] ? "+" : ""
      for (j = 0; j < level[k]; j++) dots = dots "."
      print dots " " file
    }
  } else {
    if (flags ~ / 2 / && k > 0) k--
    name[k] = file
  }
}
AWK

# What the commands force in, which -H leaves out: the jobs that share a folder, a compiler, a
# language and their flags (a group) force in the same files, which the preprocessor shows when it
# runs the group's flags over an empty file (-E, whose line markers show them; GCC reads a
# precompiled header's own header there, not its .gch). groups.tsv: group, directory, compiler,
# response file, language; job-groups.tsv: job, group, directory.
awk -F '\t' -v groups="$work/groups.tsv" '
  {
    if (!($4 in flags)) {
      flags[$4] = ""
      while ((getline line <$4) > 0) flags[$4] = flags[$4] line "\n"
      close($4)
    }
    key = $2 SUBSEP $3 SUBSEP $5 SUBSEP flags[$4]
    if (!(key in group)) {
      group[key] = "g" ++n
      print group[key] "\t" $2 "\t" $3 "\t" $4 "\t" $5 >groups
    }
    print $1 "\t" group[key] "\t" $2
  }' "$work/jobs.tsv" >"$work/job-groups.tsv"
while IFS=$'\t' read -r group dir compiler rsp language; do
  printf '%s\0' "$dir" "$compiler" "@$rsp" "$language" "$work/forced/$group" "$work/markers.awk"
done <"$work/groups.tsv" | xargs -0 -n 6 -P "$jobs" sh -c \
  '{ cd "$1" && "$2" "$3" -E -x "$4" /dev/null 2>/dev/null; } |
    LC_ALL=C grep -a "^# [0-9]* \"" | awk -f "$6" >"$5"' sh || {
  echo "check-layers: running the preprocessor over the build's flags failed" >&2
  exit 2
}

# The files opened, as "job<TAB>depth<TAB>path<TAB>forced", each path made absolute from the job's
# folder: those each job's log shows, then those its group forces in (forced 1).
{
  find "$work/logs" -name '*.log' -exec awk -F '\t' '
    FNR == NR { dir[$1] = $2; next }
    FNR == 1 { id = FILENAME; sub(/^.*\//, "", id); sub(/\.log$/, "", id) }
    match($0, /^\.+ /) {
      path = substr($0, RLENGTH + 1)
      if (substr(path, 1, 1) != "/") path = dir[id] "/" path
      print id "\t" (RLENGTH - 1) "\t" path "\t0"
    }' "$work/jobs.tsv" {} +
  awk -F '\t' -v forced="$work/forced/" '
    {
      if (!($2 in lines)) {
        lines[$2] = ""
        while ((getline line <(forced $2)) > 0)
          if (match(line, /^\+\.+ /)) lines[$2] = lines[$2] (RLENGTH - 2) "\t" substr(line, RLENGTH + 1) "\n"
        close(forced $2)
      }
      n = split(lines[$2], entry, "\n")
      for (i = 1; i < n; i++) {
        split(entry[i], part, "\t")
        path = substr(part[2], 1, 1) == "/" ? part[2] : $3 "/" part[2]
        print $1 "\t" part[1] "\t" path "\t1"
      }
    }' "$work/job-groups.tsv"
} >"$work/opened.tsv"

# Every path by its real path.
cut -f 3 "$work/opened.tsv" | sort -u >"$work/paths"
xargs -r -d '\n' realpath -m -- <"$work/paths" | paste "$work/paths" - >"$work/real-paths"

while IFS=$'\t' read -r id dir compiler rsp language file target judge; do
  if [ -e "$work/logs/$id.failed" ]; then
    finding "$(shown "$file") (with the flags of $target): the compiler could not read it:" \
      "$(grep -m 1 -E 'error' "$work/logs/$id.log" || head -n 1 "$work/logs/$id.log")"
  fi
done <"$work/jobs.tsv"

# The edges "includer<TAB>included" between real paths, for each included file that lies in the
# tree or the build. An includer outside the tree, or made by the build, is named "@target", the
# target whose flags the job took. A file forced in, and a file that a forced file outside the tree
# or made by the build opens, is included by "!layer/target": the layer whose rule judges what the
# command forces in.
awk -F '\t' -v root="$root/" -v build="$build/" '
  function project(p) { return index(p, build) == 1 || index(p, root) == 1 }
  FILENAME == ARGV[1] {
    top[$1] = $6
    unit[$1] = "@" $7
    forced[$1] = "!" $8 "/" $7
    next
  }
  FILENAME == ARGV[2] { real[$1] = $2; next }
  {
    p = real[$3]
    stack[$1, $2] = p
    parent = $2 == 1 ? top[$1] : stack[$1, $2 - 1]
    if (!project(p)) next
    outer = index(parent, build) == 1 || index(parent, root) != 1
    if ($4 == 1 && ($2 == 1 || outer)) parent = forced[$1]
    else if (outer) parent = unit[$1]
    print parent "\t" p
  }' "$work/jobs.tsv" "$work/real-paths" "$work/opened.tsv" | sort -u >"$work/edges"

# --- Every edge against the rule of the file (or target) that made it.
while IFS=$'\t' read -r from to; do
  case $from in
    @*) layer=${target_layer[${from#@}]} ;;
    !*)
      layer=${from#!}
      layer=${layer%%/*}
      ;;
    *) layer_of "$from" ;;
  esac
  is_ruled "$layer" || continue
  may_use "$layer" "$to" && continue
  case $from in
    @*) finding "$layer/: ${from#@} compiles $(shown "$to"), which the $layer layer may not use" ;;
    !*) finding "$layer/: ${from#*/} forces $(shown "$to") into the files it compiles, which the" \
      "$layer layer may not use" ;;
    *) finding "$(shown "$from"): includes $(shown "$to"), which the $layer layer may not use" ;;
  esac
done < <(sort -u "$work/main-edges" "$work/edges")

for folder in "${!unruled[@]}"; do
  finding "$folder/: holds code (${unruled[$folder]}) but has no layer rule: give it one in" \
    "scripts/check-layers.sh (the folders it may use), or name it among the exempt"
done
if [ -s "$findings" ]; then
  sort -u "$findings"
  status=1
fi
exit $status
