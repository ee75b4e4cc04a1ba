; The Windows installer, made by scripts/release-windows.sh with makensis:
;   makensis -DVERSION=1.0.0.1 -DSTAGE=<folder with the release's files> -DICON=<icon file>
;            -DOUTFILE=<installer> [-DHAVE_LICENSE] tarnvale.nsi
; A per-user installation: no administrator rights, the programs under
; %LOCALAPPDATA%\Programs\Tarnvale, a Start-menu entry for the window and an uninstaller, which
; Settings lists under Apps. The folder index (%LOCALAPPDATA%\Tarnvale\folders.dat) is the
; user's data: the uninstaller leaves it.
Unicode true
SetCompressor /SOLID lzma
RequestExecutionLevel user

!ifndef VERSION
  !error "VERSION is not defined"
!endif
!ifndef STAGE
  !error "STAGE is not defined"
!endif
!ifndef ICON
  !error "ICON is not defined"
!endif
!ifndef OUTFILE
  !error "OUTFILE is not defined"
!endif

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnvale"

Name "Tarnvale"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Tarnvale"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
Icon "${ICON}"
UninstallIcon "${ICON}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

VIProductVersion "${VERSION}"
VIAddVersionKey "ProductName" "Tarnvale"
VIAddVersionKey "FileDescription" "Tarnvale installer"
VIAddVersionKey "FileVersion" "${VERSION}"
VIAddVersionKey "ProductVersion" "${VERSION}"
VIAddVersionKey "LegalCopyright" "MIT licence"

!ifdef HAVE_LICENSE
  LicenseData "${STAGE}\LICENSE.txt"
  Page license
!endif
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Tarnvale"
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${STAGE}\tarnvale.exe"
  File "${STAGE}\tarnvale-find.exe"
  File "${STAGE}\README.md"
!ifdef HAVE_LICENSE
  File "${STAGE}\LICENSE.txt"
!endif
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Tarnvale.lnk" "$INSTDIR\tarnvale.exe" "" "$INSTDIR\tarnvale.exe" 0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tarnvale"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tarnvale.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  SetShellVarContext current
  Delete "$SMPROGRAMS\Tarnvale.lnk"
  Delete "$INSTDIR\tarnvale.exe"
  Delete "$INSTDIR\tarnvale-find.exe"
  Delete "$INSTDIR\README.md"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
