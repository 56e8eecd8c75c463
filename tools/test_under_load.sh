#!/usr/bin/env bash
# Runs the whole test command RUNS times (default 3) on a clean clone of this checkout's
# main while stress-ng keeps both cores busy, and reports each run's wall time: the test
# run must pass on a machine busy with other work.
set -euo pipefail
cd "$(dirname "$0")/.."
runs=${1:-3}
bash tools/install-deps.sh
clone=$(mktemp -d)
git clone -q . "$clone"
stress-ng --cpu "$(nproc)" --quiet &
stress=$!
trap 'kill $stress 2>/dev/null; rm -rf "$clone"' EXIT
status=0
for ((run = 1; run <= runs; ++run)); do
  rm -rf "$clone/build"
  start=$(date +%s)
  if bash "$clone/tools/test.sh" > "$clone/run-$run.log" 2>&1; then result=passed; else result=failed; status=1; fi
  echo "under load: run $run $result in $(( $(date +%s) - start )) s ($(tail -1 "$clone/run-$run.log"))"
  [[ $result == passed ]] || grep -E "Failed|\*\*\*" "$clone/run-$run.log" | tail -20
done
exit "$status"
