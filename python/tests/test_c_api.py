"""The C interface through ctypes, as a program in another language would use it."""
import ctypes
import os
import unittest

LIBRARY = os.environ.get("PLENQ_LIBRARY", "")
SAMPLE = os.environ.get("PLENQ_SAMPLE", "")

WINDOWS_1252, UTF8 = 0, 1


class Error(ctypes.Structure):
    _fields_ = [("number", ctypes.c_int), ("message", ctypes.c_char_p)]


def load(path):
    lib = ctypes.CDLL(path)
    # Every function ends with: result buffer, its size, error.
    out = [ctypes.POINTER(ctypes.c_void_p), ctypes.POINTER(ctypes.c_size_t),
           ctypes.POINTER(Error)]
    lib.plenq_rtf_to_html.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int,
                                      ctypes.c_char_p] + out
    lib.plenq_rtf_to_html5.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int,
                                       ctypes.c_int] + out
    lib.plenq_rtf_to_text.argtypes = [ctypes.c_char_p, ctypes.c_size_t, ctypes.c_int] + out
    lib.plenq_code128.argtypes = [ctypes.c_char_p, ctypes.c_size_t] + out
    for f in (lib.plenq_rtf_to_html, lib.plenq_rtf_to_html5, lib.plenq_rtf_to_text,
              lib.plenq_code128):
        f.restype = ctypes.c_int
    lib.plenq_free.argtypes = [ctypes.c_void_p]
    lib.plenq_free.restype = None
    lib.plenq_version.restype = ctypes.c_char_p
    return lib


@unittest.skipUnless(LIBRARY, "PLENQ_LIBRARY (shared libplenq) not set")
class CInterface(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.lib = load(LIBRARY)

    def call(self, function, *args):
        """Runs one conversion; returns (status, error, result text or None)."""
        result = ctypes.c_void_p()
        size = ctypes.c_size_t(12345)
        error = Error()
        status = function(*args, ctypes.byref(result), ctypes.byref(size), ctypes.byref(error))
        text = None
        if result.value is not None:
            text = ctypes.string_at(result.value, size.value).decode("utf-8")
            self.lib.plenq_free(result)
        return status, error, text

    def html(self, data, encoding=WINDOWS_1252, options=None):
        return self.call(self.lib.plenq_rtf_to_html, data, len(data), encoding, options)

    def test_html_in_both_encodings(self):
        document = "{\\rtf1 \\b Caf\u00e9\\b0  \u20ac}"
        for data, encoding in ((document.encode("cp1252"), WINDOWS_1252),
                               (document.encode("utf-8"), UTF8)):
            status, error, text = self.html(data, encoding)
            self.assertEqual((status, error.number, error.message, text),
                             (0, 0, b"", "<b>Caf\u00e9</b> \u20ac"))

    def test_html_options_and_errors(self):
        self.assertEqual(self.html(b"a\\par b", options=b"+CR")[2], "a<br>\r\nb")
        status, error, text = self.html(b"x", options=b"+F=40000")
        self.assertEqual((status, error.number, error.message, text), (6, 6, b"Overflow", None))

    def test_html5_flags_and_errors(self):
        document = "{\\rtf1 Caf\u00e9{\\pict\\pngblip 89504e470d0a1a0a}}"
        cases = [
            (document.encode("cp1252"), WINDOWS_1252, 0,
             (0, 0, '<p>Caf\u00e9<img src="data:image/png;base64,iVBORw0KGgo=" alt=""></p>\n')),
            (document.encode("utf-8"), UTF8, 2, (0, 0, "<p>Caf\u00e9</p>\n")),
            (b"x", WINDOWS_1252, 4, (5, 5, None)),
            (b"x", 7, 0, (5, 5, None)),
            (b"{" * 5000, WINDOWS_1252, 0, (6, 6, None)),
        ]
        for data, encoding, flags, expected in cases:
            with self.subTest(flags=flags, encoding=encoding):
                status, error, text = self.call(self.lib.plenq_rtf_to_html5, data, len(data),
                                                encoding, flags)
                self.assertEqual((status, error.number, text), expected)
        status, error, text = self.call(self.lib.plenq_rtf_to_html5, b"x", 1, WINDOWS_1252, 1)
        self.assertTrue(text.startswith("<!DOCTYPE html>"), text)

    @unittest.skipUnless(SAMPLE, "PLENQ_SAMPLE not set")
    def test_sample(self):
        with open(SAMPLE, "rb") as f:
            data = f.read()
        status, _, text = self.html(data)
        self.assertTrue(status == 0 and "Quarterly note" in text)
        status, _, text = self.call(self.lib.plenq_rtf_to_text, data, len(data), WINDOWS_1252)
        self.assertTrue(status == 0 and "Quarterly note" in text)

    def test_text_and_code128(self):
        self.assertEqual(
            self.call(self.lib.plenq_rtf_to_text, b"{\\rtf1  a\\par b }", 17, WINDOWS_1252)[2],
            "a\r\nb")
        status, _, font = self.call(self.lib.plenq_code128, b"12", 2)
        self.assertEqual(status, 0)
        self.assertEqual([ord(c.encode("cp1252")) for c in font], [204, 49, 50, 86, 206])

    def test_invalid_arguments(self):
        cases = [
            (None, 5, WINDOWS_1252, None),  # no document but a size
            (b"x", 1, 7, None),  # unknown encoding
        ]
        for args in cases:
            with self.subTest(args=args):
                status, error, text = self.call(self.lib.plenq_rtf_to_html, *args)
                self.assertEqual((status, error.number, text), (5, 5, None))
                self.assertEqual(error.message, b"Invalid procedure call or argument")

    def test_empty_document_and_null_error(self):
        self.assertEqual(self.html(b"")[0:3:2], (0, ""))
        result = ctypes.c_void_p()
        self.assertEqual(self.lib.plenq_rtf_to_html(None, 0, WINDOWS_1252, None,
                                                    ctypes.byref(result), None, None), 0)
        self.assertEqual(ctypes.string_at(result.value), b"")
        self.lib.plenq_free(result)
        self.lib.plenq_free(None)

    def test_version(self):
        version = self.lib.plenq_version().decode()
        self.assertEqual(len(version.split(".")), 3)
        try:
            import plenq
        except ImportError:
            return
        self.assertEqual(version, plenq.__version__)


if __name__ == "__main__":
    unittest.main()
