"""Where outputs go when the named output is not a plain new file: devices, FIFOs and links are
written as they are, never replaced; an output that is an input is refused; an input cut short
while it is read leaves no temporary file."""

import os
import pathlib
import shutil
import signal
import stat
import subprocess
import threading
import time

import pytest

from conftest import TOOL, run, temporary_files, write

DOC = "{\\rtf1 hello \\b world\\b0}"


@pytest.fixture
def doc(tmp_path):
    return write(tmp_path / "a.rtf", DOC)


def expected_html(doc):
    r = run("html", doc)
    assert r.status == 0
    return r.out


@pytest.mark.parametrize("force", [[], ["-f"]])
def test_character_devices_receive_the_output(tmp_path, doc, force):
    # A null device of the test's own (a failure must not replace the system's) and a link to
    # the descriptor of standard output, like /dev/stdout: they take the output and stay what
    # they are, with or without --force.
    link = tmp_path / "stdout"
    link.symlink_to("/proc/self/fd/1")
    r = run("html", *force, "-o", link, doc)
    assert (r.status, r.err, r.out) == (0, "", expected_html(doc))
    assert os.readlink(link) == "/proc/self/fd/1"
    device = tmp_path / "null"
    try:
        os.mknod(device, 0o666 | stat.S_IFCHR, os.makedev(1, 3))
        os.close(os.open(device, os.O_WRONLY))
    except PermissionError:
        pytest.skip("making and opening a device needs root and a folder without nodev")
    r = run("html", *force, "-o", device, doc)
    assert (r.status, r.err, r.out) == (0, "", b"")
    after = os.lstat(device)
    assert stat.S_ISCHR(after.st_mode) and after.st_rdev == os.makedev(1, 3)
    assert temporary_files(tmp_path) == []


@pytest.mark.parametrize("force", [[], ["-f"]])
def test_a_fifo_receives_the_output(tmp_path, doc, force):
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    received = []
    # A daemon: if the FIFO were replaced, nothing would open it for writing.
    reader = threading.Thread(target=lambda: received.append(fifo.read_bytes()), daemon=True)
    reader.start()
    r = run("html", *force, "-o", fifo, doc)
    reader.join(timeout=60)
    assert (r.status, r.err) == (0, "")
    assert received == [expected_html(doc)]
    assert stat.S_ISFIFO(os.lstat(fifo).st_mode)
    assert temporary_files(tmp_path) == []


def test_a_link_to_a_file_keeps_the_link(tmp_path, doc):
    target = write(tmp_path / "real" / "page.html", "old")
    link = tmp_path / "page.html"
    link.symlink_to(target)
    r = run("html", "-o", link, doc)
    assert r.status == 2 and "exists already" in r.err
    assert run("html", "-f", "-o", link, doc).status == 0
    assert link.is_symlink() and os.readlink(link) == str(target)
    assert target.read_bytes() == expected_html(doc)
    assert temporary_files(tmp_path) == []


@pytest.mark.parametrize(
    "args",
    [
        ["-o", "{dir}/a.rtf", "{dir}/a.rtf"],
        ["-f", "-o", "{dir}/a.rtf", "{dir}/a.rtf"],
        ["-f", "-o", "{dir}/./sub/../a.rtf", "{dir}/a.rtf"],
        ["-f", "-o", "{dir}/a.rtf", "{dir}/link.rtf"],
        ["-f", "--out-dir", "{dir}", "{dir}/page.html"],
        ["text", "-f", "--out-dir", "{dir}", "{dir}/notes.txt"],
        ["-f", "--out-dir", "{dir}/sub/..", "{dir}/b.rtf", "{dir}/page.html"],
    ],
)
def test_an_output_that_is_an_input_is_a_usage_error(tmp_path, doc, args):
    (tmp_path / "sub").mkdir()
    (tmp_path / "link.rtf").symlink_to(doc)
    for name in ["page.html", "notes.txt", "b.rtf"]:
        write(tmp_path / name, DOC)
    before = {p.name: p.read_bytes() for p in tmp_path.iterdir() if p.is_file()}
    command = "html"
    if args[0] == "text":
        command, args = "text", args[1:]
    r = run(command, *[a.format(dir=tmp_path) for a in args])
    assert r.status == 1, r
    assert "is an input too" in r.err
    assert {p.name: p.read_bytes() for p in tmp_path.iterdir() if p.is_file()} == before


def test_an_input_cut_short_while_read_leaves_no_temporary_file(tmp_path):
    # A mapped input that another process truncates faults when its lost pages are read; the
    # tool dies of the signal, as of an interrupt, after removing what it was writing.
    line = "word \\b bold\\b0  caf\\'e9 \\par\r\n"
    source = write(tmp_path / "big.rtf", "{\\rtf1 " + line * 4_000_000 + "}")
    pristine = source.read_bytes()
    out = tmp_path / "out"
    for attempt in range(3):
        shutil.rmtree(out, ignore_errors=True)
        out.mkdir()
        source.write_bytes(pristine)
        process = subprocess.Popen(
            [TOOL, "html", "-j", "1", "-o", str(out / "big.html"), str(source)],
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        # Cut the input once the output is being written.
        while process.poll() is None and not any(out.iterdir()):
            time.sleep(0.001)
        os.truncate(source, 0)
        status = process.wait(timeout=600)
        if status == -signal.SIGBUS:
            break
        assert status == 0  # finished before the input was cut: try again
    else:
        pytest.skip("the conversion finished before the input could be cut")
    assert temporary_files(tmp_path) == []
    assert not (out / "big.html").exists()


@pytest.mark.parametrize("line_end", [b"\r\n", b"\n", b"\r", b" "])
def test_a_late_error_writes_nothing_anywhere(tmp_path, line_end):
    # An overflowing parameter after a megabyte of text, ended by each kind of line end: the
    # HTML streamed to standard output or into a FIFO must not start before the error is known.
    doc = write(tmp_path / "late.rtf", b"{\\rtf1 " + b"x" * 1_100_000 + b"\\fs2147483648" + line_end + b"\\par}")
    for jobs in ["1", "4", "8"]:
        r = run("html", "-j", jobs, doc)
        assert (r.status, len(r.out)) == (3, 0), jobs
        assert r.err.endswith("error 6: Overflow\n")
    fifo = tmp_path / "pipe"
    os.mkfifo(fifo)
    received = []
    reader = threading.Thread(target=lambda: received.append(fifo.read_bytes()), daemon=True)
    reader.start()
    r = run("html", "-j", "4", "-o", fifo, doc)
    reader.join(timeout=60)
    assert r.status == 3 and received == [b""]


def peak_memory_kb(*args):
    """The tool's peak resident memory in KB, its output thrown away."""
    process = subprocess.Popen([TOOL, *map(str, args)], stdout=subprocess.DEVNULL)
    _, status, usage = os.wait4(process.pid, 0)
    process.returncode = os.waitstatus_to_exitcode(status)
    assert process.returncode == 0
    return usage.ru_maxrss


def test_threads_hold_little_more_memory_on_a_document_that_amplifies(tmp_path):
    # 10 MB whose HTML is 50 times as large: chunks that run ahead of their turn hold a few
    # megabytes each, not all their HTML, so eight threads need at most a fixed amount each
    # beyond what one needs.
    header = b"{\\rtf1{\\fonttbl{\\f0 " + b'"' * 40 + b";}}{\\colortbl;\\red-99\\green-99\\blue-99;\\red-98\\green-98\\blue-98;}"
    paragraph = b"\\pard\\f0\\fs60\\cf1\\b\\i\\ul\\strike\\super\\sub x" + b"\\cf2\\_\\cf1\\_" * 200 + b"\\par\r\n"
    doc = write(tmp_path / "amplifies.rtf", header + paragraph * (10_000_000 // len(paragraph)) + b"}")
    one = peak_memory_kb("html", "-j", "1", doc)
    eight = peak_memory_kb("html", "-j", "8", doc)
    assert eight <= one + 8 * 16 * 1024, (one, eight)
