#!/usr/bin/env bash
# Fails unless each program imports only DLLs that every Windows 10 has:
# a statically linked program needs nothing beside it.
#   tools/check-windows-imports.sh PROGRAM.exe...
set -euo pipefail
for program in "$@"; do
  dlls=$(x86_64-w64-mingw32-objdump -p "$program" | sed -n 's/^\s*DLL Name: //p' | sort | xargs)
  echo "$(basename "$program") imports: $dlls"
  for dll in $dlls; do
    case ${dll,,} in
      kernel32.dll | msvcrt.dll | ole32.dll | oleaut32.dll | windowscodecs.dll | shell32.dll | user32.dll | \
        advapi32.dll | gdi32.dll | comdlg32.dll | imm32.dll | winmm.dll | ws2_32.dll | version.dll | \
        netapi32.dll | userenv.dll | authz.dll | wtsapi32.dll | shlwapi.dll | shcore.dll | uxtheme.dll | \
        dwmapi.dll | dwrite.dll | d3d9.dll | d3d11.dll | dxgi.dll | api-ms-win-core-*.dll) ;;
      *) echo "check-windows-imports: $(basename "$program") needs $dll beside it" >&2; exit 1 ;;
    esac
  done
done
