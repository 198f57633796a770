#!/usr/bin/env bash
# A long fuzzing campaign: every fuzz_* program of a fuzz build (or the ones named) runs for
# SECONDS seconds, at most JOBS at a time (default 4: the machine is shared), each on a
# working corpus seeded from fuzz/corpus/ and kept under OUT between campaigns. An input that
# takes more than a second, crashes, leaks or needs more than 2 GB is a finding; findings
# land in OUT/artifacts/. Prints one summary line per program at the end.
#
#   fuzz/campaign.sh BUILD_DIR SECONDS [OUT] [fuzz_name...]
set -u
build=${1:?usage: campaign.sh BUILD_DIR SECONDS [OUT] [fuzz_name...]}
seconds=${2:?usage: campaign.sh BUILD_DIR SECONDS [OUT] [fuzz_name...]}
out=${3:-$PWD/fuzz-campaign}
shift $(($# < 3 ? $# : 3))
here=$(cd "$(dirname "$0")" && pwd)
jobs=${JOBS:-4}

names=("$@")
if ((${#names[@]} == 0)); then
  for f in "$build"/fuzz_*; do
    [[ -x $f && ! -d $f && $(basename "$f") != *.* ]] && names+=("$(basename "$f")")
  done
fi
mkdir -p "$out/artifacts" "$out/logs"

one() {  # one NAME: runs one program for the campaign's time
  local name=$1 short=${1#fuzz_}
  local corpus=$out/corpus/$name seeds=$here/corpus/$name
  [[ -d $seeds ]] || seeds=$here/corpus/$short
  mkdir -p "$corpus"
  # The seeds first, so each campaign starts from the tests' own files.
  [[ -d $seeds ]] && cp -n "$seeds"/* "$corpus"/ 2>/dev/null
  "$build/$name" -max_total_time=$seconds -timeout=1 -rss_limit_mb=2048 \
    -close_fd_mask=1 -print_final_stats=1 -artifact_prefix="$out/artifacts/$name-" \
    "$corpus" >"$out/logs/$name.log" 2>&1
  echo "$?" >"$out/logs/$name.status"
}
export -f one
export out here build seconds
printf '%s\n' "${names[@]}" | xargs -P "$jobs" -I{} bash -c 'one {}'

for name in "${names[@]}"; do
  log=$out/logs/$name.log
  last=$(grep -E '^#[0-9]+' "$log" | tail -1)
  execs=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log")
  rss=$(sed -n 's/^stat::peak_rss_mb: *//p' "$log")
  cov=$(sed -n 's/.* cov: \([0-9]*\).*/\1/p' <<<"$last")
  ft=$(sed -n 's/.* ft: \([0-9]*\).*/\1/p' <<<"$last")
  corp=$(sed -n 's/.* corp: \([0-9]*\).*/\1/p' <<<"$last")
  findings=$(ls "$out/artifacts/$name-"* 2>/dev/null | wc -l)
  printf '%-14s status %s  executions %s  coverage %s  features %s  corpus %s  peak rss %s MB  findings %s\n' \
    "$name" "$(cat "$out/logs/$name.status")" "${execs:-?}" "${cov:-?}" "${ft:-?}" "${corp:-?}" \
    "${rss:-?}" "$findings"
done
