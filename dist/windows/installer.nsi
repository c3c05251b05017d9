; The Windows installer: UnitPack.exe and quorin.exe under Program Files, a
; Start-menu entry, the .quorin file type opening in the window, and an
; uninstaller that takes all of it away again. Made on Linux by makensis:
;   makensis -DSTAGE=<folder of the installed files> -DVERSION=0.1 -DICON=<the .ico> -DOUTFILE=<setup.exe> installer.nsi
; (tools/test-windows-window.sh stages the files with cmake --install.)
; A 64-bit installer for 64-bit programs: its files and registry keys go
; where 64-bit programs look, with no redirection.
Target amd64-unicode
SetCompressor /SOLID lzma
!include "MUI2.nsh"

!define PRODUCT "Quorin Unit Packer"
!define FILETYPE "QuorinUnitPacker.Package"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QuorinUnitPacker"

Name "${PRODUCT} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\${PRODUCT}"
RequestExecutionLevel admin
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"

!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Russian"
!insertmacro MUI_LANGUAGE "English"

Section
  SetShellVarContext all
  SetOutPath "$INSTDIR"
  File "${STAGE}/UnitPack.exe"
  File "${STAGE}/quorin.exe"
  File "${STAGE}/README.md"
  File "${STAGE}/LICENSE.txt"
  File "${STAGE}/Qt-LICENSE-LGPL-3.txt"
  File "${STAGE}/Qt-LICENSE-GPL-3.txt"
  File "${STAGE}/Qt-COPYRIGHT.txt"
  WriteUninstaller "$INSTDIR\Uninstall.exe"

  CreateShortcut "$SMPROGRAMS\${PRODUCT}.lnk" "$INSTDIR\UnitPack.exe"

  ; A .quorin file opens in the window, its path the first argument.
  WriteRegStr HKLM "Software\Classes\.quorin" "" "${FILETYPE}"
  WriteRegStr HKLM "Software\Classes\${FILETYPE}" "" "Quorin unit package"
  WriteRegStr HKLM "Software\Classes\${FILETYPE}\DefaultIcon" "" "$INSTDIR\UnitPack.exe,0"
  WriteRegStr HKLM "Software\Classes\${FILETYPE}\shell\open\command" "" '"$INSTDIR\UnitPack.exe" "%1"'

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "${PRODUCT}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\UnitPack.exe,0"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
  ; Explorer shows the new file type's icon at once.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd

Section "Uninstall"
  SetShellVarContext all
  Delete "$INSTDIR\UnitPack.exe"
  Delete "$INSTDIR\quorin.exe"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\Qt-LICENSE-LGPL-3.txt"
  Delete "$INSTDIR\Qt-LICENSE-GPL-3.txt"
  Delete "$INSTDIR\Qt-COPYRIGHT.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  Delete "$SMPROGRAMS\${PRODUCT}.lnk"
  ; The file type only while it is still ours.
  ReadRegStr $0 HKLM "Software\Classes\.quorin" ""
  StrCmp $0 "${FILETYPE}" 0 +2
    DeleteRegKey HKLM "Software\Classes\.quorin"
  DeleteRegKey HKLM "Software\Classes\${FILETYPE}"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'
SectionEnd
