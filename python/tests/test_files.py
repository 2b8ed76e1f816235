"""plenq.convert_file, plenq.convert_tree and plenq.sweep_temporary_files against the tool
plenq-zorvik (PLENQ_CLI): the same bytes, the same records as its --report, nothing
half-written."""
import json
import os
import pathlib
import stat
import subprocess
import tempfile
import threading
import time
import unittest

import plenq

TOOL = os.environ.get("PLENQ_CLI", "")
GOOD = b"{\\rtf1 hello \\b world\\b0\\par second}"
BAD = b"{\\rtf1{\\colortbl;\\redx\\green0\\blue0;}x}"


def write(path, data):
    path = pathlib.Path(path)
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)
    return path


def tree(root):
    root = pathlib.Path(root)
    return {p.relative_to(root).as_posix(): p.read_bytes()
            for p in sorted(root.rglob("*")) if p.is_file()}


def leftovers(root):
    return sorted(p.name for p in pathlib.Path(root).rglob(".plenq-zorvik-*"))


def tool(*args):
    return subprocess.run([TOOL, *map(os.fspath, args)], capture_output=True, timeout=300)


def tool_report(*args):
    """The records of the tool's --report for a batch (without the totals)."""
    with tempfile.TemporaryDirectory() as scratch:
        report = pathlib.Path(scratch) / "report.jsonl"
        tool(*args, "--report", report)
        lines = report.read_bytes().decode("utf-8").splitlines()
    return [json.loads(line) for line in lines[:-1]]


def without_seconds(records):
    return [{k: v for k, v in r.items() if k not in ("seconds", "worker")} for r in records]


def sample_tree(root):
    """A small archive: folders, names in any case, a failing and an empty document, files that
    are not taken."""
    src = pathlib.Path(root) / "src"
    write(src / "a.rtf", GOOD)
    write(src / "2019" / "notes.rtf", b"{\\rtf1 nineteen}")
    write(src / "2020" / "notes.RTF", b"{\\rtf1 \\i twenty}")
    write(src / "2020" / "bad.rtf", BAD)
    write(src / "deep" / "er" / "empty.rtf", b"")
    write(src / "deep" / "plain.rtf", b"not rtf & <more>")
    write(src / "readme.txt", b"not taken")
    return src


class InScratch(unittest.TestCase):
    """A test with a scratch folder, self.root."""

    def setUp(self):
        self.scratch = tempfile.TemporaryDirectory()
        self.root = pathlib.Path(self.scratch.name)

    def tearDown(self):
        self.scratch.cleanup()


class ConvertFile(InScratch):
    def test_late_error_and_outputs_that_are_not_files(self):
        # An overflowing parameter after a megabyte of text: nothing reaches a FIFO before the
        # error is known, and a FIFO given as dst stays a FIFO; a file of the document's name
        # is never half-written.
        late = write(self.root / "late.rtf",
                     b"{\\rtf1 " + b"x" * 1_100_000 + b"\\fs2147483648\n\\par}")
        fifo = self.root / "pipe"
        os.mkfifo(fifo)
        received = []
        reader = threading.Thread(target=lambda: received.append(fifo.read_bytes()), daemon=True)
        reader.start()
        record = plenq.convert_file(late, fifo)
        reader.join(timeout=60)
        self.assertEqual((record["status"], record["error"]["number"]), ("failed", 6))
        self.assertEqual(received, [b""])
        self.assertTrue(stat.S_ISFIFO(os.lstat(fifo).st_mode))
        record = plenq.convert_file(late, self.root / "late.html")
        self.assertEqual(record["status"], "failed")
        self.assertFalse((self.root / "late.html").exists())
        with self.assertRaises(plenq.ConversionError) as caught:
            plenq.rtf_to_html(late.read_bytes(), threads=4)
        self.assertEqual(caught.exception.number, 6)

    @unittest.skipUnless(TOOL, "PLENQ_CLI does not name the tool")
    def test_the_bytes_the_tool_writes(self):
        documents = {
            "good.rtf": GOOD,
            "lists.rtf": b"{\\rtf1 {\\pntext x}\\pard\\fi-360 item\\par b\\tab c \\'e9\\u8364?}",
            "utf8.rtf": "{\\rtf1 Gr\u00fc\u00dfe \u65e5\u672c}".encode("utf-8"),
            "empty.rtf": b"",
            "lines.rtf": b"{\\rtf1 one\\par two\\par\\u13 three}",
        }
        cases = [("html", "", "cp1252"), ("html", "+CR-FF", "cp1252"), ("text", "", "cp1252"),
                 ("html", "", "utf-8"), ("text", "", "utf-8"), ("html5", "", "cp1252")]
        for name, data in documents.items():
            src = write(self.root / name, data)
            for to, options, encoding in cases:
                with self.subTest(name=name, to=to, options=options, encoding=encoding):
                    dst = self.root / "out" / to / options / encoding / (name + ".out")
                    record = plenq.convert_file(src, dst, to, options=options,
                                                encoding=encoding)
                    flags = ["--options", options] if options else []
                    expected = tool(to, *flags, "--encoding", encoding, src).stdout
                    self.assertEqual(dst.read_bytes(), expected)
                    self.assertEqual(record["status"], "converted")
                    self.assertEqual((record["bytes_in"], record["bytes_out"]),
                                     (len(data), len(expected)))
        self.assertEqual(leftovers(self.root), [])

    def test_records_and_overwrite_rules(self):
        good = write(self.root / "good.rtf", GOOD)
        bad = write(self.root / "bad.rtf", BAD)
        dst = self.root / "new" / "folder" / "good.html"
        record = plenq.convert_file(str(good), dst)
        self.assertEqual(record, {
            "input": str(good), "output": str(dst), "status": "converted", "error": None,
            "warnings": [], "bytes_in": len(GOOD), "bytes_out": dst.stat().st_size,
            "seconds": record["seconds"]})
        first = dst.read_bytes()

        # An existing output: FileExistsError, untouched, unless overwrite.
        write(dst, b"old")
        with self.assertRaises(FileExistsError) as caught:
            plenq.convert_file(good, dst)
        self.assertEqual(caught.exception.filename, str(dst))
        self.assertEqual(dst.read_bytes(), b"old")
        self.assertEqual(plenq.convert_file(good, dst, overwrite=True)["status"], "converted")
        self.assertEqual(dst.read_bytes(), first)

        # Failures are records; an old output stays as it was, no new one appears.
        blocker = write(self.root / "blocker", b"")
        cases = [
            (bad, dst, True, "failed", {"number": 13, "description": "Type mismatch"}),
            (bad, self.root / "bad.html", False, "failed",
             {"number": 13, "description": "Type mismatch"}),
            (self.root / "missing.rtf", self.root / "missing.html", False, "unreadable",
             {"number": None, "description": "cannot read: No such file or directory"}),
            (self.root, self.root / "folder.html", False, "unreadable",
             {"number": None, "description": "cannot read: Is a directory"}),
            (good, blocker / "x.html", False, "not-written", None),
        ]
        for src, out, overwrite, status, error in cases:
            with self.subTest(src=src.name, out=out.name):
                record = plenq.convert_file(src, out, overwrite=overwrite)
                self.assertEqual(record["status"], status)
                if error is not None:
                    self.assertEqual(record["error"], error)
                else:
                    self.assertIn("cannot create the folder", record["error"]["description"])
                self.assertEqual(record["bytes_out"], 0)
        self.assertEqual(dst.read_bytes(), first)
        self.assertFalse((self.root / "bad.html").exists())
        self.assertEqual(plenq.convert_file(write(self.root / "e.rtf", b""),
                                            self.root / "e.html")["warnings"], ["empty file"])
        self.assertEqual(leftovers(self.root), [])

    def test_wrong_arguments(self):
        src = write(self.root / "a.rtf", GOOD)
        cases = [
            ((None, "x.html"), {}, TypeError),
            ((src, 3), {}, TypeError),
            ((src, "x.html", "pdf"), {}, ValueError),
            ((src, "x.html", 1), {}, TypeError),
            ((src, "x.html"), {"overwrite": 1}, TypeError),
            ((src, "x.html"), {"options": b"+CR"}, TypeError),
            ((src, "x.html"), {"encoding": "latin-1"}, ValueError),
        ]
        for args, keywords, error in cases:
            with self.subTest(args=args, keywords=keywords):
                with self.assertRaises(error):
                    plenq.convert_file(*args, **keywords)
        with self.assertRaises(FileNotFoundError):
            plenq.convert_tree(self.root / "none", self.root / "out")
        with self.assertRaises(NotADirectoryError):
            plenq.convert_tree(src, self.root / "out")


class ConvertTree(InScratch):
    @unittest.skipUnless(TOOL, "PLENQ_CLI does not name the tool")
    def test_records_and_outputs_are_those_of_the_tool(self):
        src = sample_tree(self.root)
        odd = write(src / os.fsdecode(b"odd \xff name.rtf"), GOOD)
        for to in ["html", "text"]:
            with self.subTest(to=to):
                expected = without_seconds(tool_report(to, "-r", "--out-dir",
                                                       self.root / f"tool-{to}", src))
                records = plenq.convert_tree(src, self.root / f"py-{to}", to, jobs=3)
                for record in records:
                    record["output"] = record["output"].replace(f"py-{to}", f"tool-{to}")
                    record.pop("output_hex", None)
                for record in expected:
                    record.pop("output_hex", None)
                    if "input_hex" in record:
                        # The tool writes U+FFFD; Python gives the name as it opens it.
                        record["input"] = os.fsdecode(bytes.fromhex(record["input_hex"]))
                        record["output"] = os.fsdecode(
                            os.fsencode(record["output"].replace("\ufffd", "\udcff")))
                self.assertEqual(without_seconds(records), expected)
                self.assertEqual(tree(self.root / f"py-{to}"), tree(self.root / f"tool-{to}"))
        self.assertEqual(records[-1]["input"], str(odd))
        self.assertEqual(bytes.fromhex(records[-1]["input_hex"]), os.fsencode(odd))

    def test_reruns_skip_or_replace(self):
        src = sample_tree(self.root)
        out = self.root / "out"
        first = plenq.convert_tree(src, out)
        statuses = [r["status"] for r in first]
        self.assertEqual(statuses.count("failed"), 1)
        self.assertEqual(statuses.count("converted"), len(first) - 1)
        write(out / "a.html", b"changed")
        again = plenq.convert_tree(src, out, jobs=1)
        self.assertEqual([r["status"] for r in again],
                         ["failed" if s == "failed" else "skipped" for s in statuses])
        self.assertEqual((out / "a.html").read_bytes(), b"changed")
        replaced = plenq.convert_tree(src, out, skip_existing=False)
        self.assertEqual([r["status"] for r in replaced], statuses)
        self.assertNotEqual((out / "a.html").read_bytes(), b"changed")
        self.assertEqual(leftovers(self.root), [])


class Sweep(unittest.TestCase):
    def test_only_files_no_write_will_finish(self):
        with tempfile.TemporaryDirectory() as scratch:
            root = pathlib.Path(scratch)
            ended = subprocess.Popen(["true"])
            ended.wait()
            host = plenq._plenq.host_name
            hour_ago = time.time() - 2 * 3600
            # name, written two hours ago, removed
            cases = [
                (f".plenq-zorvik-{host}-{ended.pid}-0.tmp", False, True),
                (f".plenq-zorvik-{host}-{os.getpid()}-1.tmp", False, False),
                (f".plenq-zorvik-{host}-{os.getpid()}-2.tmp", True, True),
                (".plenq-zorvik-other-host-1-3.tmp", False, False),
                (".plenq-zorvik-other-host-1-4.tmp", True, True),
                (".plenq-zorvik-12-5.tmp", False, False),  # no host: only the lease
                (".plenq-zorvik-12-6.tmp", True, True),
                ("report.tmp", True, False),
                (".plenq-zorvik-notes.txt", True, False),
            ]
            for i, (name, old, _) in enumerate(cases):
                path = write(root / f"sub{i % 3}" / "deeper" / name, b"half")
                if old:
                    os.utime(path, (hour_ago, hour_ago))
            removed = plenq.sweep_temporary_files(root)
            left = set(leftovers(root)) | {p.name for p in root.rglob("report.tmp")}
            self.assertEqual(left, {name for name, _, gone in cases if not gone})
            self.assertEqual(removed, sum(gone for _, _, gone in cases))
            # A lease of nothing takes every temporary file, of any host or process.
            plenq.sweep_temporary_files(root, lease=0)
            self.assertEqual(leftovers(root), [".plenq-zorvik-notes.txt"])
            with self.assertRaises(TypeError):
                plenq.sweep_temporary_files(root, lease="1h")


if __name__ == "__main__":
    unittest.main()
