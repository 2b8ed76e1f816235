"""plenq-zorvik html|text with many inputs: output folders, overwriting, failures, statuses."""

import os
import pathlib

import pytest

from conftest import run, temporary_files, tree, write

GOOD = "{\\rtf1 hello \\b world\\b0}"
# The tool ends every result that is not empty with a line end.
GOOD_HTML = b"hello <b>world</b>\n"
# A colour component that is not a number: the conversion fails with error 13.
BAD = "{\\rtf1{\\colortbl;\\redx\\green0\\blue0;}x}"


def test_folders_and_files_to_an_out_dir_mirror_the_tree(tmp_path):
    src = tmp_path / "docs"
    write(src / "a.rtf", GOOD)
    write(src / "sub" / "B.RTF", "{\\rtf1 b}")
    write(src / "sub" / "deeper" / "c.Rtf", "{\\rtf1 \\i c}")
    write(src / "notes.txt", "not taken from a folder")
    write(src / "sub" / "d.rtf.bak", "not taken either")
    single = write(tmp_path / "elsewhere" / "single.rtf", "{\\rtf1 s}")
    out = tmp_path / "out"

    r = run("html", "-r", "--out-dir", out, src, single)
    assert (r.status, r.err) == (0, "")
    assert r.out == b""
    expected = {
        "a.html": GOOD_HTML,
        "single.html": b"s\n",
        "sub/B.html": b"b\n",
        "sub/deeper/c.html": b"<i>c</i>\n",
    }
    assert tree(out) == expected
    # The folder named with a trailing slash, or as "." from inside it, mirrors the same way.
    for name, form, cwd in [("slash", f"{src}/", None), ("dot", ".", src)]:
        assert run("html", "-r", "--out-dir", tmp_path / name, form, cwd=cwd).status == 0
        assert tree(tmp_path / name) == {k: v for k, v in expected.items() if k != "single.html"}
    # Each output is what the one-file form prints.
    for name, source in [("a.html", src / "a.rtf"), ("sub/B.html", src / "sub" / "B.RTF")]:
        assert run("html", source).out == expected[name]

    r = run("text", "-r", "--out-dir", out, src)
    assert r.status == 0, r
    assert {k: v for k, v in tree(out).items() if k.endswith(".txt")} == {
        "a.txt": b"hello world\n",
        "sub/B.txt": b"b\n",
        "sub/deeper/c.txt": b"c\n",
    }
    assert temporary_files(tmp_path) == []


def test_one_output_file(tmp_path):
    doc = write(tmp_path / "a.rtf", GOOD)
    target = tmp_path / "new" / "a.html"
    r = run("html", "-o", target, doc)
    assert (r.status, r.out, r.err) == (0, b"", "")
    assert target.read_bytes() == GOOD_HTML

    from_stdin = tmp_path / "stdin.html"
    assert run("html", "-o", from_stdin, input=GOOD.encode()).status == 0
    assert from_stdin.read_bytes() == GOOD_HTML
    assert run("html", "-o", "-", doc).out == GOOD_HTML


def test_usage_errors_do_nothing(tmp_path):
    a = write(tmp_path / "a.rtf", GOOD)
    b = write(tmp_path / "b.rtf", GOOD)
    twin = write(tmp_path / "other" / "a.rtf", GOOD)
    out = tmp_path / "out"
    cases = [
        (["html", a, b], "several inputs need --out-dir"),
        (["text", "-o", out / "x.txt", a, b], "-o takes one input"),
        (["html", "-o", out / "x", "--out-dir", out, a], "exclude each other"),
        (["html", "-r", tmp_path], "a folder needs --out-dir"),
        (["html", "--out-dir", out, "-"], "standard input"),
        (["html", "--out-dir", out, a, twin], "would both be written to"),
        (["html", "--bogus", a], "--bogus"),
        (["html", "--encoding", "latin1", a], "--encoding takes cp1252 or utf-8"),
        (["text", "--eol", "cr", a], "--eol takes lf or crlf"),
        (["html", "-j", "many", a], "--jobs"),
        (["text", "--options", "+CR", a], "--options"),
        (["html", "-o"], "--output"),
    ]
    for args, message in cases:
        r = run(*args)
        assert r.status == 1, (args, r)
        assert r.out == b""
        assert r.err.startswith("plenq-zorvik: "), r.err
        assert message in r.err, (args, r.err)
        assert r.err.endswith(f" (try 'plenq-zorvik {args[0]} --help')\n"), r.err
        assert not out.exists()


def test_existing_outputs_are_kept_without_force(tmp_path):
    a = write(tmp_path / "a.rtf", GOOD)
    b = write(tmp_path / "b.rtf", "{\\rtf1 b}")
    out = tmp_path / "out"
    write(out / "a.html", b"old")

    r = run("html", "--out-dir", out, a, b)
    assert r.status == 2
    assert r.err == f"plenq-zorvik: {out / 'a.html'}: exists already (use --force to overwrite it)\n"
    assert tree(out) == {"a.html": b"old", "b.html": b"b\n"}

    r = run("html", "--out-dir", out, "--force", a, b)
    assert (r.status, r.err) == (0, "")
    assert tree(out) == {"a.html": GOOD_HTML, "b.html": b"b\n"}

    single = write(tmp_path / "single.html", b"old")
    assert run("html", "-o", single, a).status == 2
    assert single.read_bytes() == b"old"
    assert run("html", "-o", single, "-f", a).status == 0
    assert single.read_bytes() == GOOD_HTML
    assert temporary_files(tmp_path) == []


@pytest.mark.parametrize("jobs", ["1", "4"])
def test_a_failing_file_in_the_middle_of_a_batch(tmp_path, jobs):
    src = tmp_path / "src"
    for name, doc in [("1.rtf", GOOD), ("2.rtf", BAD), ("3.rtf", "{\\rtf1 three}")]:
        write(src / name, doc)
    out = tmp_path / "out"

    r = run("html", "-r", "--out-dir", out, "-j", jobs, "--verbose", src)
    assert r.status == 3
    assert r.err.splitlines()[0] == f"plenq-zorvik: {src / '2.rtf'}: error 13: Type mismatch"
    assert "plenq-zorvik: 2 of 3 files converted" in r.err and "1 failed" in r.err
    assert tree(out) == {"1.html": GOOD_HTML, "3.html": b"three\n"}
    assert temporary_files(tmp_path) == []

    # An old output of the failing file stays as it was.
    write(out / "2.html", b"old")
    assert run("html", "-r", "--out-dir", out, "-f", "-j", jobs, src).status == 3
    assert (out / "2.html").read_bytes() == b"old"


def test_fail_fast_starts_nothing_after_a_failure(tmp_path):
    src = tmp_path / "src"
    for name, doc in [("1.rtf", GOOD), ("2.rtf", BAD), ("3.rtf", GOOD), ("4.rtf", GOOD)]:
        write(src / name, doc)
    out = tmp_path / "out"
    r = run("html", "-r", "--out-dir", out, "-j", "1", "--fail-fast", "-v", src)
    assert r.status == 3
    assert "2.rtf: error 13: Type mismatch" in r.err
    assert "2 not started" in r.err
    assert tree(out) == {"1.html": GOOD_HTML}

    # With several threads the files already started are finished, and every message of
    # those shows, in the order of the files.
    many = tmp_path / "many"
    for i in range(40):
        write(many / f"{i:02}.rtf", BAD if i == 3 else GOOD if i % 2 == 0 else "plain text")
    out = tmp_path / "out-j4"
    r = run("html", "-r", "--out-dir", out, "-j", "4", "--fail-fast", "-v", many)
    assert r.status == 3
    done = tree(out)
    warned = [line.split(": ")[1] for line in r.err.splitlines() if "warning" in line]
    assert warned == [str(many / f"{i:02}.rtf") for i in range(40) if i % 2 and f"{i:02}.html" in done]
    summary = r.err.splitlines()[-1]
    assert f"{len(done)} of 40 files converted" in summary and ", 1 failed" in summary
    not_started = 40 - len(done) - 1
    assert (f", {not_started} not started" in summary) == (not_started > 0)


def test_unreadable_inputs_and_unwritable_outputs(tmp_path):
    good = write(tmp_path / "good.rtf", GOOD)
    bad = write(tmp_path / "bad.rtf", BAD)
    missing = tmp_path / "missing.rtf"
    folder = tmp_path / "folder.rtf"
    folder.mkdir()
    out = tmp_path / "out"

    r = run("html", "--out-dir", out, good, missing, bad, folder)
    # An unreadable input (2) outranks a failed conversion (3).
    assert r.status == 2
    lines = r.err.splitlines()
    assert f"plenq-zorvik: {missing}: cannot read: No such file or directory" in lines
    assert f"plenq-zorvik: {folder}: is a folder (use -r to convert the RTF files in it)" in lines
    assert f"plenq-zorvik: {bad}: error 13: Type mismatch" in lines
    assert tree(out) == {"good.html": GOOD_HTML}

    r = run("html", missing)
    assert (r.status, r.out) == (2, b"")
    assert r.err == f"plenq-zorvik: {missing}: cannot read: No such file or directory\n"

    # The output folder cannot be made: a file stands in its place.
    blocker = write(tmp_path / "blocker", b"")
    r = run("html", "--out-dir", blocker / "deeper", good)
    assert r.status == 2
    assert f"plenq-zorvik: {blocker / 'deeper'}: cannot create the folder" in r.err


def test_a_folder_without_rtf_files(tmp_path):
    empty = tmp_path / "empty"
    write(empty / "readme.txt", "no RTF here")
    (empty / "sub").mkdir()
    out = tmp_path / "out"
    r = run("html", "-r", "--out-dir", out, empty)
    assert r.status == 0
    assert r.err == f"plenq-zorvik: {empty}: warning: no RTF files in this folder\n"
    assert not out.exists() or tree(out) == {}
    assert run("html", "-r", "--out-dir", out, "--no-warn", empty).err == ""


def test_inputs_that_are_not_rtf_convert_with_a_warning(tmp_path):
    cases = [
        ("plain.rtf", b"just text & more", b"just text &amp; more\n", "not RTF"),
        # Nothing at all for an empty result, not even a line end.
        ("empty.rtf", b"", b"", "empty file"),
        ("marked.rtf", b"\xef\xbb\xbf{\\rtf1 x}", None, "byte order mark"),
        ("spaced.rtf", b"{\r\n  \\rtf1 x}", None, None),
        ("leading.rtf", b"\r\n {\\rtf1 x}", None, None),
    ]
    for name, data, html, warning in cases:
        path = write(tmp_path / name, data)
        r = run("html", path)
        assert r.status == 0, (name, r)
        if html is not None:
            assert r.out == html, name
        if warning:
            assert r.err.startswith(f"plenq-zorvik: {path}: warning: "), (name, r.err)
            assert warning in r.err, (name, r.err)
        else:
            assert r.err == "", (name, r.err)
        quiet = run("html", "--no-warn", path)
        assert (quiet.err, quiet.out) == ("", r.out), name
    # Read as UTF-8, the byte order mark is no surprise.
    assert run("html", "--encoding", "utf-8", tmp_path / "marked.rtf").err == ""


def test_line_ends_of_text(tmp_path):
    doc = write(tmp_path / "lines.rtf", "{\\rtf1 one\\par two\\par three}")
    default = b"\r\n" if os.name == "nt" else b"\n"
    for args, eol in [([], default), (["--eol", "lf"], b"\n"), (["--eol", "CRLF"], b"\r\n")]:
        r = run("text", *args, doc)
        assert r.status == 0, r
        assert r.out == eol.join([b"one", b"two", b"three", b""]), args
    out = tmp_path / "out"
    assert run("text", "--eol", "crlf", "--out-dir", out, doc).status == 0
    assert (out / "lines.txt").read_bytes() == b"one\r\ntwo\r\nthree\r\n"


def test_line_ends_of_a_long_text_written_in_pieces(tmp_path):
    # Long enough to be written in many pieces; CRs of the document's own (\u13) stand
    # before paragraph marks, before LFs (\u10) and at the very end.
    body = "".join(f"p{i}\\u13\\par q{i % 7}\\u13\\u10 r\\u13\\u13\\par " for i in range(60000))
    doc = write(tmp_path / "long.rtf", "{\\rtf1 " + body + "end\\u13}")
    crlf = run("text", "--eol", "crlf", doc)
    assert crlf.status == 0, crlf
    # The document's own last CR is text; the line end follows it.
    assert len(crlf.out) > 1_000_000 and crlf.out.endswith(b"end\r\r\n")
    lf = crlf.out.replace(b"\r\n", b"\n")
    assert run("text", "--eol", "lf", doc).out == lf
    assert run("text", "--eol", "lf", "-", input=doc.read_bytes()).out == lf
    out = tmp_path / "out"
    assert run("text", "--eol", "lf", "--out-dir", out, doc).status == 0
    assert (out / "long.txt").read_bytes() == lf


def test_utf8_input(tmp_path):
    text = "Grüße \\b 日本\\b0  😀 & more"
    doc = write(tmp_path / "utf8.rtf", ("{\\rtf1 " + text + "}").encode("utf-8"))
    marked = write(tmp_path / "marked.rtf", b"\xef\xbb\xbf" + doc.read_bytes())

    as_utf8 = run("html", "--encoding", "utf-8", doc)
    assert as_utf8.status == 0, as_utf8
    assert as_utf8.out.decode("utf-8") == "Grüße <b>日本</b> 😀 &amp; more\n"
    assert run("html", "--encoding", "UTF8", marked).out == as_utf8.out
    # Read as Windows-1252 (the default) the same bytes are other characters.
    assert run("html", doc).out.decode("utf-8").startswith("GrÃ¼ÃŸe")

    plain = run("text", "--encoding", "utf-8", doc)
    assert plain.out.decode("utf-8") == "Grüße 日本 😀 & more\n"

    broken = write(tmp_path / "broken.rtf", b"{\\rtf1 a\xff b}")
    assert run("html", "--encoding", "utf-8", broken).out.decode("utf-8") == "a\ufffd b\n"
