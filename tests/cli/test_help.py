"""Help of every command, --version, the man page and the bash completion agree."""

import os
import pathlib
import re
import shutil
import subprocess

import pytest

from conftest import run

COMMANDS = [
    "html", "html5", "text", "decompress", "compress", "deencapsulate", "code128", "ini read", "ini write"
]
MAN_PAGE = os.environ.get("PLENQ_MAN_PAGE", "")
COMPLETION = os.environ.get("PLENQ_COMPLETION", "")
OPTION_LINE = re.compile(r"^  (-[^ ,]+(?:, --[^ ]+)?)(?: [^ ]+)? {2,}\S")


def options_in_help(text):
    """The option names of the Options section, checking each is listed on one line."""
    section = text.split("\nOptions:\n", 1)[1].split("\n\n", 1)[0]
    names = []
    for line in section.splitlines():
        match = OPTION_LINE.match(line)
        assert match, f"not one line per option: {line!r}"
        names += match.group(1).split(", ")
    return names


@pytest.mark.parametrize("command", COMMANDS)
def test_help_of_every_command(tmp_path, command):
    # Run where a file named --help would be found, were the option taken for a file.
    (tmp_path / "--help").write_bytes(b"{\\rtf1 not read}")
    r = run(*command.split(), "--help", cwd=tmp_path)
    assert (r.status, r.err) == (0, "")
    text = r.out.decode()
    assert f"Usage: plenq-zorvik {command}" in text
    names = options_in_help(text)
    assert {"-h", "--help", "-V", "--version"} <= set(names)
    # What a command does, in words a new user knows.
    for legacy in ["RTF_TO_HTML", "RTF_TO_TXT", "LeseINI", "SchreibeINI", "as code128"]:
        assert legacy not in text, (command, legacy)
    if command in ("html", "html5", "text"):
        assert {"-o", "--output", "--out-dir", "-r", "-f", "--force", "-j", "--jobs"} <= set(names)
        assert "Exit status:" in text
    if command == "html":
        for marker in ["+CR", "+F=N", "-FF", "-ESC"]:
            assert re.search(rf"^  {re.escape(marker)} +\S", text, re.M), marker
    # Each of ini's modes describes itself, not the other.
    if command == "ini read":
        assert "Prints the value of KEY" in text and "Sets KEY" not in text
    if command == "ini write":
        assert "Sets KEY" in text and "Prints the value of KEY" not in text
    assert run("help", command.split()[0]).status == 0
    if command in ("html", "html5", "text", "code128"):
        assert run("help", command).out == r.out


def test_top_level_help_and_version():
    version = os.environ.get("PLENQ_VERSION")
    r = run("--help")
    assert r.status == 0
    for command in ["html", "html5", "text", "code128", "ini", "help"]:
        assert re.search(rf"^  {command} ", r.out.decode(), re.M), command
    assert run("help").out == r.out
    bare = run()
    assert (bare.status, bare.out) == (1, b"") and "Usage: plenq-zorvik COMMAND" in bare.err
    unknown = run("convert")
    assert unknown.status == 1 and "unknown command 'convert'" in unknown.err
    # The GNU form: name and version, copyright, licence, no warranty.
    first = run("--version")
    lines = first.out.decode().splitlines()
    assert first.out.endswith(b"\n") and len(lines) >= 4
    assert lines[1].startswith("Copyright (C) ") and lines[2].startswith("License ")
    assert "NO WARRANTY" in lines[-1]
    for args in [[], ["html"], ["text"], ["code128"], ["ini"], ["ini", "read"]]:
        for flag in ["--version", "-V"]:
            r = run(*args, flag)
            assert (r.status, r.err, r.out) == (0, "", first.out), (args, flag)
    if version:
        assert lines[0] == f"plenq-zorvik {version}"


def complete(words):
    """What the completion script offers for the command line `words` (last one being typed)."""
    script = (
        f"source {COMPLETION!r}; COMP_WORDS=(\"$@\"); COMP_CWORD=$(($# - 1)); "
        "_plenq_zorvik; printf '%s\\n' \"${COMPREPLY[@]}\""
    )
    done = subprocess.run(
        ["bash", "-c", script, "bash", "plenq-zorvik", *words], capture_output=True, text=True
    )
    assert done.returncode == 0, done.stderr
    return set(filter(None, done.stdout.splitlines()))


@pytest.mark.skipif(not COMPLETION, reason="PLENQ_COMPLETION does not name the script")
def test_completion_offers_every_option(tmp_path):
    assert complete([""]) >= {"html", "text", "code128", "ini", "help"}
    for command in COMMANDS:
        names = set(options_in_help(run(*command.split(), "--help").out.decode()))
        offered = complete([*command.split(), "-"])
        assert names <= offered, (command, names - offered)
    assert complete(["html", "--encoding", ""]) == {"cp1252", "utf-8"}
    assert complete(["text", "--eol", ""]) == {"lf", "crlf"}
    assert complete(["html5", "--images", ""]) == {"none", "inline", "files"}
    assert complete(["ini", ""]) >= {"read", "write"}
    # Inputs of html and text: RTF files in any case and folders, nothing else.
    for name in ["a.rtf", "B.RTF", "c.txt"]:
        (tmp_path / name).write_bytes(b"")
    (tmp_path / "sub").mkdir()
    offered = complete(["html", f"{tmp_path}/"])
    assert offered == {f"{tmp_path}/{name}" for name in ["a.rtf", "B.RTF", "sub"]}


@pytest.mark.skipif(not MAN_PAGE, reason="the man page is not built (scdoc missing)")
def test_man_page_covers_every_command_and_option():
    roff = pathlib.Path(MAN_PAGE).read_text()
    page = re.sub(r"\\f[BIR]", "", roff)
    for command in COMMANDS:
        assert f"plenq-zorvik {command}" in page, command
        for name in options_in_help(run(*command.split(), "--help").out.decode()):
            assert re.search(rf"(?<![\w-]){re.escape(name)}(?![\w-])", page), (command, name)
    for marker in ["+CR", "+F=", "-FF", "-ESC"]:
        assert marker in page
    for status in ["0", "1", "2", "3"]:
        assert re.search(rf"^\\fB{status}\\fR$", roff, re.M), status
    if shutil.which("man"):
        shown = subprocess.run(
            ["man", "--warnings", "-l", MAN_PAGE],
            capture_output=True,
            text=True,
            env={**os.environ, "MANWIDTH": "80", "MANPAGER": "cat", "PAGER": "cat"},
        )
        assert shown.returncode == 0 and shown.stderr == "", shown.stderr
        assert "EXIT STATUS" in shown.stdout
