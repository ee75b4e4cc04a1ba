; The Windows installer, made by scripts/release-windows.sh with makensis:
;   makensis -DVERSION=1.0.0.1 -DSTAGE=<folder with the release's files> -DICON=<icon file>
;            -DOUTFILE=<installer> [-DHAVE_LICENSE] tarnvale.nsi
; A per-user installation: no administrator rights, the programs under
; %LOCALAPPDATA%\Programs\Tarnvale, a Start-menu entry for the window and an uninstaller, which
; Settings lists under Apps. The folder index (%LOCALAPPDATA%\Tarnvale\folders.dat) is the
; user's data: the uninstaller leaves it.
; The options page offers to put the programs' folder on the user's PATH (off unless chosen; /PATH
; on the command line chooses it for a silent install); the uninstaller takes off the entry it
; made, and only that.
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

!include FileFunc.nsh
!include LogicLib.nsh
!include Sections.nsh
!include WinMessages.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Tarnvale"
!define PUBLISHER "Tarnvale developers"
; The user's own environment, whose Path new processes put before nothing and after the
; system's.
!define ENV_KEY "Environment"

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
VIAddVersionKey "CompanyName" "${PUBLISHER}"

!ifdef HAVE_LICENSE
  LicenseData "${STAGE}\LICENSE.txt"
  Page license
!endif
Page components
Page directory
Page instfiles
UninstPage uninstConfirm
UninstPage instfiles

Section "Tarnvale" SEC_MAIN
  SectionIn RO
  SetShellVarContext current
  SetOutPath "$INSTDIR"
  File "${STAGE}\tarnvale.exe"
  File "${STAGE}\tarnvale-find.exe"
  File "${STAGE}\README.txt"
!ifdef HAVE_LICENSE
  File "${STAGE}\LICENSE.txt"
!endif
  WriteUninstaller "$INSTDIR\Uninstall.exe"
  CreateShortcut "$SMPROGRAMS\Tarnvale.lnk" "$INSTDIR\tarnvale.exe" "" "$INSTDIR\tarnvale.exe" 0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Tarnvale"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\tarnvale.exe"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\Uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\Uninstall.exe" /S'
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
  ; What Settings shows as the size, in KiB.
  ${GetSize} "$INSTDIR" "/S=0K" $0 $1 $2
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
SectionEnd

; Off unless chosen: the programs' folder at the end of the user's Path, so that tarnvale-find
; runs from any new console. Nothing is changed when the folder is there already, or when the
; Path is too long for the installer's strings to hold whole (it would be cut); the uninstaller
; is told the entry was made by PathEntry.
Section /o "Add the programs' folder to your PATH" SEC_PATH
  ClearErrors
  ReadRegStr $0 HKCU "${ENV_KEY}" "Path"
  ${If} ${Errors}
    ; No Path of the user's own, or one that cannot be read whole.
    StrCpy $1 0
    ClearErrors
    EnumRegValue $2 HKCU "${ENV_KEY}" $1
    ${DoUntil} ${Errors}
      ${If} $2 == "Path"
        DetailPrint "Your PATH is too long to be changed here; add $INSTDIR to it yourself."
        Return
      ${EndIf}
      IntOp $1 $1 + 1
      EnumRegValue $2 HKCU "${ENV_KEY}" $1
    ${Loop}
    StrCpy $0 ""
  ${EndIf}
  Push $0
  Call PathHoldsInstDir
  Pop $1
  ${If} $1 == 1
    Return
  ${EndIf}
  StrLen $1 $0
  StrLen $2 $INSTDIR
  IntOp $1 $1 + $2
  IntOp $1 $1 + 2
  ${If} $1 >= ${NSIS_MAX_STRLEN}
    DetailPrint "Your PATH is too long to be changed here; add $INSTDIR to it yourself."
    Return
  ${EndIf}
  ${If} $0 == ""
    StrCpy $0 "$INSTDIR"
  ${Else}
    StrCpy $1 $0 1 -1
    ${If} $1 == ";"
      StrCpy $0 "$0$INSTDIR"
    ${Else}
      StrCpy $0 "$0;$INSTDIR"
    ${EndIf}
  ${EndIf}
  WriteRegExpandStr HKCU "${ENV_KEY}" "Path" $0
  WriteRegStr HKCU "${UNINSTALL_KEY}" "PathEntry" "$INSTDIR"
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:${ENV_KEY}" /TIMEOUT=5000
SectionEnd

Function .onInit
  ; /PATH chooses the PATH entry, also for a silent install.
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} $0 "/PATH" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SEC_PATH}
  ${EndIf}
FunctionEnd

; Whether the Path on the stack holds the folder $INSTDIR (with or without a trailing backslash,
; letters compared regardless of case) as one of its entries: 1 or 0 on the stack.
Function PathHoldsInstDir
  Exch $0
  Push $1
  Push $2
  Push $3
  StrCpy $3 0
  ${Do}
    ${If} $0 == ""
      ${Break}
    ${EndIf}
    StrCpy $2 0
    ${Do}
      StrCpy $1 $0 1 $2
      ${If} $1 == ""
      ${OrIf} $1 == ";"
        ${Break}
      ${EndIf}
      IntOp $2 $2 + 1
    ${Loop}
    StrCpy $1 $0 $2
    ${If} $1 == "$INSTDIR"
    ${OrIf} $1 == "$INSTDIR\"
      StrCpy $3 1
      ${Break}
    ${EndIf}
    IntOp $2 $2 + 1
    StrCpy $0 $0 "" $2
  ${Loop}
  StrCpy $0 $3
  Pop $3
  Pop $2
  Pop $1
  Exch $0
FunctionEnd

Section "Uninstall"
  SetShellVarContext current
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "PathEntry"
  ${If} $0 != ""
    Call un.RemovePathEntry
  ${EndIf}
  Delete "$SMPROGRAMS\Tarnvale.lnk"
  Delete "$INSTDIR\tarnvale.exe"
  Delete "$INSTDIR\tarnvale-find.exe"
  Delete "$INSTDIR\README.txt"
  Delete "$INSTDIR\LICENSE.txt"
  Delete "$INSTDIR\Uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd

; Takes the entry $0 (the one the installer made) off the user's Path, every other entry kept
; as it was and in its order; the Path goes when nothing is left. A Path that cannot be read
; whole is left alone.
Function un.RemovePathEntry
  StrCpy $5 $0
  ClearErrors
  ReadRegStr $0 HKCU "${ENV_KEY}" "Path"
  ${If} ${Errors}
    Return
  ${EndIf}
  StrCpy $3 ""   ; the entries kept
  StrCpy $4 0    ; whether one is kept yet
  StrCpy $6 0    ; whether the entry was met
  ${Do}
    StrCpy $2 0
    ${Do}
      StrCpy $1 $0 1 $2
      ${If} $1 == ""
      ${OrIf} $1 == ";"
        ${Break}
      ${EndIf}
      IntOp $2 $2 + 1
    ${Loop}
    StrCpy $1 $0 $2
    ${If} $1 == $5
    ${OrIf} $1 == "$5\"
      StrCpy $6 1
    ${ElseIf} $4 == 0
      StrCpy $3 $1
      StrCpy $4 1
    ${Else}
      StrCpy $3 "$3;$1"
    ${EndIf}
    StrLen $1 $0
    ${If} $2 >= $1
      ${Break}
    ${EndIf}
    IntOp $2 $2 + 1
    StrCpy $0 $0 "" $2
  ${Loop}
  ${If} $6 == 0
    Return
  ${EndIf}
  ${If} $3 == ""
    DeleteRegValue HKCU "${ENV_KEY}" "Path"
  ${Else}
    WriteRegExpandStr HKCU "${ENV_KEY}" "Path" $3
  ${EndIf}
  SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:${ENV_KEY}" /TIMEOUT=5000
FunctionEnd
