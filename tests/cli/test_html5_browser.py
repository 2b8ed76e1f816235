"""html5 pages opened in a browser (Debian's chromium, headless): the DOM it builds, as
--dump-dom gives it, has the elements we wrote in the same nesting, with the same text."""

import os
import pathlib
import shutil
import subprocess

import pytest

from conftest import run, write
import html5_tree

CORPUS = pathlib.Path(os.environ.get("PLENQ_CORPUS_DIR", ""))
BROWSER = shutil.which("chromium") or shutil.which("chromium-browser")

# Documents with tables (nested and merged), lists, links, pictures and footnotes.
PAGES = [
    "erdomke+RtfPipe/RtfPipe.Tests__Files__Issue34.rtf",
    "erdomke+RtfPipe/RtfPipe.Tests__Files__rtf2xml__list_in_table.rtf",
    "erdomke+RtfPipe/RtfPipe.Tests__Files__rtf2xml__nested_lists_indents.rtf",
    "jgm+pandoc/test__rtf__list_complex.rtf",
    "tbluemel+rtf.js/samples__.common__data__rtf__hyperlink.rtf",
]

CONSTRUCTS = (
    "{\\rtf1{\\fonttbl{\\f0 Arial;}}{\\info{\\title Browser}}"
    "{\\*\\listtable{\\list{\\listlevel\\levelnfc23}{\\listlevel\\levelnfc0}\\listid1}}"
    "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}"
    "\\pard\\ls1 a\\par\\pard\\ls1\\ilvl1 b\\par\\pard\\ls1 c\\par\\pard"
    "\\trowd\\trhdr\\clmgf\\cellx1000\\clmrg\\cellx2000\\intbl head\\cell\\cell\\row"
    "\\trowd\\clvmgf\\cellx1000\\cellx2000\\intbl x\\par"
    "\\pard\\intbl\\itap2 in\\nestcell{\\*\\nesttableprops\\trowd\\cellx500\\nestrow}"
    "\\pard\\intbl\\itap1\\cell y\\cell\\row"
    "\\trowd\\clvmrg\\cellx1000\\cellx2000\\pard\\intbl\\cell z\\cell\\row"
    "\\pard{\\field{\\*\\fldinst HYPERLINK \"https://example.org/?a=1&b=2\"}{\\fldrslt\\b link}}"
    " text{\\footnote \\pard note} {\\pict\\pngblip 89504e470d0a1a0a}\\par}"
)


def dump_dom(page, profile):
    args = [BROWSER, "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            f"--user-data-dir={profile}", "--dump-dom", page.as_uri()]
    if os.geteuid() == 0:
        args.insert(1, "--no-sandbox")  # chromium refuses to run as root with its sandbox
    done = subprocess.run(args, capture_output=True, timeout=120)
    assert done.returncode == 0, done.stderr.decode("utf-8", "replace")[-2000:]
    return done.stdout.decode("utf-8")


def pages_to_check(tmp_path):
    inputs = [write(tmp_path / "constructs.rtf", CONSTRUCTS)]
    inputs += [CORPUS / name for name in PAGES if (CORPUS / name).is_file()]
    return inputs


@pytest.mark.skipif(BROWSER is None, reason="chromium is not installed (scripts/setup.sh)")
def test_browser_builds_the_tree_written(tmp_path):
    out = tmp_path / "pages"
    for n, document in enumerate(pages_to_check(tmp_path)):
        page = out / f"{n}.html"
        result = run("html5", "--standalone", "-o", page, document)
        assert result.status == 0, result
        written = html5_tree.written(page.read_text("utf-8"), True)
        dom = dump_dom(page, tmp_path / f"profile-{n}")
        # The browser's DOM serialised is parsed back without changes: a well-formed tree.
        if not dom.lstrip().lower().startswith("<!doctype"):
            dom = "<!DOCTYPE html>\n" + dom
        shown = html5_tree.parsed(dom, True)
        assert shown == written, document.name
    assert n >= 1 or not CORPUS.is_dir()
