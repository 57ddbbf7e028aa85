#!/usr/bin/env bash
# Fails when an #include or a link crosses the program's layers the wrong way, or when a folder
# holds code that no rule here covers.
#
# Each folder may include its own headers and those of the folders listed for it. A project header
# is named from the top of the repository, quoted or in angle brackets ("core/models.h",
# <core/models.h>): every quoted path is read as one, and a path in angle brackets when its first
# part is a top folder of the repository. The headers of the system and of Qt (<QWidget>,
# <sys/stat.h>) are not project headers. A project header is named without "..", which could
# leave the folder it names. tests, bench and fuzz may include and link anything. The simulated
# instruments reach the VISA layer only through the interface of its backends (visa/backend.h),
# which needs no link.
#
# Each CMake file of a folder (CMakeLists.txt, *.cmake) may link its own target, the targets
# (ferro_<folder>) of the folders it may include whole and the outside libraries listed for it,
# and nothing else: the VISA layer links no simulated instrument, only libdl.
#
# A top folder that holds code (C or C++ sources and headers, CMake files) needs a rule here or a
# place among the exempt folders; a new folder fails until it has one. A folder without code needs
# none: lang (the language file), DB (the records folder), scripts (shell) and .ci. packaging
# holds the install and package rules (CMake) and may use nothing.
#
# The files checked are the repository's as git sees them: the tracked ones and the new ones it
# does not ignore (the build folders are ignored).
set -euo pipefail
set -f # the tables hold patterns: no file names are expanded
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

# What each layer links from outside the program, beside its own targets and those (ferro_<folder>)
# of the folders it may include whole.
declare -A outside=(
  [framework]="Qt6::*"
  [visa]='${CMAKE_DL_LIBS}'
  [database]="PkgConfig::SQLITE3 PkgConfig::LIBMDB"
  [scanner]="PkgConfig::XLSXWRITER"
)

if [ "$(git rev-parse --show-toplevel 2>/dev/null)" != "$(pwd -P)" ]; then
  echo "check-layers: $(pwd) is not the top of a git work tree, and git lists the files to check" >&2
  exit 2
fi
listing=$(git -c core.quotePath=false ls-files --cached --others --exclude-standard)

status=0
declare -A top=()     # the top folders of the repository
declare -A unruled=() # a folder with code and no rule: its first code file
sources=()            # the C and C++ files of the folders with a rule
cmakes=()             # their CMake files
while IFS= read -r file; do
  [ -f "$file" ] || continue # tracked, but deleted in the work tree
  case "${file##*/}" in
    *.c | *.cc | *.cpp | *.cxx | *.h | *.hh | *.hpp | *.hxx | *.inl | *.ipp) kind=source ;;
    CMakeLists.txt | *.cmake) kind=cmake ;;
    *) kind="" ;;
  esac
  if [[ "$file" != */* ]]; then
    # The top CMakeLists.txt only joins the folders; a source file there has no folder to rule it.
    if [ "$kind" = source ]; then
      echo "$file: a source file at the top of the tree, outside every folder and its rule"
      status=1
    fi
    continue
  fi
  layer=${file%%/*}
  top[$layer]=1
  if [ -z "$kind" ] || [[ "$exempt" == *" $layer "* ]]; then continue; fi
  if [ -z "${allowed[$layer]+x}" ]; then
    [ -n "${unruled[$layer]+x}" ] || unruled[$layer]=$file
  elif [ "$kind" = source ]; then
    sources+=("$file")
  else
    cmakes+=("$file")
  fi
done <<<"$listing"

# Every include line of those files, as the file's name, a NUL, and the line.
include_re='^[[:space:]]*#[[:space:]]*include[[:space:]]*(<([^>]+)>|"([^"]+)")'
while IFS= read -r -d '' file && IFS= read -r line; do
  [[ "$line" =~ $include_re ]] || continue
  if [ -n "${BASH_REMATCH[2]}" ]; then
    target=${BASH_REMATCH[2]}
    shown="<$target>"
    first=${target%%/*}
    [[ "$target" == */* && -n "$first" && -n "${top[$first]+x}" ]] || continue
  else
    target=${BASH_REMATCH[3]}
    shown="\"$target\""
    [[ "$target" == */* ]] || continue
  fi
  layer=${file%%/*}
  if [[ "/$target/" == */../* ]]; then
    echo "$file: includes $shown, a project header named with \"..\" (name it from the top of the tree)"
    status=1
    continue
  fi
  ok=0
  for a in ${allowed[$layer]}; do
    if [[ "$target" == "$a" || "$target" == "$a"/* ]]; then ok=1; break; fi
  done
  if [ "$ok" = 0 ]; then
    echo "$file: includes $shown, which the $layer layer may not use"
    status=1
  fi
done < <(if [ ${#sources[@]} -gt 0 ]; then
  grep -HZE '^[[:space:]]*#[[:space:]]*include' -- "${sources[@]}" || true
fi)

# Every target_link_libraries call of a folder's CMake files: its first word is the target being
# linked, the keywords PUBLIC, PRIVATE and INTERFACE pass, every other word is a link.
link_re='target_link_libraries[[:space:]]*\(([^)]*)\)'
for cmake in "${cmakes[@]}"; do
  layer=${cmake%%/*}
  text="" # the file on one line, without its comments
  while IFS= read -r line || [ -n "$line" ]; do text+="${line%%#*} "; done <"$cmake"
  while [[ "$text" =~ $link_re ]]; do
    text=${text#*"${BASH_REMATCH[0]}"}
    read -r -a words <<<"${BASH_REMATCH[1]}"
    for link in "${words[@]:1}"; do
      case "$link" in PUBLIC | PRIVATE | INTERFACE) continue ;; esac
      ok=0
      for a in ${allowed[$layer]}; do
        if [[ "$a" != */* && "$link" == "ferro_$a" ]]; then ok=1; break; fi
      done
      for a in ${outside[$layer]:-}; do
        # shellcheck disable=SC2053 # the table's entries are patterns
        if [[ "$link" == $a ]]; then ok=1; break; fi
      done
      if [ "$ok" = 0 ]; then
        echo "$cmake: links $link, which the $layer layer may not use"
        status=1
      fi
    done
  done
done

while IFS= read -r folder; do
  [ -n "$folder" ] || continue
  echo "$folder/: holds code (${unruled[$folder]}) but has no layer rule: give it one in" \
    "scripts/check-layers.sh (the folders it may use), or name it among the exempt"
  status=1
done < <(printf '%s\n' "${!unruled[@]}" | sort)
exit $status
