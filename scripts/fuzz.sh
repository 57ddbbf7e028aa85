#!/usr/bin/env bash
# Builds the libFuzzer targets of fuzz/ with clang (AddressSanitizer and UndefinedBehaviorSanitizer)
# and runs each for a bounded time. CI runs the Jet reader's target (.ci/run).
#   FUZZ_SECONDS   time per target (default 60)
#   FUZZ_TARGETS   targets to run (default: every fuzz/fuzz_*.cpp), e.g. "visa_regex scpi jet"
#   FUZZ_SEED      libFuzzer's random seed (default: a new one per run), for a repeatable run
#   BUILD_DIR      build folder (default: build-fuzz)
# Crashes are written to $BUILD_DIR/artifacts/<target>/; the growing corpus to
# $BUILD_DIR/corpus/<target>/ (seeded from fuzz/corpus/<target>/). Exits non-zero when a target
# found a crash.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${BUILD_DIR:-$root/build-fuzz}"
seconds="${FUZZ_SECONDS:-60}"

# The libraries the targets link (SQLite, libmdb), then clang with its libFuzzer runtime: install
# them when a trial build fails.
"$root/scripts/install-deps.sh"
mkdir -p "$build"
probe="$build/probe.cpp"
printf 'extern "C" int LLVMFuzzerTestOneInput(const unsigned char*, unsigned long) { return 0; }\n' >"$probe"
if ! command -v clang++ >/dev/null 2>&1 || ! clang++ -fsanitize=fuzzer "$probe" -o "$build/probe" >/dev/null 2>&1; then
  SUDO=()
  if [ "$(id -u)" -ne 0 ]; then
    if ! command -v sudo >/dev/null 2>&1; then
      echo "fuzz: clang with its libFuzzer runtime is missing; installing it needs root, and this user is" \
        "not root and has no sudo. Run as root: apt-get install clang libclang-rt-dev; then this" \
        "command again." >&2
      exit 1
    fi
    SUDO=(sudo)
  fi
  "${SUDO[@]}" apt-get update -qq
  "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends clang libclang-rt-dev \
    || "${SUDO[@]}" env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends clang
fi

targets=()
if [ -n "${FUZZ_TARGETS:-}" ]; then
  read -r -a targets <<<"$FUZZ_TARGETS"
else
  for f in "$root"/fuzz/fuzz_*.cpp; do
    name="$(basename "$f" .cpp)"
    targets+=("${name#fuzz_}")
  done
fi

mkdir -p "$build"
flags=(-std=c++20 -O1 -g -fsanitize=fuzzer,address,undefined -fno-sanitize-recover=undefined
       -fno-omit-frame-pointer -I"$root")

# What each target is built from: the Jet reader's target takes the record database with its
# libraries and finds the fixtures it damages in tests/fixtures/jet; the others take the simulated
# instruments and the VISA layer.
target_sources() {
  case "$1" in
    jet)
      sources=("$root"/database/*.cpp)
      # shellcheck disable=SC2207
      libs=($(pkg-config --cflags --libs libmdb sqlite3) -DFERRODESK_JET_FIXTURES="\"$root/tests/fixtures/jet\"")
      ;;
    *)
      sources=("$root"/instruments/*.cpp "$root"/visa/*.cpp)
      libs=(-ldl)
      ;;
  esac
}

seed=()
if [ -n "${FUZZ_SEED:-}" ]; then seed=(-seed="$FUZZ_SEED"); fi

failed=0
for t in "${targets[@]}"; do
  echo "== building fuzz_$t"
  target_sources "$t"
  clang++ "${flags[@]}" "$root/fuzz/fuzz_$t.cpp" "${sources[@]}" "${libs[@]}" -o "$build/fuzz_$t"
  corpus="$build/corpus/$t"
  artifacts="$build/artifacts/$t"
  mkdir -p "$corpus" "$artifacts"
  if [ -d "$root/fuzz/corpus/$t" ]; then cp -n "$root/fuzz/corpus/$t"/* "$corpus"/ 2>/dev/null || true; fi
  echo "== running fuzz_$t for ${seconds}s"
  if ! ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1}" "$build/fuzz_$t" -max_total_time="$seconds" "${seed[@]}" -timeout=10 \
      -rss_limit_mb=2048 -max_len=4096 -artifact_prefix="$artifacts/" -print_final_stats=1 "$corpus" \
      >"$build/fuzz_$t.log" 2>&1; then
    echo "!! fuzz_$t found a problem: see $build/fuzz_$t.log and $artifacts/"
    tail -40 "$build/fuzz_$t.log"
    failed=1
  else
    grep -E "^stat::number_of_executed_units|^#[0-9]+.*DONE" "$build/fuzz_$t.log" | tail -2 || true
  fi
done
exit "$failed"
