#!/usr/bin/env bash
# Starts the window; on a machine without a display it brings up a virtual one (Xvfb).
set -euo pipefail
exe="$1"
if [ -n "${DISPLAY:-}" ] || [ -n "${WAYLAND_DISPLAY:-}" ]; then
  exec "$exe"
fi
echo "No display found: starting the window on a virtual X display (Xvfb)."
exec xvfb-run -a -s "-screen 0 1280x800x24" "$exe"
