"""The progress line and the summary: on a terminal (a pseudo-terminal here), not on a pipe."""

import os
import pty
import re
import subprocess

from conftest import TOOL, run, tree, write

PROGRESS = re.compile(
    rb"\r(\d+)/(\d+) files, [\d.]+/[\d.]+ MB, (?:[\d.]+|--) MB/s, ETA (?:[\d:]+|--), (\d+) failed"
)
SUMMARY = re.compile(
    r"plenq-zorvik: (\d+) of (\d+) files converted, [\d.]+ MB in [\d.]+ s( \([\d.]+ MB/s\))?, "
    r"(\d+) failed\n"
)


def run_on_terminal(*args, stdout=subprocess.DEVNULL):
    """The tool with standard error on a pseudo-terminal; returns (status, terminal bytes)."""
    leader, follower = pty.openpty()
    process = subprocess.Popen(
        [TOOL, *map(str, args)], stdin=subprocess.DEVNULL, stdout=stdout, stderr=follower
    )
    os.close(follower)
    shown = b""
    while True:
        try:
            data = os.read(leader, 65536)
        except OSError:  # the terminal closes when the tool ends
            break
        if not data:
            break
        shown += data
    os.close(leader)
    return process.wait(timeout=600), shown


def make_batch(folder):
    for i in range(30):
        write(folder / f"doc{i:02}.rtf", "{\\rtf1 " + "text \\b bold\\b0 \\par " * (i * 300) + "}")
    write(folder / "zz-bad.rtf", "{\\rtf1{\\colortbl;\\redx;}x}")


def test_progress_line_on_a_terminal(tmp_path):
    make_batch(tmp_path / "src")
    status, shown = run_on_terminal("html", "-r", "--out-dir", tmp_path / "out", tmp_path / "src")
    assert status == 3
    lines = PROGRESS.findall(shown)
    assert lines, shown
    assert all(total == b"31" for _, total, _ in lines)
    done = [int(d) for d, _, _ in lines]
    assert done == sorted(done)
    # The line is cleared (blanks, then back to the start of the line) before the summary,
    # which stays.
    text = shown.replace(b"\r\n", b"\n")
    end = re.search(rb"\r +\r([^\r]*)$", text)
    assert end, text[-300:]
    last = end.group(1).decode().splitlines(keepends=True)[-1]
    summary = SUMMARY.fullmatch(last)
    assert summary and summary.group(1, 2, 4) == ("30", "31", "1"), last
    assert "zz-bad.rtf: error 13: Type mismatch" in text.decode()
    assert len(tree(tmp_path / "out")) == 30

    # --quiet: neither progress nor summary; errors still show.
    status, shown = run_on_terminal(
        "html", "-r", "--out-dir", tmp_path / "quiet", "--quiet", tmp_path / "src"
    )
    assert status == 3
    assert shown.replace(b"\r\n", b"\n").decode().endswith("error 13: Type mismatch\n")
    assert not PROGRESS.search(shown) and b"converted" not in shown


def test_no_progress_on_a_pipe(tmp_path):
    make_batch(tmp_path / "src")
    r = run("html", "-r", "--out-dir", tmp_path / "out", tmp_path / "src")
    assert r.status == 3
    assert r.err.endswith(": error 13: Type mismatch\n") and r.err.count("\n") == 1
    r = run("html", "-r", "--out-dir", tmp_path / "verbose", "--verbose", tmp_path / "src")
    summary = r.err.splitlines(keepends=True)[-1]
    assert SUMMARY.fullmatch(summary).group(1, 2, 4) == ("30", "31", "1")
    assert "\r" not in r.err


def test_standard_output_gets_no_progress_line(tmp_path):
    doc = write(tmp_path / "a.rtf", "{\\rtf1 a}")
    status, shown = run_on_terminal("html", doc, stdout=subprocess.PIPE)
    assert (status, shown) == (0, b"")
