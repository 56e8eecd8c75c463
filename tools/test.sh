#!/usr/bin/env bash
# Installs what is missing, builds everything with AddressSanitizer and
# UndefinedBehaviorSanitizer into build/test/, and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
started=$(date +%s)
bash tools/install-deps.sh
# The compiler cache (where there is one) is shared by every clone: paths are taken from
# the checkout's root, and debug information does not tie an object to its folder.
export CCACHE_BASEDIR=$PWD CCACHE_NOHASHDIR=1 CCACHE_MAXSIZE=${CCACHE_MAXSIZE:-12G}
cmake -S . -B build/test -G Ninja -DTARSK_SANITIZE=ON -DCMAKE_BUILD_TYPE=RelWithDebInfo
cmake --build build/test -j"$(nproc)"
# intercept_tls_get_addr=0: the sanitizer's record of dynamic TLS blocks goes stale when the
# GL driver's libraries are loaded and unloaded (a main-thread entry such as 0x1c57 with a
# size of terabytes), and the exit-time leak scan then crashes in its tracer ("Tracer caught
# signal 11"). Static TLS, stacks and the heap are still scanned.
export ASAN_OPTIONS="handle_segv=0:handle_sigbus=0:handle_sigfpe=0:handle_sigill=0:allow_user_segv_handler=1:detect_leaks=1:intercept_tls_get_addr=0"
# Leaks are reported except those inside the system's GL stack (tools/lsan.supp).
export LSAN_OPTIONS="suppressions=$PWD/tools/lsan.supp:print_suppressions=0"
export UBSAN_OPTIONS="print_stacktrace=1:halt_on_error=1"
# Tests wait for events with limits multiplied by this factor (tests/support/waiting.h):
# generous, so that a machine busy with other work still passes.
export TARSK_TEST_TIME_SCALE=${TARSK_TEST_TIME_SCALE:-4}
# A skipped test (no GL context or X server) fails the run: a machine that cannot run the
# renderer's pixel tests must not pass as green.
log=$(mktemp)
trap 'rm -f "$log" "$log.pass"' EXIT
set +e
ctest --test-dir build/test --output-on-failure -j"$(nproc)" "$@" 2>&1 | tee "$log"
status=${PIPESTATUS[0]}
# Should LeakSanitizer itself still fail (a fatal error of the sanitizer, not a leak), the
# run proves nothing either way: the failed tests run again (up to three times while the
# sanitizer is what failed), and the last result counts.
pass_log=$log
for rerun in 1 2 3; do
  [[ $status -ne 0 ]] && grep -q "LeakSanitizer has encountered a fatal error" "$pass_log" || break
  echo "test: LeakSanitizer's tracer crashed; the failed tests run again ($rerun)" >&2
  pass_log=$log.pass
  ctest --test-dir build/test --output-on-failure --rerun-failed 2>&1 | tee "$pass_log"
  status=${PIPESTATUS[0]}
  cat "$pass_log" >> "$log"
done
set -e
echo "test: the ten slowest tests:"
grep -E 'Test +#[0-9]+: .* sec$' "$log" | sed -E 's/^.*Test +#[0-9]+: ([^ ]+) .* ([0-9.]+) sec$/\2 s  \1/' |
  sort -rn | head -10 | sed 's/^/  /'
echo "test: the whole run (install, build and tests) took $(( $(date +%s) - started )) s"
skipped=$(grep -E '^[[:space:]]*[0-9]+ - .*\(Skipped\)$' "$log" || true)
if [[ -n "$skipped" ]]; then
  echo "test: these tests were skipped (they need a GL context or an X server):" >&2
  echo "$skipped" >&2
  status=1
fi
# The count closes the output: all the tests of the first pass, the failures of the last
# (the re-run's, when there was one).
summaries=$(grep -E '^[0-9]+% tests passed, [0-9]+ tests? failed out of [0-9]+' "$log" || true)
if [[ -n "$summaries" ]]; then
  total=$(head -1 <<<"$summaries" | sed -E 's/^.*out of ([0-9]+).*$/\1/')
  failed=$(tail -1 <<<"$summaries" | sed -E 's/^.*passed, ([0-9]+) tests? failed.*$/\1/')
  echo "test: $((total - failed)) passed, $failed failed"
fi
exit "$status"
