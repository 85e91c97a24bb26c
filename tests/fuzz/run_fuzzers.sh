#!/usr/bin/env bash
# Runs every fuzz target of a fuzz build (-DVARNEX_FUZZ=ON) for SECONDS
# each, half the cores at a time, inside a network namespace of its own so
# no target can reach the network. Any crash, leak, time-out or sanitizer
# report fails the run and prints the reproducer.
#
#   tests/fuzz/run_fuzzers.sh BUILD_DIR [SECONDS]   (default 45)
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
build=$(cd "$1" && pwd)
seconds=${2:-45}
list=$build/fuzz/targets.txt
[ -s "$list" ] || { echo "run_fuzzers: no fuzz targets in $build (configure it with -DVARNEX_FUZZ=ON)" >&2; exit 2; }

work=$build/fuzz/runs
rm -rf "$work"
mkdir -p "$work"
parallel=$(( $(nproc) / 2 ))
[ "$parallel" -ge 1 ] || parallel=1

# Without root, a user namespace makes the network namespace possible.
netns=(unshare -n)
[ "$(id -u)" -eq 0 ] || netns=(unshare -rn)
if ! "${netns[@]}" true 2>/dev/null; then
  echo "run_fuzzers: cannot make a network namespace (unshare -n); not running the fuzzers" >&2
  exit 1
fi

run_one() { # name max_len regressions corpus,dirs...
  local name=$1 max_len=$2 regressions=$3 seeds=$4 dir=$work/$1
  mkdir -p "$dir/corpus" "$dir/artifacts"
  local d
  for d in ${seeds//,/ } "$regressions"; do
    [ -d "$d" ] && find "$d" -maxdepth 1 -type f ! -name '.*' -exec cp -t "$dir/corpus" {} +
  done
  if ASAN_OPTIONS=detect_leaks=1:allocator_may_return_null=1 UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1 \
    LSAN_OPTIONS=suppressions=$here/lsan.supp:fast_unwind_on_malloc=0 TMPDIR=$dir VARNEX_REGISTRY_DIR=$dir/registry XDG_DATA_HOME=$dir/data XDG_CONFIG_HOME=$dir/config \
    "${netns[@]}" "$build/bin/fuzz_$name" "$dir/corpus" -max_total_time="$seconds" -timeout=10 \
    -rss_limit_mb=2048 -max_len="$max_len" -artifact_prefix="$dir/artifacts/" -print_final_stats=1 \
    >"$dir/log" 2>&1; then
    echo "fuzz $name: ok ($(grep -o 'stat::number_of_executed_units: *[0-9]*' "$dir/log" | grep -o '[0-9]*$' || echo '?') runs)"
    return 0
  fi
  echo "fuzz $name: FAILED"
  tail -n 60 "$dir/log"
  local f
  for f in "$dir"/artifacts/*; do
    [ -f "$f" ] || continue
    echo "reproducer: $f ($(stat -c %s "$f") bytes); replay with: $build/bin/fuzz_$name $f"
    od -A x -t x1z -v "$f" | head -n 32
  done
  return 1
}
export -f run_one
export build seconds work here
export netns_cmd="${netns[*]}"

status=0
# Each line: name max_len regressions seeds
while read -r name max_len regressions seeds; do
  [ -n "$name" ] && printf '%s\0%s\0%s\0%s\0' "$name" "$max_len" "$regressions" "$seeds"
done <"$list" |
  xargs -0 -n 4 -P "$parallel" bash -c 'netns=($netns_cmd); run_one "$@"' _ || status=1
exit $status
