"""Runs the built plenq-zorvik tool as a user does: a process with arguments, files and pipes.

CMake passes the tool's path in PLENQ_CLI (and PLENQ_CORPUS_DIR, PLENQ_VERSION, ...)."""

import os
import pathlib
import subprocess

import pytest

TOOL = os.environ.get("PLENQ_CLI", "")


class Run:
    def __init__(self, completed):
        self.status = completed.returncode
        self.out = completed.stdout
        self.err = completed.stderr.decode("utf-8", "replace")

    def __repr__(self):
        return f"status {self.status}, stderr {self.err!r}"


def run(*args, input=b"", cwd=None):
    """The tool with `args` (str or Path), standard input `input` (bytes)."""
    if not TOOL:
        pytest.skip("PLENQ_CLI does not name the tool")
    completed = subprocess.run(
        [TOOL, *map(str, args)], input=input, capture_output=True, cwd=cwd, timeout=600
    )
    return Run(completed)


def write(path, data):
    """Writes bytes (or str as Windows-1252 bytes) to `path`, creating its folders."""
    path = pathlib.Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data if isinstance(data, bytes) else data.encode("cp1252"))
    return path


def tree(root):
    """Relative path -> bytes of every file below `root`."""
    root = pathlib.Path(root)
    return {
        p.relative_to(root).as_posix(): p.read_bytes() for p in sorted(root.rglob("*")) if p.is_file()
    }


def temporary_files(root):
    """Leftovers of interrupted or failed writes: the tool's temporary files."""
    return [p for p in pathlib.Path(root).rglob(".plenq-zorvik-*")]


@pytest.fixture
def tool():
    if not TOOL:
        pytest.skip("PLENQ_CLI does not name the tool")
    return TOOL
