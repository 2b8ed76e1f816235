"""The mail commands and text on mail, on the mail corpus: decompress, compress and
deencapsulate against the streams that Debian's python3-olefile finds in the messages, text
on messages whose PR_BODY was removed, folders, exact outputs and the errors on bad data."""

import os
import pathlib
import re

import olefile
import pytest

from conftest import run, tree, write

MAIL = pathlib.Path(os.environ.get("PLENQ_CORPUS_DIR", "/nonexistent")).parent / "corpus-email"
MESSAGES = sorted(MAIL.glob("*.msg"))
BODY_NAMES = ("__substg1.0_1000001F", "__substg1.0_1000001E")

needs_corpus = pytest.mark.skipif(not MESSAGES, reason=f"no mail corpus at {MAIL}")


def manifest():
    rows = (line.split("\t") for line in (MAIL / "MANIFEST.tsv").read_text().splitlines()[1:])
    return {row[0]: row[5] for row in rows if len(row) > 5}


def root_stream(path, name):
    """A stream of the message's own storage (not of an attachment), as olefile reads it."""
    with olefile.OleFileIO(str(path)) as ole:
        for entry in ole.listdir():
            if len(entry) == 1 and entry[0].upper() == name.upper():
                return ole.openstream(entry).read()
    return None


def pr_body(path, kind):
    """PR_BODY as str (olefile gives the bytes; 8-bit ones are in the code page of the RTF)."""
    data = root_stream(path, BODY_NAMES[0])
    if data is not None:
        return data.decode("utf-16-le", "replace").rstrip("\0")
    data = root_stream(path, BODY_NAMES[1])
    page = re.search(r"ansicpg(\d+)", kind)
    codec = "cp" + page.group(1) if page else "cp1252"
    return None if data is None else data.rstrip(b"\0").decode(codec.replace("cp65001", "utf-8"), "replace")


def words(text):
    # Link targets aside: a text keeps <http://...> or a bare address as the writer chose.
    text = re.sub(r"<?(https?|mailto):[^\s>]*>?", " ", text)
    return re.findall(r"\w+", text)


def coverage(expected, got):
    remaining = {}
    for w in got:
        remaining[w] = remaining.get(w, 0) + 1
    found = 0
    for w in expected:
        if remaining.get(w, 0) > 0:
            remaining[w] -= 1
            found += 1
    return found / len(expected) if expected else 1.0


def without_pr_body(path, into):
    """A copy of the message whose PR_BODY entries (its own and its attachments') are renamed."""
    data = path.read_bytes()
    for name in BODY_NAMES:
        data = data.replace(name.encode("utf-16-le"), name.replace("1000", "7FFF").encode("utf-16-le"))
    return write(into / path.name, data)


@needs_corpus
def test_streams_decompress_and_compress_back(tmp_path):
    original = ours = 0
    for path in MESSAGES:
        stream = root_stream(path, "__substg1.0_10090102")
        if stream is None:
            assert run("decompress", path).status == 3
            continue
        lzfu = write(tmp_path / (path.stem + ".lzfu"), stream)
        r = run("decompress", lzfu)
        assert (r.status, r.err) == (0, ""), path
        assert len(r.out) == int.from_bytes(stream[4:8], "little")
        assert run("decompress", path).out == r.out, path
        rtf = write(tmp_path / (path.stem + ".rtf"), r.out)
        again = run("compress", rtf).out
        assert again[8:12] == b"LZFu" and int.from_bytes(again[:4], "little") == len(again) - 4
        assert run("decompress", write(tmp_path / "again.lzfu", again)).out == r.out
        assert len(again) <= len(stream) * 1.25, path
        original += len(stream)
        ours += len(again)
    assert ours <= original * 1.1


@needs_corpus
def test_text_holds_the_body(tmp_path):
    kinds = manifest()
    for path in MESSAGES:
        kind = kinds[path.name]
        expected = words(pr_body(path, kind) or "")
        r = run("text", path)
        assert r.status == 0, (path, r.err)
        assert coverage(expected, words(r.out.decode())) >= 0.99, path
        # Without PR_BODY: the text the RTF encapsulates, or the plain text of the RTF.
        if len(expected) < 20 or kind.startswith("no-rtf-body"):
            continue
        stripped = run("text", without_pr_body(path, tmp_path))
        assert stripped.status == 0
        got = words(stripped.out.decode())
        assert coverage(expected, got) >= (0.99 if kind.startswith("text") else 0.85), path


@needs_corpus
def test_deencapsulate_folder(tmp_path):
    kinds = manifest()
    out = tmp_path / "out"
    r = run("deencapsulate", "-r", "-q", "--out-dir", out, MAIL)
    assert r.status == 3
    written = tree(out)
    for path in MESSAGES:
        kind = kinds[path.name]
        html, text = path.stem + ".html", path.stem + ".txt"
        if kind.startswith("html"):
            assert html in written and text not in written
            # Exact bytes: the same as to standard output, no line end added.
            assert written[html] and written[html] == run("deencapsulate", path).out
        elif kind.startswith("text"):
            assert text in written and html not in written
        else:
            assert html not in written and text not in written
            assert f"{path}: error 5: " in r.err


def test_folders_pick_by_command(tmp_path):
    src = tmp_path / "src"
    rtf = "{\\rtf1\\ansi\\fromtext one\\par}"
    write(src / "a.RTF", rtf)
    write(src / "sub" / "b.Lzfu", run("compress", write(tmp_path / "x.rtf", rtf)).out)
    write(src / "c.txt", "not picked")
    cases = {
        "deencapsulate": {"a.txt", "sub/b.txt"},
        "text": {"a.txt", "sub/b.txt"},
        "decompress": {"sub/b.rtf"},
        "compress": {"a.lzfu"},
    }
    for command, names in cases.items():
        out = tmp_path / command
        r = run(command, "-r", "-q", "--out-dir", out, src)
        assert (r.status, r.err) == (0, ""), command
        assert set(tree(out)) == names, command
    assert tree(tmp_path / "deencapsulate")["a.txt"] == b"one\r\n"
    assert tree(tmp_path / "decompress")["sub/b.rtf"] == rtf.encode()


def test_faults_of_the_data(tmp_path):
    good = run("compress", write(tmp_path / "a.rtf", "{\\rtf1 hello hello hello}")).out
    crc = bytearray(good)
    crc[12] ^= 0xFF
    cases = [
        (good[:10], "fewer than its 16-byte header"),
        (good[:-3], "COMPSIZE is"),
        (bytes(crc), "compressed RTF: CRC is"),
        (b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + b"\0" * 600, "compound file:"),
    ]
    for data, message in cases:
        path = write(tmp_path / "bad.lzfu", data)
        # Known by its content: a stream shorter than its header is not known as one.
        commands = ("decompress", "text", "deencapsulate") if len(data) >= 16 else ("decompress",)
        for command in commands:
            r = run(command, path)
            assert r.status == 3 and r.out == b"", command
            assert f"bad.lzfu: error 5: " in r.err and message in r.err, (command, r.err)
    lenient = run("decompress", "--lenient", write(tmp_path / "crc.lzfu", bytes(crc)))
    assert (lenient.status, lenient.out) == (0, b"{\\rtf1 hello hello hello}")
    # A document that encapsulates nothing.
    r = run("deencapsulate", write(tmp_path / "native.rtf", "{\\rtf1 x}"))
    assert r.status == 3 and "encapsulates no HTML or text" in r.err
    # Standard input, known by its content.
    assert run("text", "-", input=good).out.strip() == b"hello hello hello"


@needs_corpus
def test_html5_of_messages():
    import html5lib

    kinds = manifest()
    for path in MESSAGES:
        kind = kinds[path.name]
        fragment = run("html5", path)
        page = run("html5", "--standalone", path)
        assert fragment.status == 0 and page.status == 0, (path, fragment.err)
        if kind.startswith("html"):
            # The message's own HTML, as it is: never wrapped, nothing added.
            assert fragment.out == page.out == run("deencapsulate", path).out, path
        elif kind.startswith("native"):
            parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False)
            document = parser.parse(page.out)
            assert page.out.startswith(b"<!DOCTYPE html>") and document.find("body") is not None
            assert not fragment.out.startswith(b"<!DOCTYPE html>")
        elif "PR_HTML" in kind:
            html = root_stream(path, "__substg1.0_10130102")
            if html is not None:
                assert fragment.out == html.decode("utf-8").encode(), path
        elif fragment.out:
            assert fragment.out.startswith(b"<pre>") and fragment.out.rstrip().endswith(b"</pre>")
            assert b"<title>" in page.out


@needs_corpus
def test_attached_messages_beside_the_output(tmp_path):
    path = MAIL / "EmailWithMsgAttachment.msg"
    with olefile.OleFileIO(str(path)) as ole:
        inner = [e for e in ole.listdir() if e[-1].upper() == "__SUBSTG1.0_10090102" and len(e) == 3]
        stream = ole.openstream(inner[0]).read()
    expected = run("deencapsulate", write(tmp_path / "inner.lzfu", stream)).out
    for command in ("deencapsulate", "html5"):
        out = tmp_path / command
        r = run(command, "--embedded", "--out-dir", out, path)
        assert (r.status, r.err) == (0, ""), command
        assert tree(out) == {
            "EmailWithMsgAttachment.html": run(command, path).out,
            "EmailWithMsgAttachment.attached-1.html": expected,
        }
        # Attached messages need files to go to.
        assert run(command, "--embedded", path).status == 1
