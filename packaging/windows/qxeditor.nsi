; The 64-bit installer of the QX editor, made by `scripts/windows package`:
;   makensis -DVERSION=1.17 -DFILES=files.nsh -DOUTFILE=setup.exe -DICON=qxeditor.ico
;            -DDESKTOP=qxeditor.desktop qxeditor.nsi
; FILES lists the portable folder's files (File and Delete lines), made by the same script.
;
; The programs go to $INSTDIR\bin and the desktop entry to $INSTDIR\share\applications: the
; editor knows an installed copy by that entry, as on Linux, and keeps its settings in the
; user's folders. /S installs silently, /D=FOLDER chooses the folder, /PATH adds qx to the PATH
; (the "qx on the PATH" component otherwise).

Unicode true
; A 32-bit stub does nothing under a 64-bit-only wine; the programs are 64-bit anyway.
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!include "MUI2.nsh"
!include "FileFunc.nsh"
!include "WordFunc.nsh"
!include "LogicLib.nsh"
!include "x64.nsh"
!include "Sections.nsh"
!include "WinMessages.nsh"

!define NAME "QX editor"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\QXeditor"
!define ENVIRONMENT_KEY "SYSTEM\CurrentControlSet\Control\Session Manager\Environment"

Name "${NAME} ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\QX editor"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
Icon "${ICON}"
UninstallIcon "${ICON}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_COMPONENTS
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

Section "!${NAME}" SectionPrograms
  SectionIn RO
  SetOutPath "$INSTDIR\bin"
  !define INSTALL_FILES
  !include "${FILES}"
  !undef INSTALL_FILES
  SetOutPath "$INSTDIR\share\applications"
  File "/oname=qxeditor.desktop" "${DESKTOP}"

  SetShellVarContext all
  CreateShortcut "$SMPROGRAMS\${NAME}.lnk" "$INSTDIR\bin\qxeditor.exe" "" \
                 "$INSTDIR\bin\qxeditor.exe" 0

  WriteUninstaller "$INSTDIR\uninstall.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${NAME}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\bin\qxeditor.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; NSIS strings hold 1024 characters: a longer PATH would come back cut, so it is left alone.
Section /o "qx on the PATH" SectionPath
  ReadRegStr $0 HKLM "${ENVIRONMENT_KEY}" "Path"
  StrLen $1 $0
  ${If} $1 > 900
    DetailPrint "The PATH is too long to change here: add $INSTDIR\bin to it by hand"
    MessageBox MB_OK|MB_ICONEXCLAMATION \
      "The PATH is too long to change here: add $INSTDIR\bin to it by hand." /SD IDOK
    Return
  ${EndIf}
  ${WordFind} "$0" "$INSTDIR\bin" "E+1{" $2
  ${If} ${Errors}
    ${If} $0 == ""
      StrCpy $0 "$INSTDIR\bin"
    ${Else}
      StrCpy $0 "$0;$INSTDIR\bin"
    ${EndIf}
    WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$0"
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "AddedToPath" 1
    SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
  ${EndIf}
SectionEnd

Function .onInit
  ${IfNot} ${RunningX64}
    MessageBox MB_OK|MB_ICONSTOP "${NAME} needs a 64-bit Windows." /SD IDOK
    Abort
  ${EndIf}
  SetRegView 64
  ${GetParameters} $0
  ClearErrors
  ${GetOptions} "$0" "/PATH" $1
  ${IfNot} ${Errors}
    !insertmacro SelectSection ${SectionPath}
  ${EndIf}
FunctionEnd

Function un.onInit
  SetRegView 64
FunctionEnd

Section "Uninstall"
  ReadRegDWORD $0 HKLM "${UNINSTALL_KEY}" "AddedToPath"
  ${If} $0 == 1
    ReadRegStr $1 HKLM "${ENVIRONMENT_KEY}" "Path"
    StrLen $2 $1
    ${If} $2 < 1000
      ${un.WordReplace} "$1" ";$INSTDIR\bin" "" "+" $1
      ${un.WordReplace} "$1" "$INSTDIR\bin;" "" "+" $1
      ${un.WordReplace} "$1" "$INSTDIR\bin" "" "+" $1
      WriteRegExpandStr HKLM "${ENVIRONMENT_KEY}" "Path" "$1"
      SendMessage ${HWND_BROADCAST} ${WM_SETTINGCHANGE} 0 "STR:Environment" /TIMEOUT=2000
    ${EndIf}
  ${EndIf}

  SetShellVarContext all
  Delete "$SMPROGRAMS\${NAME}.lnk"
  !define UNINSTALL_FILES
  !include "${FILES}"
  !undef UNINSTALL_FILES
  Delete "$INSTDIR\share\applications\qxeditor.desktop"
  RMDir "$INSTDIR\share\applications"
  RMDir "$INSTDIR\share"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd

LangString DESC_Programs ${LANG_ENGLISH} "The editor qxeditor and the command-line tool qx."
LangString DESC_Path ${LANG_ENGLISH} "Adds the programs' folder to the PATH, so that a console finds qx."
!insertmacro MUI_FUNCTION_DESCRIPTION_BEGIN
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionPrograms} $(DESC_Programs)
  !insertmacro MUI_DESCRIPTION_TEXT ${SectionPath} $(DESC_Path)
!insertmacro MUI_FUNCTION_DESCRIPTION_END
