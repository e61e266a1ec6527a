; The Windows setup of Haltestellen, made by make-setup.sh: installs the
; programs' folder into the Program Files, puts an entry with the program's
; icon into the Start menu and registers the uninstaller, which removes
; exactly the installed files.  German, like the program.
;
; Defined by make-setup.sh: VERSION, STAGE (the installed folder to pack),
; LISTS (its install.nsh and uninstall.nsh), SIZE_KB, OUTFILE.

; A 64-bit setup, as the program is one: it writes to the 64-bit Program
; Files and registry without redirection, and runs under a Wine without
; its 32-bit part.
Target amd64-unicode
SetCompressor /SOLID lzma
!include MUI2.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Haltestellen"

Name "Haltestellen ${VERSION}"
OutFile "${OUTFILE}"
InstallDir "$PROGRAMFILES64\Haltestellen"
RequestExecutionLevel admin

VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1031 "ProductName" "Haltestellen"
VIAddVersionKey /LANG=1031 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "FileDescription" "Haltestellen ${VERSION} installieren"
VIAddVersionKey /LANG=1031 "FileVersion" "${VERSION}"
VIAddVersionKey /LANG=1031 "CompanyName" "Die Haltestellen-Entwickler"
VIAddVersionKey /LANG=1031 "LegalCopyright" "Copyright (c) 2026 The Haltestellen developers, MIT-Lizenz"

!define MUI_ICON "${STAGE}/haltestellen.ico"
!define MUI_UNICON "${STAGE}/haltestellen.ico"
!define MUI_ABORTWARNING
!define MUI_FINISHPAGE_RUN "$INSTDIR\haltestellen.exe"
!insertmacro MUI_PAGE_WELCOME
!insertmacro MUI_PAGE_LICENSE "${STAGE}/LICENSE.txt"
!insertmacro MUI_PAGE_DIRECTORY
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "German"

Section
    !include "${LISTS}/install.nsh"
    SetOutPath "$INSTDIR"
    WriteUninstaller "$INSTDIR\uninstall.exe"

    ; For everyone on the machine, as the program lies in the Program Files.
    SetShellVarContext all
    CreateShortCut "$SMPROGRAMS\Haltestellen.lnk" "$INSTDIR\haltestellen.exe" "" "$INSTDIR\haltestellen.exe" 0

    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayName" "Haltestellen"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\haltestellen.exe,0"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "Publisher" "Die Haltestellen-Entwickler"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "InstallLocation" "$INSTDIR"
    WriteRegStr HKLM "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKLM "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "EstimatedSize" ${SIZE_KB}
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKLM "${UNINSTALL_KEY}" "NoRepair" 1
SectionEnd

; Only what the setup put there is removed: a file of the user's in the
; folder, and so the folder, stays.
Section "Uninstall"
    SetShellVarContext all
    Delete "$SMPROGRAMS\Haltestellen.lnk"
    !include "${LISTS}/uninstall.nsh"
    Delete "$INSTDIR\uninstall.exe"
    RMDir "$INSTDIR"
    DeleteRegKey HKLM "${UNINSTALL_KEY}"
SectionEnd
