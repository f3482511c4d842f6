#!/usr/bin/env bash
# Builds the Windows programs and starts the launcher under Wine (on a virtual display when no
# DISPLAY is set). Installs what is missing first.
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" windows
exec "$root/tests/wine/wine-run.sh" "$root/build/windows/bin/MorvexRidgeLauncher.exe" "$@"
