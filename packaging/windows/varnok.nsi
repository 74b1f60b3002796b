; Installer of Varnok for 64-bit Windows: per machine under Program Files, a
; Start-menu shortcut, an entry in the list of installed programs, silent
; mode for mass deployment (/S, /D=folder).
;
; makensis -DVERSION=<x.y> -DSTAGE=<staged folder> -DFILES=<file list>
;          -DOUTFILE=<setup.exe> [-DSIGN=<signing command>] varnok.nsi
; FILES lists the staged files one per line as NSIS commands (File and
; Delete pairs are generated from it by scripts/build-windows.sh), so that
; the uninstaller removes exactly what was installed.

Unicode true
Target amd64-unicode
SetCompressor /SOLID lzma
RequestExecutionLevel admin

!define TITLE "Декодування файлів зі списками на зарахування пенсій"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnok"

Name "${TITLE}"
OutFile "${OUTFILE}"
; The signing command signs the uninstaller before it is packed into the
; setup, then the setup itself.
!ifdef SIGN
  !uninstfinalize '"${SIGN}" "%1"' = 0
  !finalize '"${SIGN}" "%1"' = 0
!endif
InstallDir "$PROGRAMFILES64\Varnok"
InstallDirRegKey HKLM "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "Varnok ${VERSION}"

VIProductVersion "${VERSION}.0.0"
VIAddVersionKey /LANG=1058 "ProductName" "Varnok"
VIAddVersionKey /LANG=1058 "FileDescription" "${TITLE}"
VIAddVersionKey /LANG=1058 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1058 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1058 "LegalCopyright" "Varnok"

!include "MUI2.nsh"
!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "Ukrainian"
!insertmacro MUI_LANGUAGE "English"

Function .onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Function un.onInit
  SetRegView 64
  SetShellVarContext all
FunctionEnd

Section "Varnok"
  !define INSTALL_FILES
  !include "${FILES}"
  !undef INSTALL_FILES
  ; The crypto library's own installer fills this folder.
  CreateDirectory "$INSTDIR\iit64"
  WriteUninstaller "$INSTDIR\uninstall.exe"
  ; The program starts in the Documents of whoever opens the shortcut, where
  ; the envelope and folder dialogs then open; Windows expands the variable
  ; when the shortcut is used.
  StrCpy $OUTDIR "%USERPROFILE%\Documents"
  CreateShortCut "$SMPROGRAMS\${TITLE}.lnk" "$INSTDIR\varnok.exe"
  StrCpy $OUTDIR "$INSTDIR"

  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "${TITLE}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Varnok"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\varnok.exe"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

Section "Uninstall"
  ; Only what the installer wrote; folders go only when empty, so the user's
  ; files and the crypto library in iit64 stay.
  !define UNINSTALL_FILES
  !include "${FILES}"
  !undef UNINSTALL_FILES
  Delete "$SMPROGRAMS\${TITLE}.lnk"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR\iit64"
  RMDir "$INSTDIR"
  DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
