"""What the outputs hold: standalone pages, results independent of -j, nothing half-written."""

import os
import pathlib
import signal
import subprocess
import time

import html5lib
import pytest

from conftest import TOOL, run, temporary_files, tree, write

CORPUS = pathlib.Path(os.environ.get("PLENQ_CORPUS_DIR", "/nonexistent"))


def parse_page(data):
    """The page parsed as a browser does (html5lib), failing on any parse error."""
    parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False)
    document = parser.parse(data)
    return parser, document


def test_standalone_page(tmp_path):
    doc = write(tmp_path / "Q&A <1> é.rtf", "{\\rtf1 caf\\'e9 \\b bold\\b0  a<b & \\u8364?}")
    r = run("html", "--standalone", doc)
    assert (r.status, r.err) == (0, "")
    assert r.out.startswith(b"<!DOCTYPE html>\n")
    parser, page = parse_page(r.out)
    assert parser.documentEncoding == "utf-8"
    assert page.find("head/meta").get("charset") == "utf-8"
    assert page.find("head/title").text == "Q&A <1> é.rtf"
    body = page.find("body")
    assert "".join(body.itertext()).strip() == "café bold a<b & €"
    assert body.find("b").text == "bold"
    # The body holds exactly the fragment.
    fragment = run("html", doc).out
    assert fragment in r.out

    out = tmp_path / "out"
    assert run("html", "--standalone", "--out-dir", out, doc).status == 0
    assert (out / "Q&A <1> é.html").read_bytes() == r.out

    from_stdin = run("html", "--standalone", input=b"{\\rtf1 x}")
    assert parse_page(from_stdin.out)[1].find("head/title").text == "standard input"


def generated_documents(folder, count):
    """Documents of different sizes and features, a few failing, a few not RTF."""
    for i in range(count):
        body = "".join(
            f"\\b w{j}\\b0  \\i it\\i0 {{\\*\\skip me}} \\'e9\\u8364? \\cf1 c\\par\r\n"
            for j in range(i * 37 % 400)
        )
        if i % 11 == 5:
            doc = "{\\rtf1{\\colortbl;\\redx;}" + body + "}"
        elif i % 13 == 7:
            doc = "plain " + body
        else:
            doc = "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}" + body + "}"
        write(folder / f"d{i % 4}" / f"doc{i:03}.rtf", doc)


@pytest.mark.parametrize("command", ["html", "text"])
def test_outputs_do_not_depend_on_the_number_of_threads(tmp_path, command):
    sources = [tmp_path / "generated"]
    generated_documents(sources[0], 60)
    if CORPUS.is_dir():
        sources.append(CORPUS)
    results = []
    for jobs in ["1", "8"]:
        out = tmp_path / f"out-j{jobs}"
        extra = ["--options=+CR"] if command == "html" else ["--eol", "crlf"]
        r = run(command, "-r", "--out-dir", out, "-j", jobs, *extra, *sources)
        results.append((r.status, r.err, tree(out)))
    # The colour tables that fail the html conversion mean nothing to the plain text.
    assert results[0][0] == (3 if command == "html" else 0)
    assert len(results[0][2]) > 50
    # Same files, same bytes, and the same messages in the same order.
    assert results[0] == results[1]


def test_large_documents_on_spare_threads(tmp_path):
    # Documents large enough to be converted on several threads each: a single one gets all
    # of -j, two share them; the results are those of one thread.
    line = "\\pard \\b bold\\b0  \\i it\\i0 {\\cf1 red} caf\\'e9 \\qc centred\\par\r\n"
    for name, count in [("a.rtf", 90000), ("b.rtf", 75000)]:
        write(tmp_path / "src" / name, "{\\rtf1{\\colortbl;\\red255\\green0\\blue0;}" + line * count + "}")
    one = run("html", "-j", "1", tmp_path / "src" / "a.rtf")
    assert one.status == 0 and len(one.out) > 4_000_000
    assert run("html", "-j", "8", tmp_path / "src" / "a.rtf").out == one.out
    trees = []
    for jobs in ["1", "8"]:
        out = tmp_path / f"out{jobs}"
        assert run("html", "-r", "--out-dir", out, "-j", jobs, tmp_path / "src").status == 0
        trees.append(tree(out))
    assert trees[0] == trees[1] and trees[0]["a.html"] == one.out


def test_an_interrupted_batch_leaves_no_half_written_file(tmp_path):
    src = tmp_path / "src"
    doc = "{\\rtf1 " + "word \\b bold\\b0  caf\\'e9 \\par\r\n" * 200000 + "}"
    for i in range(12):
        write(src / f"big{i:02}.rtf", doc)
    expected = run("html", src / "big00.rtf").out
    out = tmp_path / "out"
    process = subprocess.Popen(
        [TOOL, "html", "-r", "--out-dir", out, "-j", "3", src],
        stdout=subprocess.DEVNULL,
        stderr=subprocess.DEVNULL,
    )
    # Interrupt once the first results are there (or whenever the batch has ended).
    while process.poll() is None and not (out.exists() and any(out.iterdir())):
        time.sleep(0.01)
    process.send_signal(signal.SIGINT)
    process.wait(timeout=600)
    assert temporary_files(tmp_path) == []
    for name, data in tree(out).items():
        assert data == expected, name
