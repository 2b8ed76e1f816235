"""The C interface through ctypes, as a program in another language would use it."""
import ctypes
import os

import pytest

LIBRARY = os.environ.get("PLENQ_LIBRARY", "")
SAMPLE = os.environ.get("PLENQ_SAMPLE", "")

pytestmark = pytest.mark.skipif(not LIBRARY, reason="PLENQ_LIBRARY (shared libplenq) not set")

WINDOWS_1252, UTF8 = 0, 1


class Error(ctypes.Structure):
    _fields_ = [("number", ctypes.c_int), ("message", ctypes.c_char_p)]


@pytest.fixture(scope="module")
def lib():
    lib = ctypes.CDLL(LIBRARY)
    # Every function ends with: result buffer, its size, error.
    out = [ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t),
           ctypes.POINTER(Error)]
    lib.plenq_rtf_to_html.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int,
                                      ctypes.c_char_p] + out
    lib.plenq_rtf_to_text.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int] + out
    lib.plenq_code128.argtypes = [ctypes.c_char_p, ctypes.c_size_t] + out
    for f in (lib.plenq_rtf_to_html, lib.plenq_rtf_to_text, lib.plenq_code128):
        f.restype = ctypes.c_int
    lib.plenq_free.argtypes = [ctypes.c_void_p]
    lib.plenq_free.restype = None
    lib.plenq_version.restype = ctypes.c_char_p
    return lib


def call(lib, function, *args):
    """Runs one conversion; returns (status, error, result text or None)."""
    result = ctypes.c_void_p()
    size = ctypes.c_size_t(12345)
    error = Error()
    status = function(*args, ctypes.byref(result), ctypes.byref(size), ctypes.byref(error))
    text = None
    if result.value is not None:
        text = ctypes.string_at(result.value, size.value).decode("utf-8")
        lib.plenq_free(result)
    return status, error, text


def html(lib, data, encoding=WINDOWS_1252, options=None):
    return call(lib, lib.plenq_rtf_to_html, data, len(data), encoding, options)


def test_html_in_both_encodings(lib):
    document = "{\\rtf1 \\b Caf\u00e9\\b0  \u20ac}"
    for data, encoding in ((document.encode("cp1252"), WINDOWS_1252),
                           (document.encode("utf-8"), UTF8)):
        status, error, text = html(lib, data, encoding)
        assert (status, error.number, error.message, text) == (0, 0, b"", "<b>Caf\u00e9</b> \u20ac")


def test_html_options_and_errors(lib):
    assert html(lib, b"a\\par b", options=b"+CR")[2] == "a<br>\r\nb"
    status, error, text = html(lib, b"x", options=b"+F=40000")
    assert (status, error.number, error.message, text) == (6, 6, b"Overflow", None)


@pytest.mark.skipif(not SAMPLE, reason="PLENQ_SAMPLE not set")
def test_sample(lib):
    with open(SAMPLE, "rb") as f:
        data = f.read()
    status, _, text = html(lib, data)
    assert status == 0 and "Quarterly note" in text
    status, _, text = call(lib, lib.plenq_rtf_to_text, data, len(data), WINDOWS_1252)
    assert status == 0 and "Quarterly note" in text


def test_text_and_code128(lib):
    assert call(lib, lib.plenq_rtf_to_text, b"{\\rtf1  a\\par b }", 17, WINDOWS_1252)[2] == "a\r\nb"
    status, _, font = call(lib, lib.plenq_code128, b"12", 2)
    assert status == 0 and [ord(c.encode("cp1252")) for c in font] == [204, 49, 50, 86, 206]


@pytest.mark.parametrize(
    "args",
    [
        (None, 5, WINDOWS_1252, None),  # no document but a size
        (b"x", 1, 7, None),  # unknown encoding
    ],
)
def test_invalid_arguments(lib, args):
    status, error, text = call(lib, lib.plenq_rtf_to_html, *args)
    assert (status, error.number, text) == (5, 5, None)
    assert error.message == b"Invalid procedure call or argument"


def test_empty_document_and_null_error(lib):
    assert html(lib, b"")[0:3:2] == (0, "")
    result = ctypes.c_void_p()
    assert lib.plenq_rtf_to_html(None, 0, WINDOWS_1252, None, ctypes.byref(result), None,
                                 None) == 0
    assert ctypes.string_at(result.value) == b""
    lib.plenq_free(result)
    lib.plenq_free(None)


def test_version(lib):
    version = lib.plenq_version().decode()
    assert len(version.split(".")) == 3
    try:
        import plenq
    except ImportError:
        return
    assert version == plenq.__version__
