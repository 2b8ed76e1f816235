' Smoke test of the installed component for the bitness of the script host that runs it:
'   %SystemRoot%\System32\cscript.exe //nologo check.vbs    64-bit host (32-bit on 32-bit Windows)
'   %SystemRoot%\SysWOW64\cscript.exe //nologo check.vbs    32-bit host on 64-bit Windows
' Creates both classes by ProgID, calls every method once and prints one line per failure, then
' "check.vbs: N passed, M failed". The exit code is the number of failures.
Option Explicit
Dim passed, failed, fso, folder, f, o, r
passed = 0
failed = 0

' Every check stores its value first: a call that raises an error then leaves Err set here.
Sub Expect(what, got, wanted)
    If Err.Number <> 0 Then
        failed = failed + 1
        WScript.Echo "FAIL " & what & ": error " & Err.Number & " " & Err.Description
        Err.Clear
    ElseIf got = wanted Then
        passed = passed + 1
    Else
        failed = failed + 1
        WScript.Echo "FAIL " & what & ": got [" & got & "], expected [" & wanted & "]"
    End If
End Sub

Function Created(progId)
    On Error Resume Next
    Set Created = Nothing
    Set Created = CreateObject(progId)
    If Err.Number <> 0 Then
        failed = failed + 1
        WScript.Echo "FAIL " & progId & " cannot be created: error " & Err.Number & " " & _
            Err.Description & " (not installed for this bitness?)"
    Else
        passed = passed + 1
    End If
End Function

On Error Resume Next
Set fso = CreateObject("Scripting.FileSystemObject")
folder = fso.GetSpecialFolder(2) & "\"

Set f = Created("plenq_zorvik.funct")
If Not f Is Nothing Then
    r = Empty : r = f.RTF_TO_HTML("{\rtf1\ansi \b bold\b0  text\par}")
    Expect "RTF_TO_HTML", r, "<b>bold</b> text"
    r = Empty : r = f.RTF_TO_TXT("{\rtf1\ansi one\par two}")
    Expect "RTF_TO_TXT", r, "one" & vbCrLf & "two"
    r = Empty : r = f.code128("AB")
    Expect "code128", Len(r) & Mid(r, 2, 2), "5AB"
    r = Empty : r = f.SchreibeINI(folder & "plenq_check.ini", "Main", "Color", "red")
    r = f.LeseINI(folder & "plenq_check.ini", "Main", "Color", "")
    Expect "SchreibeINI and LeseINI", r, "red"
    fso.DeleteFile folder & "plenq_check.ini"
    Err.Clear
End If

Set o = Created("zorvikRes.FileSysObj")
If Not o Is Nothing Then
    r = Empty : r = o.BINARY_TO_FILE(folder & "plenq_check.bin", "AB")
    Expect "BINARY_TO_FILE", r, True
    r = Empty : r = fso.GetFile(folder & "plenq_check.bin").Size
    Expect "BINARY_TO_FILE wrote 4 bytes", r, 4
    fso.DeleteFile folder & "plenq_check.bin"
    Err.Clear
End If

WScript.Echo "check.vbs: " & passed & " passed, " & failed & " failed"
WScript.Quit failed
