' plenq_zorvik.funct and zorvikRes.FileSysObj as a VBScript host calls them: created by ProgID,
' late-bound, with literals, variables and omitted arguments. Argument 0: a scratch folder.
' The last line is the sentinel the harness looks for; the exit code is the failure count.
Option Explicit
Dim failures, passes, scratch, f, g, o, fso
failures = 0
passes = 0
scratch = WScript.Arguments.Item(0)

Sub Check(name, got, expected)
    If got = expected And TypeName(got) = TypeName(expected) Then
        passes = passes + 1
    Else
        failures = failures + 1
        WScript.Echo "FAIL " & name & ": got [" & got & "] (" & TypeName(got) & "), expected [" & _
            expected & "] (" & TypeName(expected) & ")"
    End If
End Sub

Sub CheckError(name, number, source)
    If Err.Number = number And (source = "" Or Err.Source = source) Then
        passes = passes + 1
    Else
        failures = failures + 1
        WScript.Echo "FAIL " & name & ": Err.Number " & Err.Number & " (" & Err.Description & _
            ", source " & Err.Source & "), expected " & number
    End If
    Err.Clear
End Sub

Set f = CreateObject("plenq_zorvik.funct")
Set g = CreateObject("plenq_zorvik.funct")
Set o = CreateObject("zorvikRes.FileSysObj")
Set fso = CreateObject("Scripting.FileSystemObject")

' Converter cases: document, options, expected HTML.
Dim cases, i, doc, opt, html
cases = Array( _
    "", "", "", _
    "{}", "+CR", "", _
    "\b x\b0 y", "", "<b>x</b>y", _
    "\b a\i b\b0 c", "", "<b>a<i>b</i></b><i>c</i>", _
    "caf\'e9 noir", "", "caf&eacute; noir", _
    "a\par\par b", "", "a<br><br>b", _
    "a\par\par b", "+CR", "a<br>" & vbCrLf & "<br>" & vbCrLf & "b", _
    "a\par\par b", "+cr", "a<br><br>b", _
    "\sub 1\super 2\nosupersub 3", "", "<sub>1<sup>2</sup></sub>3")
For i = 0 To UBound(cases) Step 3
    Check "RTF_TO_HTML(" & cases(i) & ", " & cases(i + 1) & ")", _
        f.RTF_TO_HTML(cases(i), cases(i + 1)), cases(i + 2)
Next

' strOptions omitted, a variable, a parenthesised variable; the variable stays as it was.
doc = "a\par b"
Check "RTF_TO_HTML without strOptions", f.RTF_TO_HTML(doc), "a<br>b"
opt = "+CR"
Check "RTF_TO_HTML with a variable", f.RTF_TO_HTML(doc, opt), "a<br>" & vbCrLf & "b"
Check "strOptions variable unchanged", opt, "+CR"
Check "RTF_TO_HTML with (variable)", f.RTF_TO_HTML(doc, (opt)), "a<br>" & vbCrLf & "b"
opt = Empty
Check "RTF_TO_HTML with an Empty variable", f.RTF_TO_HTML(doc, opt), "a<br>b"

' Error 6 reaches the script as Err.Number 6.
On Error Resume Next
html = "unset"
html = f.RTF_TO_HTML("x", "+F=32768")
CheckError "RTF_TO_HTML +F=32768", 6, "plenq_zorvik.funct"
Check "no result after the error", html, "unset"
html = f.code128(String(365, "z"))
CheckError "code128 of 365 characters", 6, "plenq_zorvik.funct"
On Error GoTo 0

' Two objects of one thread, used in turn: each call sees only its own document.
For i = 1 To 3
    Check "first object, round " & i, f.RTF_TO_HTML("\b one"), "<b>one</b>"
    Check "second object, round " & i, g.RTF_TO_HTML("\i two", "+CR"), "<i>two</i>"
    Check "first object text, round " & i, f.RTF_TO_TXT("{\rtf1\ansi one\par}"), "one"
    Check "second object text, round " & i, g.RTF_TO_TXT("{\rtf1\ansi  two words  }"), "two words"
Next
Check "RTF_TO_TXT of nothing", f.RTF_TO_TXT(""), ""
Check "RTF_TO_TXT of two paragraphs", f.RTF_TO_TXT("{\rtf1\ansi Hello\par World}"), _
    "Hello" & vbCrLf & "World"

' code128 with a literal and with a variable (a by-reference string).
Dim chaine
chaine = "1"
Check "code128 literal", f.code128("AB"), Chr(204) & "AB" & Chr(202) & Chr(206)
Check "code128 variable", f.code128(chaine), Chr(204) & "12" & Chr(206)
Check "code128 variable unchanged", chaine, "1"

' INI settings: section = strKey, key = strSetting.
Dim ini, section
ini = scratch & "\suite.ini"
section = "Main"
Check "SchreibeINI gives Empty", IsEmpty(f.SchreibeINI(ini, section, "Color", "red")), True
Check "LeseINI reads the value", f.LeseINI(ini, section, "Color", "blue"), "red"
Check "LeseINI missing key, String default", f.LeseINI(ini, section, "Size", "blue"), "blue"
Check "LeseINI missing key, number default", f.LeseINI(ini, section, "Size", 5), "5"
Check "LeseINI missing key, Empty default", f.LeseINI(ini, section, "Size", Empty), ""
f.SchreibeINI ini, section, "Color", ""
Check "an empty value", f.LeseINI(ini, section, "Color", "blue"), ""
On Error Resume Next
html = f.LeseINI(ini, section, "Color", Null)
CheckError "LeseINI with a Null default", 94, "plenq_zorvik.funct"
On Error GoTo 0

' BINARY_TO_FILE: strings are written as UTF-16LE; Null, numbers and bad paths give False.
Dim target, data, stream
target = scratch & "\suite.bin"
data = "AB"
Check "BINARY_TO_FILE of a string variable", o.BINARY_TO_FILE(target, data), True
Set stream = fso.OpenTextFile(target, 1, False, -1)
Check "file holds the string", stream.ReadAll, "AB"
stream.Close
Check "a shorter string replaces the file", o.BINARY_TO_FILE(target, "C"), True
Check "replaced file size", fso.GetFile(target).Size, CLng(2)
Check "Null gives False", o.BINARY_TO_FILE(scratch & "\null.bin", Null), False
Check "Null creates no file", fso.FileExists(scratch & "\null.bin"), False
Check "a number gives False", o.BINARY_TO_FILE(target, 42), False
Check "the file is unchanged", fso.GetFile(target).Size, CLng(2)
Check "missing folder gives False", o.BINARY_TO_FILE(scratch & "\no\such.bin", "x"), False
Check "empty path gives False", o.BINARY_TO_FILE("", "x"), False

WScript.Echo "passed " & passes & ", failed " & failures
WScript.Echo "SCRIPT-END funct_suite.vbs"
WScript.Quit failures
