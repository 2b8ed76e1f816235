"""plenq-zorvik html5: every corpus document as a page that a browser builds exactly as written,
with the words of `text`; the command's own options."""

import collections
import os
import pathlib
import re

import pytest

from conftest import run, write
import html5_tree

CORPUS = pathlib.Path(os.environ.get("PLENQ_CORPUS_DIR", ""))
DOCUMENTS = sorted(CORPUS.rglob("*.rtf")) if CORPUS.is_dir() else []

# Documents whose `text` shows other characters than the document holds, so that words differ:
# `text` follows the rich-edit control, html5 the document's code pages and structure.
TEXT_DIFFERS = {
    "RtfPipe.Tests__Files__Issue34.rtf": "text reads \\ansicpg1251 bytes as Windows-1252",
    "RtfPipe.Tests__Files__RtfParserTest_6.rtf": "text reads Shift-JIS bytes as Windows-1252",
    "src__test__resources__com__rtfparserkit__parser__standard__data__testJapaneseUtf8Encoding.rtf":
        "text reads the UTF-8 bytes of a \\cpg65001 font as Windows-1252",
    "RtfPipe.Tests__Files__rtf2xml__char_upper_ranges_hex.rtf": "text reads \\mac bytes as Windows-1252",
    "tika-parsers__tika-parsers-standard__tika-parsers-standard-modules__tika-parser-microsoft-"
    "module__src__test__resources__test-documents__testRTFTableCellSeparation2.rtf":
        "text runs the words of two cells together",
    "tika-parsers__tika-parsers-standard__tika-parsers-standard-modules__tika-parser-microsoft-"
    "module__src__test__resources__test-documents__test_list_override.rtf":
        "text shows the level texts of a list table outside its group",
    "RtfPipe.Tests__Files__rtf2xml__complex_list_diff_styles.rtf":
        "the markers of nested levels repeat the numbers of the levels above (1.2.1)",
    "RtfPipe.Tests__Files__rtf2xml__complex_list_bullet.rtf":
        "the markers of nested levels repeat the numbers of the levels above (1.2.1)",
    "test__rtf__list_complex.rtf": "the markers of nested levels repeat the numbers above",
    "tika-parsers__tika-parsers-standard__tika-parsers-standard-modules__tika-parser-microsoft-"
    "module__src__test__resources__test-documents__testRTFJapanese.rtf":
        "the markers of nested levels repeat the numbers above",
    "test__rtf__formatting.rtf": "text shows hidden text",
}


def _roman(n):
    out = ""
    for value, letters in ((1000, "m"), (900, "cm"), (500, "d"), (400, "cd"), (100, "c"),
                           (90, "xc"), (50, "l"), (40, "xl"), (10, "x"), (9, "ix"), (5, "v"),
                           (4, "iv"), (1, "i")):
        while n >= value:
            out += letters
            n -= value
    return out


def _marker(n, kind):
    """The marker a browser shows for item n of an <ol type=kind>."""
    if kind in ("a", "A"):
        letter = chr(ord("a") + (n - 1) % 26)
        return letter if kind == "a" else letter.upper()
    if kind in ("i", "I"):
        return _roman(n) if kind == "i" else _roman(n).upper()
    return str(n)


def _shown_words(tree):
    """The words a browser shows: the text and the numbers of ordered lists."""
    words = collections.Counter(re.findall(r"\w+", html5_tree.text_of(tree)))
    for ol in html5_tree.elements(tree, "ol"):
        attrs = dict(ol[1])
        items = [c for c in ol[2] if not isinstance(c, str) and c[0] == "li"]
        for k in range(len(items)):
            words[_marker(int(attrs.get("start", "1")) + k, attrs.get("type", "1"))] += 1
    return words


@pytest.fixture(scope="module")
def pages(tmp_path_factory):
    """Every corpus document converted once, as pages, in one batch run."""
    if not DOCUMENTS:
        pytest.skip("no corpus")
    out = tmp_path_factory.mktemp("pages")
    result = run("html5", "--standalone", "-q", "--no-warn", "-r", "--out-dir", out, CORPUS)
    assert result.status == 0, result
    return {d: (out / d.relative_to(CORPUS)).with_suffix(".html") for d in DOCUMENTS}


def test_corpus_pages_parse_strictly_into_the_tree_written(pages):
    for document, page in pages.items():
        html = page.read_text("utf-8")
        assert html5_tree.written(html, True) == html5_tree.parsed(html, True), document.name


def test_corpus_fragments_parse_strictly_into_the_tree_written():
    for document in DOCUMENTS[::7]:
        result = run("html5", "--no-warn", document)
        html = result.out.decode("utf-8")
        assert html5_tree.written(html, False) == html5_tree.parsed(html, False), document.name


def test_corpus_words_are_those_of_text(pages):
    total = found = 0
    low = []
    for document, page in pages.items():
        data = document.read_bytes()
        if "_nonrtf" in document.parts or not data.lstrip().startswith(b"{\\rtf"):
            continue  # text shows these as plain text
        text = run("text", "--no-warn", document).out.decode("utf-8", "replace")
        wanted = collections.Counter(re.findall(r"\w+", text))
        shown = _shown_words(html5_tree.parsed(page.read_text("utf-8"), True))
        n = sum(wanted.values())
        k = sum(min(c, shown[w]) for w, c in wanted.items())
        total += n
        found += k
        if n and k / n < 0.98 and document.name not in TEXT_DIFFERS:
            low.append((document.name, round(k / n, 3)))
    assert found / total >= 0.995
    assert low == []


def test_counts_of_a_document_with_everything(tmp_path):
    rtf = (
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}"
        "{\\*\\listtable{\\list{\\listlevel\\levelnfc0\\levelstartat1}\\listid1}}"
        "{\\*\\listoverridetable{\\listoverride\\listid1\\listoverridecount0\\ls1}}"
        "{\\info{\\title Everything}}"
        "\\pard\\ls1 one\\par\\pard\\ls1 two\\par\\pard"
        "\\trowd\\cellx1000\\cellx2000\\intbl a\\cell "
        "{\\field{\\*\\fldinst HYPERLINK \"https://x.org\"}{\\fldrslt b}}\\cell\\row"
        "\\pard{\\pict\\pngblip 89504e470d0a1a0a}"
        "note{\\footnote \\pard n}\\par}"
    )
    page = write(tmp_path / "all.rtf", rtf)
    result = run("html5", "--standalone", page)
    assert result.status == 0, result
    html = result.out.decode("utf-8")
    tree = html5_tree.parsed(html, True)
    assert html5_tree.written(html, True) == tree
    counts = {t: len(html5_tree.elements(tree, t)) for t in ("table", "tr", "td", "li", "img", "a")}
    # two list items and the note; the link, the note's reference and its way back
    assert counts == {"table": 1, "tr": 1, "td": 2, "li": 3, "img": 1, "a": 3}
    assert "<title>Everything</title>" in html


@pytest.mark.parametrize(
    "args, expected, absent",
    [
        ([], ['<img src="data:image/png;base64,iVBORw0KGgo="'], []),
        (["--images", "none"], ["<p>ab</p>"], ["<img"]),
        (["--images", "INLINE"], ["data:image/png"], []),
    ],
)
def test_images(tmp_path, args, expected, absent):
    document = write(tmp_path / "p.rtf", "{\\rtf1 a{\\pict\\pngblip 89504e470d0a1a0a}b\\par}")
    result = run("html5", *args, document)
    assert result.status == 0, result
    html = result.out.decode("utf-8")
    for piece in expected:
        assert piece in html
    for piece in absent:
        assert piece not in html


def test_images_as_files_beside_the_page(tmp_path):
    document = write(tmp_path / "in" / "p.rtf",
                     "{\\rtf1 {\\pict\\pngblip 89504e470d0a1a0a}{\\pict\\jpegblip ffd8ffe0}\\par}")
    result = run("html5", "--images", "files", "--out-dir", tmp_path / "out", document)
    assert result.status == 0, result
    html = (tmp_path / "out" / "p.html").read_text("utf-8")
    assert '<img src="p-1.png" alt="">' in html and '<img src="p-2.jpg" alt="">' in html
    assert (tmp_path / "out" / "p-1.png").read_bytes() == b"\x89PNG\r\n\x1a\n"
    assert (tmp_path / "out" / "p-2.jpg").read_bytes() == b"\xff\xd8\xff\xe0"


def test_linked_style_sheet_and_title_from_the_file_name(tmp_path):
    document = write(tmp_path / "Report <1>.rtf", "{\\rtf1 x\\par}")
    result = run("html5", "--standalone", "--css", "site.css", document)
    html = result.out.decode("utf-8")
    assert "<title>Report &lt;1&gt;.rtf</title>" in html
    assert '<link rel="stylesheet" href="site.css">' in html
    assert "p,h1" not in html  # the built-in rules are left out


@pytest.mark.parametrize(
    "args, message",
    [
        (["--images", "svg"], "--images takes none, inline or files"),
        (["--options", "+CR"], "--options"),
    ],
)
def test_usage_errors(args, message):
    result = run("html5", *args, "-")
    assert result.status == 1
    assert message in result.err


def test_deep_nesting_is_a_conversion_error(tmp_path):
    document = write(tmp_path / "deep.rtf", "{\\rtf1 " + "{" * 5000 + "}" * 5000 + "}")
    other = write(tmp_path / "ok.rtf", "{\\rtf1 fine}")
    result = run("html5", "--out-dir", tmp_path / "out", document, other)
    assert result.status == 3
    assert "deep.rtf: error 6: Overflow" in result.err
    assert (tmp_path / "out" / "ok.html").read_text("utf-8") == "<p>fine</p>\n"
    assert not (tmp_path / "out" / "deep.html").exists()
    # To standard output too nothing is written, though many paragraphs come before the depth.
    paragraphs = "a\\par " * 20000
    late = write(tmp_path / "late.rtf", "{\\rtf1 " + paragraphs + "{" * 5000 + "}" * 5000 + "}")
    result = run("html5", "-o", "-", late)
    assert result.status == 3
    assert "late.rtf: error 6: Overflow" in result.err
    assert result.out == b""
