// What the VBScript suite cannot see from Wine's VBScript: exact character codes, texts
// outside the ANSI code page, and error numbers through try/catch. Argument 0: a scratch
// folder. The last line is the sentinel the harness looks for; the exit code the failures.
var failures = 0, passes = 0;
var scratch = WScript.Arguments.Item(0);

function codes(text) {
    var list = [];
    for (var i = 0; i < text.length; i++) list.push(text.charCodeAt(i));
    return list.join(",");
}

function check(name, got, expected) {
    if (got === expected) {
        passes++;
    } else {
        failures++;
        WScript.Echo("FAIL " + name + ": got [" + got + "] (" + typeof got + "), expected [" +
                     expected + "] (" + typeof expected + ")");
    }
}

// Runs `call` and checks that it fails with run-time error `number`.
function checkError(name, number, call) {
    try {
        call();
        check(name + " raises an error", "no error", "error " + number);
    } catch (e) {
        check(name + " error number", e.number & 0xFFFF, number);
        check(name + " facility", (e.number >>> 16).toString(16), "800a");
    }
}

var f = new ActiveXObject("plenq_zorvik.funct");
var o = new ActiveXObject("zorvikRes.FileSysObj");
var fso = new ActiveXObject("Scripting.FileSystemObject");

check("RTF_TO_HTML without strOptions", f.RTF_TO_HTML("a\\par b"), "a<br>b");
check("RTF_TO_HTML +CR", f.RTF_TO_HTML("a\\par b", "+CR"), "a<br>\r\nb");
check("RTF_TO_HTML -FF and +CR without separators", f.RTF_TO_HTML("a\\par b", "x-FF+CRy"),
      "a<br>\r\nb");
check("RTF_TO_HTML with a number as options", f.RTF_TO_HTML("a\\par b", 5), "a<br>b");
check("RTF_TO_HTML +F=32767 is accepted", f.RTF_TO_HTML("x", "+F=32767"), "x");
checkError("RTF_TO_HTML +F=32768", 6, function () { f.RTF_TO_HTML("x", "+F=32768"); });

check("code128 of 1", codes(f.code128("1")), "204,49,50,206");
check("code128 of 1234", codes(f.code128("1234")), "205,44,66,114,206");
check("code128 of an accented letter", f.code128("\u00e9"), "");
checkError("code128 of 365 characters", 6, function () { f.code128(new Array(366).join("z")); });

check("RTF_TO_TXT of a Unicode escape",
      codes(f.RTF_TO_TXT("{\\rtf1\\ansi Euro \\u8364? sign}")), codes("Euro \u20ac sign"));

var ini = scratch + "\\suite_js.ini";
check("SchreibeINI gives undefined (Empty)", f.SchreibeINI(ini, "Main", "Color", "red"),
      undefined);
check("LeseINI", f.LeseINI(ini, "Main", "Color", "blue"), "red");
check("LeseINI Boolean default", f.LeseINI(ini, "Main", "Size", true), "True");
checkError("LeseINI Null default", 94, function () { f.LeseINI(ini, "Main", "Color", null); });

var target = scratch + "\\suite_js.bin";
check("BINARY_TO_FILE of a string", o.BINARY_TO_FILE(target, "A\u00e9\u20ac"), true);
var stream = fso.OpenTextFile(target, 1, false, -1);
check("file holds UTF-16LE", codes(stream.ReadAll()), codes("A\u00e9\u20ac"));
stream.Close();
check("file size", fso.GetFile(target).Size, 6);
check("BINARY_TO_FILE of null", o.BINARY_TO_FILE(target, null), false);
check("file kept after null", fso.GetFile(target).Size, 6);

WScript.Echo("passed " + passes + ", failed " + failures);
WScript.Echo("SCRIPT-END funct_suite.js");
WScript.Quit(failures);
