#!/usr/bin/env bash
# Builds the tool and starts it against a demonstration Windows installation
# inside the build folder, so that the whole job can be watched without
# touching a real one. The demonstration is laid out afresh on every run.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
cd "$root"

scripts/deps.sh run
cmake --preset release >/dev/null
cmake --build --preset release -j"$(nproc)"

demo="$root/build/demo-prefix"
[ -d "$demo" ] && chmod -R u+w "$demo"
rm -rf "$demo"
mkdir -p "$demo/drive_c/windows/system32" "$demo/drive_c/windows/repair"
cat >"$demo/drive_c/windows/repair/autoexec.nt" <<'NT'
@echo off
REM AUTOEXEC.NT is used to initialise the MS-DOS environment.
REM This is the demonstration repair copy of the Quorvale DOS repair tool.
lh %SystemRoot%\system32\mscdexnt.exe
lh %SystemRoot%\system32\redir
lh %SystemRoot%\system32\dosx
SET BLASTER=A220 I5 D1 P330 T3
NT
sed -i 's/$/\r/' "$demo/drive_c/windows/repair/autoexec.nt"
printf '@echo off\r\nREM dam\x00\x00\x00ged\r\n' >"$demo/drive_c/windows/system32/autoexec.nt"

echo "Demonstration Windows installation: $demo"
echo "  repair copy:     drive_c/windows/repair/autoexec.nt"
echo "  start-up file:   drive_c/windows/system32/autoexec.nt (damaged)"
if [ -z "${DISPLAY:-}${WAYLAND_DISPLAY:-}" ]; then
    echo "No display found: set DISPLAY, or run it as 'xvfb-run scripts/run.sh'" \
        "(packages xvfb and xauth)." >&2
    exit 1
fi
WINEPREFIX="$demo" build/release/bin/quorvale-dos-repair && status=0 || status=$?
echo "The tool exited with code $status. The start-up file is now:"
ls -l "$demo/drive_c/windows/system32/"
exit "$status"
