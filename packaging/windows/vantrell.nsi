; The setup program: installs Vantrell for the current user, without administrator rights, into
; %LOCALAPPDATA%\Programs\Vantrell, with a Start-menu shortcut, a "Send to" shortcut and an entry
; in the user's list of installed programs. /S installs (and uninstalls) without a window; the
; update client runs it that way. Built by packaging/windows/CMakeLists.txt:
;   makensis -DVERSION=X.Y.Z -DAPP_USER_MODEL_ID=ID -DPROGRAM_FILES=DIR -DICON=ICO -DOUTFILE=EXE
; PROGRAM_FILES holds vantrell.exe, vantrell-convert.exe, THIRD-PARTY-NOTICES.txt and
; installation.json, the record by which the program knows it runs from this installation.
;
; Layout, and why an interrupted install never leaves a broken program behind:
;
;   %LOCALAPPDATA%\Programs\Vantrell\app-X.Y.Z\  vantrell.exe, vantrell-convert.exe,
;                                                THIRD-PARTY-NOTICES.txt, installation.json,
;                                                uninstall.exe
;
; Each install writes a complete version folder that nothing points to yet. Only then are the
; pointers to it replaced one by one, each in a single step (a shortcut is written beside its
; place and renamed over it; a registry value is one write): the Start-menu and "Send to"
; shortcuts, then the uninstall entry. Only after that are the other version folders removed.
; Stopped at any moment, every pointer leads to a folder that is complete, old or new, and no
; folder ever holds files of two versions; the next install removes what a stopped one left.
; An install never writes into a folder that exists already, since a pointer may lead there:
; it takes app-X.Y.Z, or when that exists (the same version reinstalled, or a stopped install's
; remains) the first free app-X.Y.Z-N. A folder still in use by a running old copy stays until
; the next install or the uninstall removes it. Only the version folders this setup made are
; ever removed (see RemoveVersionFolder): a chosen folder may hold anything else, and keeps it.
; The program's updaters run from copies vantrell-updater-N.exe beside the version folders; the
; uninstaller removes those too, and no other file of that folder. The user's settings live elsewhere (%LOCALAPPDATA%\Vantrell)
; and are never touched.

Unicode true
Target amd64-unicode
RequestExecutionLevel user
SetCompressor /SOLID lzma
ManifestDPIAware true

!include MUI2.nsh
!include LogicLib.nsh
!include FileFunc.nsh
!include Win\COM.nsh
!include Win\Propkey.nsh

!define UNINSTALL_KEY "Software\Microsoft\Windows\CurrentVersion\Uninstall\Vantrell"
!define MOVEFILE_REPLACE_EXISTING 1

Name "Vantrell"
OutFile "${OUTFILE}"
InstallDir "$LOCALAPPDATA\Programs\Vantrell"
BrandingText "Vantrell ${VERSION}"
ShowInstDetails nevershow
ShowUninstDetails nevershow

; The program's own version resource names no copyright either.
!pragma warning disable 9100
VIProductVersion "${VERSION}.0"
VIAddVersionKey /LANG=1033 "ProductName" "Vantrell"
VIAddVersionKey /LANG=1033 "FileDescription" "Vantrell Setup"
VIAddVersionKey /LANG=1033 "ProductVersion" "${VERSION}"
VIAddVersionKey /LANG=1033 "FileVersion" "${VERSION}"

!define MUI_ICON "${ICON}"
!define MUI_UNICON "${ICON}"
!define MUI_FINISHPAGE_RUN "$INSTDIR\vantrell.exe"
!insertmacro MUI_PAGE_INSTFILES
!insertmacro MUI_PAGE_FINISH
!insertmacro MUI_UNPAGE_CONFIRM
!insertmacro MUI_UNPAGE_INSTFILES
!insertmacro MUI_LANGUAGE "English"

; The folder that holds the version folders.
Var Root
; Whether every shortcut now leads to the new folder: only then may the others go.
Var PointersMoved

Function .onInit
    SetShellVarContext current
FunctionEnd

Function un.onInit
    SetShellVarContext current
FunctionEnd

; Gives the shortcut $R9 the program's taskbar identity, the one its installation record names
; and the running program takes: Windows then counts the program's windows as this shortcut's
; (pinning, the taskbar's grouping). A shortcut without it still starts the program.
Function SetAppUserModelId
    !insertmacro ComHlpr_CreateInProcInstance ${CLSID_ShellLink} ${IID_IShellLink} r6 ""
    ${If} $6 P<> 0
        ${IUnknown::QueryInterface} $6 '("${IID_IPersistFile}",.r7)'
        ${IUnknown::QueryInterface} $6 '("${IID_IPropertyStore}",.r8)'
        ${If} $7 P<> 0
        ${AndIf} $8 P<> 0
            ${IPersistFile::Load} $7 '("$R9",${STGM_READWRITE}).r0'
            ${If} $0 = 0
                System::Call '*(&w64 "${APP_USER_MODEL_ID}")p.r9'
                System::Call '*${SYSSTRUCT_PROPERTYKEY}(${PKEY_AppUserModel_ID})p.r1'
                System::Call '*${SYSSTRUCT_PROPVARIANT}(${VT_LPWSTR},,r9)p.r2'
                ${IPropertyStore::SetValue} $8 '($1,$2).r0'
                ${If} $0 = 0
                    ${IPropertyStore::Commit} $8 '().r0'
                    ${IPersistFile::Save} $7 '("$R9",1).r0'
                ${EndIf}
                System::Free $1
                System::Free $2
                System::Free $9
            ${EndIf}
        ${EndIf}
        !insertmacro ComHlpr_SafeRelease $8
        !insertmacro ComHlpr_SafeRelease $7
        ${IUnknown::Release} $6 ""
    ${EndIf}
FunctionEnd

; Writes the shortcut LINK to the program beside its place and renames it over the old one, so
; that LINK always leads to one complete version.
!macro ReplaceShortcut LINK
    Delete "${LINK}.new"
    CreateShortcut "${LINK}.new" "$INSTDIR\vantrell.exe" "" "$INSTDIR\vantrell.exe" 0
    StrCpy $R9 "${LINK}.new"
    Call SetAppUserModelId
    System::Call 'kernel32::MoveFileExW(w "${LINK}.new", w "${LINK}", i ${MOVEFILE_REPLACE_EXISTING}) i .r0'
    ${If} $0 == 0
        Delete "${LINK}.new"
        StrCpy $PointersMoved false
    ${EndIf}
!macroend

; Removal touches only what this setup makes: a version folder is one whose name begins with
; "app-" and whose installation.json names this program's taskbar identity; the folder the user
; chose may hold other app-* folders, which are never its business. Of such a folder only the
; files the setup writes are removed, the record last and only once the others are gone (a
; program still running keeps its file, and the record keeps the folder known for the next
; install), and the folder itself only when nothing else is left in it.
!macro VersionFolderFunctions PREFIX
; Sets $R1 to "yes" when the folder $R0 is a version folder of this program, else "no".
Function ${PREFIX}IsVersionFolder
    Push $R2
    Push $R3
    Push $R4
    Push $R5
    Push $R6
    StrCpy $R1 no
    ClearErrors
    FileOpen $R2 "$R0\installation.json" r
    ${IfNot} ${Errors}
        FileRead $R2 $R3
        FileClose $R2
        StrCpy $R4 '"app_user_model_id":"${APP_USER_MODEL_ID}"'
        StrLen $R5 $R4
        StrCpy $R6 0
        ${Do}
            StrCpy $R2 $R3 $R5 $R6
            ${If} $R2 S== $R4
                StrCpy $R1 yes
                ${Break}
            ${EndIf}
            ${If} $R2 == ""
                ${Break}
            ${EndIf}
            IntOp $R6 $R6 + 1
        ${Loop}
    ${EndIf}
    Pop $R6
    Pop $R5
    Pop $R4
    Pop $R3
    Pop $R2
FunctionEnd

; Removes what the setup wrote into the version folder $R0, when it is one.
Function ${PREFIX}RemoveVersionFolder
    Push $R1
    Push $R2
    Call ${PREFIX}IsVersionFolder
    ${If} $R1 == yes
        Delete "$R0\vantrell.exe"
        Delete "$R0\vantrell-convert.exe"
        Delete "$R0\THIRD-PARTY-NOTICES.txt"
        Delete "$R0\uninstall.exe"
        ; An update installs silently, once no window of the program is open; a start of the old
        ; version that comes meanwhile only hands over to the new one and ends, but until then
        ; its program cannot be deleted: it is tried again for a while.
        ${If} ${Silent}
            StrCpy $R2 0
            ${DoWhile} ${FileExists} "$R0\vantrell.exe"
                ${If} $R2 >= 40
                    ${Break}
                ${EndIf}
                Sleep 250
                Delete "$R0\vantrell.exe"
                IntOp $R2 $R2 + 1
            ${Loop}
        ${EndIf}
        ${IfNot} ${FileExists} "$R0\vantrell.exe"
        ${AndIfNot} ${FileExists} "$R0\vantrell-convert.exe"
        ${AndIfNot} ${FileExists} "$R0\THIRD-PARTY-NOTICES.txt"
        ${AndIfNot} ${FileExists} "$R0\uninstall.exe"
            Delete "$R0\installation.json"
            RMDir "$R0"
        ${EndIf}
    ${EndIf}
    Pop $R2
    Pop $R1
FunctionEnd

; Removes every version folder under $R8 except $R7 (empty: all of them).
Function ${PREFIX}RemoveVersionFolders
    Push $R0
    Push $1
    Push $2
    FindFirst $1 $2 "$R8\app-*"
    ${DoWhile} $2 != ""
        ${If} "$R8\$2" != "$R7"
        ${AndIf} ${FileExists} "$R8\$2\*.*"
            StrCpy $R0 "$R8\$2"
            Call ${PREFIX}RemoveVersionFolder
        ${EndIf}
        FindNext $1 $2
    ${Loop}
    FindClose $1
    Pop $2
    Pop $1
    Pop $R0
FunctionEnd
!macroend
!insertmacro VersionFolderFunctions ""
!insertmacro VersionFolderFunctions "un."

; Deletes from $Root the copies the program's updaters ran from, vantrell-updater-<digits>.exe,
; the only name the program gives them; the folder may be the user's own, holding other files
; whose names begin the same way.
Function un.RemoveUpdaterCopies
    Push $1
    Push $2
    Push $3
    Push $4
    Push $5
    Push $6
    FindFirst $1 $2 "$Root\vantrell-updater-*.exe"
    ${DoWhile} $2 != ""
        ; The part between "vantrell-updater-" (17 characters) and ".exe".
        StrLen $3 $2
        IntOp $3 $3 - 21
        ${If} $3 > 0
            StrCpy $4 $2 $3 17
            StrCpy $5 0
            ${Do}
                StrCpy $6 $4 1 $5
                ${If} $6 == ""
                    Delete "$Root\$2"
                    ${Break}
                ${EndIf}
                ; "1" and a digit read as a number of at least 10; "1" and anything else as 1.
                IntOp $6 "1$6" + 0
                ${If} $6 < 10
                    ${Break}
                ${EndIf}
                IntOp $5 $5 + 1
            ${Loop}
        ${EndIf}
        FindNext $1 $2
    ${Loop}
    FindClose $1
    Pop $6
    Pop $5
    Pop $4
    Pop $3
    Pop $2
    Pop $1
FunctionEnd

Section "Vantrell"
    StrCpy $Root $INSTDIR
    StrCpy $INSTDIR "$Root\app-${VERSION}"
    StrCpy $3 1
    ${DoWhile} ${FileExists} "$INSTDIR\*.*"
        IntOp $3 $3 + 1
        StrCpy $INSTDIR "$Root\app-${VERSION}-$3"
    ${Loop}

    ClearErrors
    CreateDirectory $INSTDIR
    SetOutPath $INSTDIR
    ; The record first, so that a stopped install's folder is known as this setup's; the
    ; uninstaller last, so that a folder with it is complete.
    File "${PROGRAM_FILES}\installation.json"
    File "${PROGRAM_FILES}\vantrell.exe"
    File "${PROGRAM_FILES}\vantrell-convert.exe"
    File "${PROGRAM_FILES}\THIRD-PARTY-NOTICES.txt"
    WriteUninstaller "$INSTDIR\uninstall.exe"
    ${If} ${Errors}
        SetOutPath $Root
        ; Made by this run: it did not exist before.
        RMDir /r $INSTDIR
        MessageBox MB_ICONSTOP "Vantrell could not be written to $INSTDIR." /SD IDOK
        Abort
    ${EndIf}

    StrCpy $PointersMoved true
    CreateDirectory $SMPROGRAMS
    CreateDirectory $SENDTO
    !insertmacro ReplaceShortcut "$SMPROGRAMS\Vantrell.lnk"
    !insertmacro ReplaceShortcut "$SENDTO\Vantrell.lnk"

    ${GetSize} $INSTDIR "/S=0K" $0 $1 $2
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayName" "Vantrell"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayVersion" "${VERSION}"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "Publisher" "Vantrell"
    WriteRegStr HKCU "${UNINSTALL_KEY}" "DisplayIcon" "$INSTDIR\vantrell.exe,0"
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "EstimatedSize" $0
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoModify" 1
    WriteRegDWORD HKCU "${UNINSTALL_KEY}" "NoRepair" 1
    WriteRegStr HKCU "${UNINSTALL_KEY}" "UninstallString" '"$INSTDIR\uninstall.exe"'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "QuietUninstallString" '"$INSTDIR\uninstall.exe" /S'
    WriteRegStr HKCU "${UNINSTALL_KEY}" "InstallLocation" $INSTDIR

    ExecWait '"$INSTDIR\vantrell.exe" --installer-hook installed'
    SetOutPath $Root
    ${If} $PointersMoved == true
        StrCpy $R8 $Root
        StrCpy $R7 $INSTDIR
        Call RemoveVersionFolders
    ${EndIf}
SectionEnd

Section "Uninstall"
    ; $INSTDIR is the folder of the version in use; the folder above holds every version.
    ExecWait '"$INSTDIR\vantrell.exe" --installer-hook uninstall'
    Delete "$SMPROGRAMS\Vantrell.lnk"
    Delete "$SENDTO\Vantrell.lnk"
    DeleteRegKey HKCU "${UNINSTALL_KEY}"
    ${GetParent} $INSTDIR $Root
    SetOutPath $TEMP
    StrCpy $R8 $Root
    StrCpy $R7 ""
    Call un.RemoveVersionFolders
    Call un.RemoveUpdaterCopies
    ; Only when empty: the user may have chosen a folder that holds more than Vantrell.
    RMDir $Root
SectionEnd
