#!/bin/sh
# kolvex-7p as the road tests run it, but the Windows build under Wine:
# KOLVEX7P_WINDOWS_EXE names the .exe (scripts/test-windows.sh sets it).
if [ -z "${KOLVEX7P_WINDOWS_EXE:-}" ]; then
  echo "wine_tool.sh: KOLVEX7P_WINDOWS_EXE is not set" >&2
  exit 127
fi
WINEDEBUG=-all exec wine "$KOLVEX7P_WINDOWS_EXE" "$@"
