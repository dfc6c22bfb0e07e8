#!/usr/bin/env bash
# Builds the fuzz targets (clang-14, libFuzzer, AddressSanitizer, UndefinedBehaviorSanitizer)
# and runs every target for SECONDS seconds (default 60), all at the same time, each starting
# from its seed corpus in fuzz/corpus/<target>/ and the inputs earlier runs kept in
# BUILD_DIR/corpus/<target>/. Prints executions and crashes per target and a last line
# "fuzz: N executions, M crashes"; exits 0 only when no target found a crash.
# A crash leaves its input in BUILD_DIR/artifacts/<target>/ and the report in BUILD_DIR/logs/.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=${1:-60}
build_dir=${BUILD_DIR:-build-fuzz}
# Paths the fuzzers write to are absolute: the whole-run target changes its working folder
# while a run is under way, which is when a crash leaves its input behind.
mkdir -p "$build_dir"
build_dir=$(cd "$build_dir" && pwd)
# The whole-run target makes its runs' files in TMPDIR: unless TMPDIR is set, it gets a file
# system in memory where there is one (the other targets and the build keep the usual one).
run_tmpdir=${TMPDIR:-}
if [ -z "$run_tmpdir" ] && [ -d /dev/shm ] && [ -w /dev/shm ]; then run_tmpdir=/dev/shm; fi

./tools/install-deps.sh
./tools/install-deps.sh clang-14 libclang-rt-14-dev

CC=clang-14 CXX=clang++-14 cmake -S . -B "$build_dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DPLOSKVIN_FUZZ=ON -DPLOSKVIN_TESTS=OFF -DPLOSKVIN_BENCH=OFF -DPLOSKVIN_WERROR=${PLOSKVIN_WERROR:-OFF} > /dev/null
cmake --build "$build_dir" -j "$(nproc)"

targets=(fuzz_read_list_point fuzz_read_list_row fuzz_console_field fuzz_fixed_field fuzz_whole_run
         fuzz_geoid_source fuzz_angle fuzz_check_grid fuzz_exports fuzz_surfaces)
mkdir -p "$build_dir/logs"
pids=()
for target in "${targets[@]}"; do
  corpus="$build_dir/corpus/$target"
  artifacts="$build_dir/artifacts/$target"
  mkdir -p "$corpus"
  rm -rf "$artifacts" && mkdir -p "$artifacts"
  options=(-max_total_time="$seconds" -print_final_stats=1 -timeout=30 -rss_limit_mb=2048
           -artifact_prefix="$artifacts/")
  run_env=()
  # A whole grid or run fits in 16 KiB with repeat counts ("241*45.5"); longer inputs slow the mutations.
  case "$target" in fuzz_whole_run | fuzz_check_grid) options+=(-max_len=16384) ;; esac
  # These targets write their inputs to files (sources, runs) in TMPDIR.
  case "$target" in
    fuzz_whole_run | fuzz_geoid_source | fuzz_check_grid)
      if [ -n "$run_tmpdir" ]; then run_env=(TMPDIR="$run_tmpdir"); fi ;;
  esac
  env "${run_env[@]}" nice -n "${FUZZ_NICE:-10}" "$build_dir/fuzz/$target" "${options[@]}" "$corpus" \
    "$PWD/fuzz/corpus/$target" > "$build_dir/logs/$target.log" 2>&1 &
  pids+=($!)
done

total_runs=0
total_crashes=0
for i in "${!targets[@]}"; do
  target=${targets[$i]}
  status=0
  wait "${pids[$i]}" || status=$?
  log="$build_dir/logs/$target.log"
  runs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  runs=${runs:-0}
  crashes=$(find "$build_dir/artifacts/$target" -type f | wc -l)
  # A target that failed without leaving an input still failed.
  [ "$status" -ne 0 ] && [ "$crashes" -eq 0 ] && crashes=1
  echo "$target: $runs executions, $crashes crashes"
  [ "$crashes" -ne 0 ] && echo "  see $log and $build_dir/artifacts/$target/"
  total_runs=$((total_runs + runs))
  total_crashes=$((total_crashes + crashes))
done
echo "fuzz: $total_runs executions, $total_crashes crashes"
[ "$total_crashes" -eq 0 ]
