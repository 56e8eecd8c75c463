#!/usr/bin/env bash
# Runs a program on an X server of its own and saves what the screen shows after a few
# seconds as a PNG. Usage: tools/screenshot/screenshot.sh OUT.png PROGRAM.tb [ARGS...]
# (the X server is 800x600; SECONDS_BEFORE_SHOT in the environment changes the wait).
set -euo pipefail
if [[ $# -lt 2 ]]; then
  echo "usage: $0 OUT.png PROGRAM.tb|IMAGE.tbm [ARGS...]" >&2
  exit 2
fi
here=$(cd "$(dirname "$0")" && pwd)
out=$(realpath -m "$1")
shift
tarsk="${TARSK:-$here/../../build/bin/tarsk}"
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
cat > "$work/shoot.sh" <<SHOOT
"$tarsk" run "\$@" &
program=\$!
sleep "${SECONDS_BEFORE_SHOT:-5}"
xwd -root -silent > "$work/shot.xwd"
kill \$program 2>/dev/null || true
wait \$program 2>/dev/null || true
SHOOT
xvfb-run -a -s "-screen 0 800x600x24 -noreset" bash "$work/shoot.sh" "$@"
python3 "$here/xwd_to_png.py" "$work/shot.xwd" "$out"
echo "$out"
