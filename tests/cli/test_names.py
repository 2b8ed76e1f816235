"""File names in messages and page titles: printable names as they are, others quoted for the
shell as GNU tools quote them, so that no line end or escape sequence of a name reaches the
terminal."""

import os

import pytest

from conftest import run

NAMES = [
    # name (bytes), as messages show it
    (b"plain name.rtf", "plain name.rtf"),
    ("café €.rtf".encode(), "café €.rtf"),
    (b"a\nb.rtf", "'a'$'\\n''b.rtf'"),
    (b"\x1b[31mred.rtf", "$'\\033''[31mred.rtf'"),
    (b"it's\t.rtf", "'it'\\''s'$'\\t''.rtf'"),
    (b"cr\r\x7f.rtf", "'cr'$'\\r\\177''.rtf'"),
    (b"bad \xff\xfe.rtf", "'bad '$'\\377\\376''.rtf'"),
    ("c1 \u0085.rtf".encode(), "'c1 '$'\\302\\205''.rtf'"),
]


@pytest.mark.parametrize("name,shown", NAMES)
def test_names_in_messages(tmp_path, name, shown):
    folder = os.fsencode(tmp_path)
    path = os.path.join(folder, name)
    with open(path, "wb") as f:
        f.write(b"not rtf")
    # A warning about an input, a failure to read one, and a usage error naming an output.
    r = run("html", os.fsdecode(name), cwd=tmp_path)
    assert r.status == 0
    assert r.err == f"plenq-zorvik: {shown}: warning: not RTF (no {{\\rtf at the start); converted as it is\n"
    r = run("html", os.fsdecode(name + b".gone"), cwd=tmp_path)
    gone = shown[:-1] + ".gone'" if shown.endswith("'") else shown + ".gone"
    assert r.status == 2 and r.err.startswith(f"plenq-zorvik: {gone}: cannot read: ")
    r = run("text", "-f", "-o", os.fsdecode(name), os.fsdecode(name), cwd=tmp_path)
    assert r.status == 1 and r.err.startswith(f"plenq-zorvik: {shown} is an input too")
    assert "\n" not in r.err[:-1] and "\x1b" not in r.err and "\r" not in r.err


def test_titles_hold_no_control_characters(tmp_path):
    name = b"a\nb\x1b[1m\x7f\xc2\x85.rtf"
    with open(os.path.join(os.fsencode(tmp_path), name), "wb") as f:
        f.write(b"{\\rtf1 x}")
    r = run("html", "--standalone", os.fsdecode(name), cwd=tmp_path)
    assert r.status == 0
    title = r.out.split(b"<title>")[1].split(b"</title>")[0].decode("utf-8")
    assert title == "a\ufffdb\ufffd[1m\ufffd\ufffd.rtf"
