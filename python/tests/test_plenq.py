"""The Python module plenq: conversions, errors, argument types and threads."""
import concurrent.futures
import os

import pytest

import plenq

SAMPLE = os.environ.get("PLENQ_SAMPLE", "")


def test_html_of_bytes_and_of_str_agree():
    # The same document as Windows-1252 bytes and as text.
    document = "{\\rtf1\\ansi \\b Caf\u00e9\\b0  \u20ac & <x>\\par}"
    from_bytes = plenq.rtf_to_html(document.encode("cp1252"))
    from_str = plenq.rtf_to_html(document)
    assert from_bytes == from_str == "<b>Caf\u00e9</b> \u20ac &amp; &lt;x&gt;"
    assert plenq.rtf_to_html(bytearray(document.encode("cp1252"))) == from_bytes
    assert plenq.rtf_to_html(memoryview(document.encode("cp1252"))) == from_bytes


@pytest.mark.parametrize(
    "options, expected",
    [
        ("", "a<br>b"),
        ("+CR", "a<br>\r\nb"),
        ("x+CRy", "a<br>\r\nb"),
        ("+cr", "a<br>b"),
    ],
)
def test_options_string(options, expected):
    assert plenq.rtf_to_html(b"a\\par b", options) == expected
    assert plenq.rtf_to_html(b"a\\par b", options=options, threads=4) == expected


@pytest.mark.parametrize(
    "options, number",
    [("+F=40000", 6), ("+F=32768", 6)],
)
def test_conversion_error_carries_its_number(options, number):
    with pytest.raises(plenq.ConversionError) as caught:
        plenq.rtf_to_html(b"{\\rtf1 x}", options)
    assert caught.value.number == number
    assert caught.value.description == "Overflow"
    assert str(caught.value) == "error 6: Overflow"
    assert isinstance(caught.value, ValueError)


def test_document_errors_from_the_converter():
    # A colour component without digits.
    with pytest.raises(plenq.ConversionError) as caught:
        plenq.rtf_to_html(b"{\\colortbl;\\red1\\greenx\\blue0;}\\b x")
    assert (caught.value.number, caught.value.description) == (13, "Type mismatch")


@pytest.mark.parametrize("bad", [None, 12, ["a"], {"a": 1}])
def test_wrong_argument_types_raise_type_error(bad):
    with pytest.raises(TypeError):
        plenq.rtf_to_html(bad)
    with pytest.raises(TypeError):
        plenq.rtf_to_text(bad)


def test_plain_text():
    assert plenq.rtf_to_text(b"{\\rtf1\\ansi  Caf\\'e9\\par second }") == "Caf\u00e9\r\nsecond"
    assert plenq.rtf_to_text("{\\rtf1 \u4e2d\u6587}") == "\u4e2d\u6587"
    assert plenq.rtf_to_text(b"") == ""


@pytest.mark.skipif(not SAMPLE, reason="PLENQ_SAMPLE not set")
def test_sample_document():
    with open(SAMPLE, "rb") as f:
        data = f.read()
    html = plenq.rtf_to_html(data)
    assert "Quarterly note" in html and "Caf&eacute;" in html
    assert "Quarterly note" in plenq.rtf_to_text(data)


@pytest.mark.parametrize(
    "text, codes",
    [
        ("", []),
        ("12", [204, 49, 50, 86, 206]),
        ("1234", [205, 44, 66, 114, 206]),
        ("AB", [204, 65, 66, 202, 206]),
        ("\u00e9", []),
    ],
)
def test_code128(text, codes):
    assert [ord(c.encode("cp1252")) for c in plenq.code128(text)] == codes


def test_code128_overflow():
    with pytest.raises(plenq.ConversionError) as caught:
        plenq.code128("z" * 365)
    assert caught.value.number == 6


def test_version():
    parts = plenq.__version__.split(".")
    assert len(parts) == 3 and all(p.isdigit() for p in parts)


def test_thread_pool_gives_each_document_its_own_result():
    # Documents that differ in every kind of state the converter keeps between words.
    documents = [
        ("{\\rtf1{\\colortbl;\\red%d\\green0\\blue0;}\\cf1\\b doc %d \\i more\\par end}" % (i, i))
        .encode("cp1252")
        for i in range(24)
    ]
    documents += [("\\qc centred %d\\par\\pard\\ul u\\ulnone" % i).encode() for i in range(8)]
    expected = [plenq.rtf_to_html(d, "+CR") for d in documents]
    texts = [plenq.rtf_to_text(d) for d in documents]
    work = documents * 20
    with concurrent.futures.ThreadPoolExecutor(max_workers=8) as pool:
        html = list(pool.map(lambda d: plenq.rtf_to_html(d, "+CR"), work))
        text = list(pool.map(plenq.rtf_to_text, work))
        errors = list(pool.map(_error_number, range(64)))
    assert html == expected * 20
    assert text == texts * 20
    assert errors == [6] * 64


def _error_number(_):
    try:
        plenq.rtf_to_html(b"x", "+F=99999")
    except plenq.ConversionError as e:
        return e.number
    return 0
