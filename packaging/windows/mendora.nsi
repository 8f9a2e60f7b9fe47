; Mendora's installer for 64-bit Windows (NSIS 3, built by
; scripts/windows.sh package). Per user, no elevation: the programs go into
; %LOCALAPPDATA%\Programs\Mendora, the Start menu and "Open with" entries
; into the user's own profile and HKEY_CURRENT_USER. An install over an
; earlier one first runs that one's uninstaller in place, so what it wrote
; and this one no longer ships is gone too.
;
;   makensis -DVERSION=1.0.0.7060 -DDISPLAY_VERSION=1.0.00.07060
;            -DSTAGE=folder -DOUTFILE=setup.exe mendora.nsi
;
; STAGE holds mendora.exe, mendora-cli.exe, README-Windows.txt (and -ja), Notices.txt
; and NoticesWindows.txt.

Unicode true
; The 64-bit stub: Debian's 64-bit Wine cannot start the x86 one.
Target amd64-unicode
ManifestDPIAware true
RequestExecutionLevel user
SetCompressor /SOLID lzma
; No time stamp of the build machine in the installed files.
SetDateSave off

!include "LogicLib.nsh"
!include "MUI2.nsh"

!define PRODUCT "Mendora"
!define PUBLISHER "Tarnwick Corporation"
!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Mendora"
!define PROGID "Mendora.RawFile"
!define APPLICATION_KEY "Software\Classes\Applications\mendora.exe"

Name "${PRODUCT}"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Mendora"
InstallDirRegKey HKCU "${UNINSTALL_KEY}" "InstallLocation"
BrandingText "${PRODUCT} ${DISPLAY_VERSION}"

VIProductVersion "${VERSION}"
VIFileVersion "${VERSION}"
VIAddVersionKey /LANG=0 "ProductName" "${PRODUCT}"
VIAddVersionKey /LANG=0 "ProductVersion" "${DISPLAY_VERSION}"
VIAddVersionKey /LANG=0 "FileVersion" "${DISPLAY_VERSION}"
VIAddVersionKey /LANG=0 "CompanyName" "${PUBLISHER}"
VIAddVersionKey /LANG=0 "LegalCopyright" "Copyright (C) 2026 ${PUBLISHER}"
VIAddVersionKey /LANG=0 "FileDescription" "${PRODUCT} ${DISPLAY_VERSION} Setup"

!define MUI_ABORTWARNING
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
; The user's UI language picks one of these.
!insertmacro MUI_LANGUAGE "English"
!insertmacro MUI_LANGUAGE "Japanese"

; The console's Start-menu entry, named in the installer's language (the
; uninstaller removes it under either name: the user's language may have
; changed since).
!define PROMPT_EN "Mendora Command Prompt"
!define PROMPT_JA "Mendora コマンド プロンプト"
LangString PROMPT_NAME ${LANG_ENGLISH} "${PROMPT_EN}"
LangString PROMPT_NAME ${LANG_JAPANESE} "${PROMPT_JA}"

Function .onInit
  SetShellVarContext current
FunctionEnd

Function un.onInit
  SetShellVarContext current
FunctionEnd

Section "Install"
  ; An earlier install: its own uninstaller, run in place (_?=) so that it
  ; ends before this goes on, removes what it wrote.
  ReadRegStr $0 HKCU "${UNINSTALL_KEY}" "InstallLocation"
  ${If} $0 != ""
  ${AndIf} ${FileExists} "$0\uninstall.exe"
    ExecWait '"$0\uninstall.exe" /S _?=$0'
    Delete "$0\uninstall.exe"
  ${EndIf}

  SetOutPath "$INSTDIR"
  SetOverwrite on
  File "${STAGE}\mendora.exe"
  File "${STAGE}\mendora-cli.exe"
  File "${STAGE}\README-Windows.txt"
  File "${STAGE}\README-Windows-ja.txt"
  File "${STAGE}\Notices.txt"
  File "${STAGE}\NoticesWindows.txt"
  WriteUninstaller "$INSTDIR\uninstall.exe"

  ; The Start menu: the window, and a console in which mendora-cli.exe
  ; runs by its name, started in the user's own folder.
  SetOutPath "$PROFILE"
  CreateShortCut "$SMPROGRAMS\Mendora.lnk" "$INSTDIR\mendora.exe" "" "$INSTDIR\mendora.exe" 0
  ; An earlier install in the other language left its name.
  Delete "$SMPROGRAMS\${PROMPT_EN}.lnk"
  Delete "$SMPROGRAMS\${PROMPT_JA}.lnk"
  CreateShortCut "$SMPROGRAMS\$(PROMPT_NAME).lnk" "$SYSDIR\cmd.exe" \
    '/k "set "PATH=$INSTDIR;%PATH%" && mendora-cli.exe --help"'
  SetOutPath "$INSTDIR"

  ; "Open with" for .zef and .zem, never their default program: a ProgID
  ; of Mendora's own listed under each extension's OpenWithProgids, and
  ; the application's SupportedTypes.
  WriteRegStr HKCU "Software\Classes\${PROGID}\shell\open\command" "" '"$INSTDIR\mendora.exe" "%1"'
  WriteRegStr HKCU "Software\Classes\${PROGID}\DefaultIcon" "" "$INSTDIR\mendora.exe,0"
  WriteRegNone HKCU "Software\Classes\.zef\OpenWithProgids" "${PROGID}"
  WriteRegNone HKCU "Software\Classes\.zem\OpenWithProgids" "${PROGID}"
  WriteRegStr HKCU "${APPLICATION_KEY}" "FriendlyAppName" "${PRODUCT}"
  WriteRegStr HKCU "${APPLICATION_KEY}\shell\open\command" "" '"$INSTDIR\mendora.exe" "%1"'
  WriteRegStr HKCU "${APPLICATION_KEY}\SupportedTypes" ".zef" ""
  WriteRegStr HKCU "${APPLICATION_KEY}\SupportedTypes" ".zem" ""
  ; SHCNE_ASSOCCHANGED: Explorer reads the associations again.
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  ; Settings > Apps.
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "${PRODUCT}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${DISPLAY_VERSION}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "${PUBLISHER}"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
  WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
  WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\mendora.exe,0"
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
  WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Removes what the installer wrote, and nothing else: an extension's key
; and its OpenWithProgids go only when nothing else is left in them.
Section "Uninstall"
  Delete "$INSTDIR\mendora.exe"
  Delete "$INSTDIR\mendora-cli.exe"
  Delete "$INSTDIR\README-Windows.txt"
  Delete "$INSTDIR\README-Windows-ja.txt"
  Delete "$INSTDIR\Notices.txt"
  Delete "$INSTDIR\NoticesWindows.txt"
  Delete "$INSTDIR\uninstall.exe"
  RMDir "$INSTDIR"
  RMDir "$LOCALAPPDATA\Programs"

  Delete "$SMPROGRAMS\Mendora.lnk"
  Delete "$SMPROGRAMS\${PROMPT_EN}.lnk"
  Delete "$SMPROGRAMS\${PROMPT_JA}.lnk"

  DeleteRegKey HKCU "Software\Classes\${PROGID}"
  DeleteRegKey HKCU "${APPLICATION_KEY}"
  DeleteRegValue HKCU "Software\Classes\.zef\OpenWithProgids" "${PROGID}"
  DeleteRegValue HKCU "Software\Classes\.zem\OpenWithProgids" "${PROGID}"
  DeleteRegKey /ifempty HKCU "Software\Classes\.zef\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "Software\Classes\.zem\OpenWithProgids"
  DeleteRegKey /ifempty HKCU "Software\Classes\.zef"
  DeleteRegKey /ifempty HKCU "Software\Classes\.zem"
  System::Call 'shell32::SHChangeNotify(i 0x08000000, i 0, p 0, p 0)'

  DeleteRegKey HKCU "${UNINSTALL_KEY}"
SectionEnd
