"""The tool's usage errors and failures: each ends with its status and a message whose first
line says what went wrong, and nothing is reported as success."""

import os
import subprocess

import pytest

from conftest import TOOL, run, write

DOC = "{\\rtf1 x}"


def try_help(command):
    return f" (try 'plenq-zorvik {command} --help')" if command else " (try 'plenq-zorvik --help')"


# (arguments, status, first line of standard error); {tmp} is the test's folder, {doc} a
# document in it.
CASES = [
    # Words the tool does not know.
    (["bogus"], 1, "plenq-zorvik: unknown command 'bogus'" + try_help("")),
    (["--bogus"], 1, "plenq-zorvik: unknown option '--bogus'" + try_help("")),
    (["help", "bogus"], 1, "plenq-zorvik: unknown command 'bogus'" + try_help("")),
    (["html", "--bogus", "{doc}"], 1, "plenq-zorvik: unknown option '--bogus'" + try_help("html")),
    (["text", "--bogus=1", "{doc}"], 1, "plenq-zorvik: unknown option '--bogus'" + try_help("text")),
    (["text", "--options", "+CR", "{doc}"], 1,
     "plenq-zorvik: unknown option '--options'" + try_help("text")),
    (["code128", "-x", "AB"], 1, "plenq-zorvik: unknown option '-x'" + try_help("code128")),
    (["ini", "read", "--bogus", "a.ini", "S"], 1,
     "plenq-zorvik: unknown option '--bogus'" + try_help("ini read")),
    # Values that do not fit their option.
    (["html", "-j", "x", "{doc}"], 1, "plenq-zorvik: --jobs: 'x' is not a number" + try_help("html")),
    (["text", "--jobs=1.5", "{doc}"], 1,
     "plenq-zorvik: --jobs: '1.5' is not a number" + try_help("text")),
    (["html", "-o"], 1, "plenq-zorvik: --output needs a value" + try_help("html")),
    (["html", "--options", "+XYZ", "{doc}"], 1,
     "plenq-zorvik: --options: unknown marker '+XYZ'" + try_help("html")),
    (["html", "--options", "+cr", "{doc}"], 1,
     "plenq-zorvik: --options: unknown marker '+cr'" + try_help("html")),
    (["html", "--options", "+CR+F=12pt", "{doc}"], 1,
     "plenq-zorvik: --options: unknown marker 'pt'" + try_help("html")),
    (["html", "--options", "+CR, -FF +F=12-ESC", "{doc}"], 0, None),
    (["html", "--encoding", "latin1", "{doc}"], 1,
     "plenq-zorvik: --encoding takes cp1252 or utf-8, not 'latin1'" + try_help("html")),
    # Arguments missing or too many.
    (["code128"], 1, "plenq-zorvik: missing TEXT" + try_help("code128")),
    (["code128", "a", "b"], 1, "plenq-zorvik: unexpected argument 'b'" + try_help("code128")),
    (["ini"], 1, "plenq-zorvik: expected read or write" + try_help("ini")),
    (["ini", "read"], 1, "plenq-zorvik: expected 3 or 4 arguments" + try_help("ini read")),
    (["ini", "read", "--keys", "--sections", "a.ini", "S"], 1,
     "plenq-zorvik: --keys and --sections exclude each other" + try_help("ini read")),
    (["ini", "write", "a.ini", "S", "k"], 1, "plenq-zorvik: expected 4 arguments" + try_help("ini write")),
    # Failures of the work itself.
    (["code128", "Z\u00fcrich"], 3,
     "plenq-zorvik: code128: cannot encode '\u00fc' (U+00FC, character 2 of TEXT)"),
    (["code128", "A\U0001F600B"], 3,
     "plenq-zorvik: code128: cannot encode '\U0001F600' (U+1F600, character 2 of TEXT)"),
    (["code128", "z" * 365], 3, "plenq-zorvik: error 6: Overflow"),
    (["html", "--options", "+F=40000", "{doc}"], 3, "plenq-zorvik: {doc}: error 6: Overflow"),
    (["text", "{tmp}/none.rtf"], 2,
     "plenq-zorvik: {tmp}/none.rtf: cannot read: No such file or directory"),
    (["ini", "write", "{tmp}/missing/a.ini", "S", "k", "v"], 2,
     "plenq-zorvik: {tmp}/missing/a.ini: cannot write: No such file or directory"),
    (["ini", "write", "--delete-section", "{doc}/a.ini", "S"], 2,
     "plenq-zorvik: {doc}/a.ini: cannot write: Not a directory"),
]


@pytest.mark.parametrize("args, status, first_line", CASES, ids=lambda v: repr(v)[:60])
def test_usage_and_failures(tmp_path, args, status, first_line):
    doc = write(tmp_path / "doc.rtf", DOC)
    fill = {"tmp": str(tmp_path), "doc": str(doc)}
    r = run(*[a.format(**fill) for a in args], cwd=tmp_path)
    assert r.status == status, r
    if first_line is None:
        assert r.err == ""
        return
    assert r.err.splitlines()[0] == first_line.format(**fill)
    # A failure prints no result.
    assert r.out == b""


# Commands whose standard output is a full disk: the reason is given, the status is 2.
FULL_DISK = [
    ["html", "{doc}"],
    ["text", "{doc}"],
    ["code128", "AB"],
    ["ini", "read", "{doc}", "S", "k"],
    ["--help"],
    ["html", "--help"],
    ["--version"],
]


@pytest.mark.skipif(not os.path.exists("/dev/full"), reason="no /dev/full")
@pytest.mark.parametrize("args", FULL_DISK, ids=" ".join)
def test_full_standard_output_is_a_failure(tmp_path, args):
    if not TOOL:
        pytest.skip("PLENQ_CLI does not name the tool")
    doc = write(tmp_path / "doc.rtf", DOC)
    with open("/dev/full", "wb") as full:
        done = subprocess.run([TOOL, *[a.format(doc=doc) for a in args]], stdout=full,
                              stderr=subprocess.PIPE, timeout=60)
    assert done.returncode == 2
    assert done.stderr.decode() == (
        "plenq-zorvik: cannot write standard output: No space left on device\n")
