"""Batches that are resumed and audited: lists of inputs, skipping and updating, the report."""

import json
import os

import pytest

from conftest import run, temporary_files, tree, write

GOOD = "{\\rtf1 hello \\b world\\b0}"
GOOD_HTML = b"hello <b>world</b>\n"
BAD = "{\\rtf1{\\colortbl;\\redx\\green0\\blue0;}x}"


def report_of(path):
    """The records of a report and its totals; every line is one JSON object."""
    lines = path.read_bytes().decode("utf-8").splitlines()
    objects = [json.loads(line) for line in lines]
    assert "totals" in objects[-1] and all("totals" not in o for o in objects[:-1])
    return objects[:-1], objects[-1]["totals"]


def without_seconds(records):
    return [{k: v for k, v in r.items() if k != "seconds"} for r in records]


@pytest.mark.parametrize("null", [False, True])
def test_a_list_of_inputs_keeps_their_paths_below_the_output_folder(tmp_path, null):
    names = [
        "2019/notes.rtf",
        "2020/notes.rtf",
        "with space/-dash é.rtf",
        "./dotted/../plain.rtf",
        "-",
        "missing.rtf",
        "folder",
    ]
    for name in names[:5]:
        write(tmp_path / name, GOOD)
    write(tmp_path / "folder" / "inner" / "x.RTF", "{\\rtf1 x}")
    absolute = write(tmp_path / "abs" / "a.rtf", "{\\rtf1 a}")
    listed = names + [str(absolute)]
    if null:
        # Only NUL-separated lists can name a file with a line end in its name.
        write(tmp_path / "line\nend.rtf", GOOD)
        listed.append("line\nend.rtf")
        data = "".join(n + "\0" for n in listed)
    else:
        data = "\r\n".join(listed) + "\n\n"
    (tmp_path / "list").write_bytes(data.encode("utf-8"))
    args = ["--files-from", "list", *(["--null"] if null else []), "--report", "r.jsonl"]

    r = run("html", "-r", "--out-dir", "out", *args, cwd=tmp_path)
    assert r.status == 2, r
    assert r.err == "plenq-zorvik: missing.rtf: cannot read: No such file or directory\n"
    expected = {
        "2019/notes.html": GOOD_HTML,
        "2020/notes.html": GOOD_HTML,
        "with space/-dash é.html": GOOD_HTML,
        "plain.html": GOOD_HTML,
        "-.html": GOOD_HTML,
        "folder/inner/x.html": b"x\n",
        str(absolute.with_suffix(".html")).lstrip("/"): b"a\n",
    }
    if null:
        expected["line\nend.html"] = GOOD_HTML
    assert tree(tmp_path / "out") == expected
    records, totals = report_of(tmp_path / "r.jsonl")
    inputs = [r["input"] for r in records]
    assert inputs == [n if n != "-" else "./-" for n in names[:6]] + [
        "folder/inner/x.RTF",
        str(absolute),
    ] + (["line\nend.rtf"] if null else [])
    assert [r["status"] for r in records].count("converted") == len(expected)
    assert totals["unreadable"] == 1 and totals["converted"] == len(expected)

    # The list combines with inputs of the command line, which come first and keep only their
    # name; standard input can hold the list.
    extra = write(tmp_path / "elsewhere" / "solo.rtf", GOOD)
    r = run("text", "--out-dir", "txt", "--files-from", "-", extra,
            input=b"2019/notes.rtf\n", cwd=tmp_path)
    assert r.status == 0, r
    text = b"hello world\n"
    assert tree(tmp_path / "txt") == {"solo.txt": text, "2019/notes.txt": text}


def test_lists_and_the_other_options_that_do_not_fit(tmp_path):
    doc = write(tmp_path / "a.rtf", GOOD)
    (tmp_path / "two").write_text(f"{doc}\n{doc}\n")
    cases = [
        (["--files-from", "-", "-"], "standard input cannot be both"),
        (["--null", doc], "--null goes with --files-from"),
        (["--force", "--skip-existing", "--out-dir", "o", doc], "exclude each other"),
        (["--update", "--skip-existing", "--out-dir", "o", doc], "exclude each other"),
        (["--report", "-", doc], "--report - needs the outputs in files"),
        (["--files-from", tmp_path / "two"], "several inputs need --out-dir"),
    ]
    for args, message in cases:
        r = run("html", *args, cwd=tmp_path)
        assert r.status == 1 and message in r.err, (args, r)
        assert not (tmp_path / "o").exists()
    r = run("html", "--out-dir", "o", "--files-from", "nothing", cwd=tmp_path)
    assert r.status == 2
    assert r.err == "plenq-zorvik: nothing: cannot read the list: No such file or directory\n"
    assert not (tmp_path / "o").exists()


# (flag, output before, input newer than the output) -> status, output after, exit status
DECISIONS = [
    ("--skip-existing", None, False, "converted", GOOD_HTML, 0),
    ("--skip-existing", b"old", False, "skipped", b"old", 0),
    ("--skip-existing", b"old", True, "skipped", b"old", 0),
    ("--update", None, False, "converted", GOOD_HTML, 0),
    ("--update", b"old", False, "skipped", b"old", 0),
    ("--update", b"old", True, "converted", GOOD_HTML, 0),
    ("--force", b"old", False, "converted", GOOD_HTML, 0),
    (None, b"old", True, "not-written", b"old", 2),
]


@pytest.mark.parametrize("flag, before, newer, status, after, exit_status", DECISIONS)
def test_skip_and_update_decisions(tmp_path, flag, before, newer, status, after, exit_status):
    doc = write(tmp_path / "a.rtf", GOOD)
    output = tmp_path / "out" / "a.html"
    if before is not None:
        write(output, before)
        shift = 100 if newer else -100
        os.utime(doc, (output.stat().st_mtime + shift,) * 2)
    report = tmp_path / "r.jsonl"
    r = run("html", "--out-dir", tmp_path / "out", *([flag] if flag else []), "-v",
            "--report", report, doc)
    assert r.status == exit_status, r
    assert output.read_bytes() == after
    (record,), totals = report_of(report)
    assert record["status"] == status
    assert totals[status.replace("-", "_")] == 1 and totals["exit_status"] == exit_status
    if status == "skipped":
        assert "1 of 1 file done (0 converted, 1 skipped)" in r.err
    assert temporary_files(tmp_path) == []


@pytest.mark.parametrize("jobs", ["1", "8"])
def test_report_of_a_failing_batch_in_input_order(tmp_path, jobs):
    src = tmp_path / "src"
    docs = {
        "a.rtf": GOOD,
        "b.rtf": BAD,
        "c.rtf": b"",
        "d.rtf": b"plain & text",
        "e.rtf": "{\\rtf1 " + "long text " * 50000 + "}",
        "f.rtf": GOOD,
    }
    for name, data in docs.items():
        write(src / name, data)
    bad_name = tmp_path.joinpath(os.fsdecode(b"\xffname.rtf"))
    write(bad_name, GOOD)
    out = tmp_path / "out"
    write(out / "f.html", b"kept")
    report = tmp_path / "report.jsonl"
    write(report, b"an older report")

    r = run("html", "-j", jobs, "--out-dir", out, "--report", report, "-r", src,
            tmp_path / "missing.rtf", bad_name)
    assert r.status == 2, r
    records, totals = report_of(report)
    expected = [
        ("a.rtf", "converted", None, []),
        ("b.rtf", "failed", {"number": 13, "description": "Type mismatch"}, []),
        ("c.rtf", "converted", None, ["empty file"]),
        ("d.rtf", "converted", None, ["not RTF (no {\\rtf at the start); converted as it is"]),
        ("e.rtf", "converted", None, []),
        ("f.rtf", "not-written", {"number": None, "description": "exists already"}, []),
    ]
    for record, (name, status, error, warnings) in zip(records, expected):
        assert record["input"] == str(src / name)
        assert record["output"] == str(out / name.replace(".rtf", ".html"))
        assert (record["status"], record["error"], record["warnings"]) == (status, error, warnings)
        written = status == "converted"
        assert record["bytes_out"] == (len(run("html", src / name).out) if written else 0), name
        if written:
            assert (out / name.replace(".rtf", ".html")).stat().st_size == record["bytes_out"]
        read = status != "not-written"
        assert record["bytes_in"] == (len(src.joinpath(name).read_bytes()) if read else 0), name
        assert isinstance(record["seconds"], float) and record["seconds"] >= 0
    missing, odd = records[len(expected):]
    assert (missing["input"], missing["output"], missing["status"]) == (
        str(tmp_path / "missing.rtf"), None, "unreadable")
    assert missing["error"] == {"number": None, "description": "cannot read: No such file or directory"}
    assert odd["status"] == "converted"
    assert odd["input"] == str(tmp_path / "\ufffdname.rtf")
    assert bytes.fromhex(odd["input_hex"]) == os.fsencode(bad_name)
    assert bytes.fromhex(odd["output_hex"]) == os.fsencode(out / os.fsdecode(b"\xffname.html"))
    assert "input_hex" not in records[0] and "output_hex" not in records[0]
    assert totals == {
        "inputs": 8, "converted": 5, "skipped": 0, "failed": 1, "unreadable": 1,
        "not_written": 1, "not_started": 0, "exit_status": 2,
        "bytes_in": sum(r["bytes_in"] for r in records),
        "bytes_out": sum(r["bytes_out"] for r in records),
        "seconds": totals["seconds"],
    }
    # The same batch resumed: what was converted is skipped, the rest is reported again.
    again = tmp_path / "again.jsonl"
    assert run("html", "-j", jobs, "--out-dir", out, "--report", again, "--skip-existing",
               "-r", src, tmp_path / "missing.rtf", bad_name).status == 2
    statuses = [rec["status"] for rec in report_of(again)[0]]
    assert statuses == ["skipped", "failed", "skipped", "skipped", "skipped", "skipped",
                        "unreadable", "skipped"]
    # On standard output, and after --fail-fast, every input still has its record.
    r = run("html", "-j", jobs, "--out-dir", tmp_path / "ff", "--report", "-", "--fail-fast",
            "-r", src)
    lines = [json.loads(line) for line in r.out.decode().splitlines()]
    assert [rec["input"] for rec in lines[:-1]] == [str(src / name) for name in docs]
    assert lines[1]["status"] == "failed"
    assert lines[-1]["totals"]["inputs"] == len(docs)
    if jobs == "1":
        assert [rec["status"] for rec in lines[2:-1]] == ["not-started"] * 4
    assert temporary_files(tmp_path) == []


def test_report_does_not_depend_on_the_number_of_threads(tmp_path):
    src = tmp_path / "src"
    for i in range(60):
        write(src / f"{i % 7}" / f"{i:03}.rtf", BAD if i % 11 == 0 else GOOD * (i % 5 + 1))
    reports = []
    for jobs in ["1", "3", "8"]:
        report = tmp_path / f"r{jobs}.jsonl"
        assert run("html", "-j", jobs, "-r", "--out-dir", tmp_path / jobs, "--report", report,
                   src).status == 3
        reports.append(without_seconds(report_of(report)[0]))
    outputs = [[{**r, "output": os.path.relpath(r["output"], tmp_path / j)} for r in rep]
               for rep, j in zip(reports, ["1", "3", "8"])]
    assert outputs[0] == outputs[1] == outputs[2]
    assert [r["input"] for r in reports[0]] == sorted(r["input"] for r in reports[0])


def test_a_report_that_cannot_be_written_stops_the_batch_before_it_starts(tmp_path):
    doc = write(tmp_path / "a.rtf", GOOD)
    r = run("html", "--out-dir", tmp_path / "out", "--report", tmp_path / "no" / "r.jsonl", doc)
    assert r.status == 2
    assert "r.jsonl: cannot write the report: No such file or directory" in r.err
    assert not (tmp_path / "out").exists()
