"""The package plenq: conversions, the error policy, argument types and threads."""
import concurrent.futures
import os
import unittest

import plenq

SAMPLE = os.environ.get("PLENQ_SAMPLE", "")
DOCUMENT = "{\\rtf1\\ansi \\b Caf\u00e9\\b0  \u20ac & <x>\\par}"
DOCUMENT_HTML = "<b>Caf\u00e9</b> \u20ac &amp; &lt;x&gt;"


class Conversions(unittest.TestCase):
    def test_every_form_of_a_document_gives_the_same_html(self):
        cp1252 = DOCUMENT.encode("cp1252")
        utf8 = DOCUMENT.encode("utf-8")
        forms = [
            (DOCUMENT, {}),
            (cp1252, {}),
            (bytearray(cp1252), {}),
            (memoryview(cp1252), {}),
            (cp1252, {"encoding": "cp1252"}),
            (cp1252, {"encoding": "Windows-1252"}),
            (utf8, {"encoding": "utf-8"}),
            (bytearray(utf8), {"encoding": "UTF8"}),
            (DOCUMENT, {"encoding": "cp1252"}),  # a str is text whatever the encoding
        ]
        for data, keywords in forms:
            with self.subTest(data=type(data).__name__, **keywords):
                self.assertEqual(plenq.rtf_to_html(data, **keywords), DOCUMENT_HTML)
                self.assertEqual(plenq.rtf_to_text(data, **keywords), "Caf\u00e9 \u20ac & <x>")

    def test_utf8_bytes_differ_from_cp1252_bytes(self):
        utf8 = "{\\rtf1 \u00e9}".encode("utf-8")
        self.assertEqual(plenq.rtf_to_text(utf8), "\u00c3\u00a9")
        self.assertEqual(plenq.rtf_to_text(utf8, encoding="utf-8"), "\u00e9")

    def test_options_string(self):
        cases = [("", "a<br>b"), ("+CR", "a<br>\r\nb"), ("x+CRy", "a<br>\r\nb"), ("+cr", "a<br>b")]
        for options, expected in cases:
            with self.subTest(options=options):
                self.assertEqual(plenq.rtf_to_html(b"a\\par b", options), expected)
                self.assertEqual(plenq.rtf_to_html(b"a\\par b", options=options, threads=4),
                                 expected)

    def test_html5(self):
        document = "{\\rtf1{\\info{\\title T}}\\b Caf\u00e9\\b0 {\\pict\\pngblip 89504e470d0a1a0a}\\par}"
        fragment = "<p><strong>Caf\u00e9</strong><img src=\"data:image/png;base64,iVBORw0KGgo=\" alt=\"\"></p>\n"
        for data, keywords in ((document, {}), (document.encode("cp1252"), {}),
                               (document.encode("utf-8"), {"encoding": "utf-8"}),
                               (bytearray(document.encode("cp1252")), {"images": "INLINE"})):
            with self.subTest(data=type(data).__name__, **keywords):
                self.assertEqual(plenq.rtf_to_html5(data, **keywords), fragment)
        self.assertEqual(plenq.rtf_to_html5(document, images="none"),
                         "<p><strong>Caf\u00e9</strong></p>\n")
        page = plenq.rtf_to_html5(document, standalone=True)
        self.assertTrue(page.startswith("<!DOCTYPE html>\n"), page)
        self.assertIn("<title>T</title>", page)
        with self.assertRaises(plenq.ConversionError) as caught:
            plenq.rtf_to_html5("{" * 5000)
        self.assertEqual(caught.exception.number, 6)

    def test_plain_text(self):
        self.assertEqual(plenq.rtf_to_text(b"{\\rtf1\\ansi  Caf\\'e9\\par second }"),
                         "Caf\u00e9\r\nsecond")
        self.assertEqual(plenq.rtf_to_text("{\\rtf1 \u4e2d\u6587}"), "\u4e2d\u6587")
        self.assertEqual(plenq.rtf_to_text(b""), "")

    @unittest.skipUnless(SAMPLE, "PLENQ_SAMPLE not set")
    def test_sample_document(self):
        with open(SAMPLE, "rb") as f:
            data = f.read()
        html = plenq.rtf_to_html(data)
        self.assertIn("Quarterly note", html)
        self.assertIn("Caf&eacute;", html)
        self.assertIn("Quarterly note", plenq.rtf_to_text(data))

    def test_code128(self):
        cases = [
            ("", []),
            ("12", [204, 49, 50, 86, 206]),
            ("1234", [205, 44, 66, 114, 206]),
            ("AB", [204, 65, 66, 202, 206]),
            ("\u00e9", []),  # not accepted by the encoder: empty, as the library gives it
        ]
        for text, codes in cases:
            with self.subTest(text=text):
                self.assertEqual([ord(c.encode("cp1252")) for c in plenq.code128(text)], codes)

    def test_version(self):
        parts = plenq.__version__.split(".")
        self.assertEqual(len(parts), 3)
        self.assertTrue(all(p.isdigit() for p in parts))


class Errors(unittest.TestCase):
    def test_conversion_errors_carry_number_and_description(self):
        cases = [
            (lambda: plenq.rtf_to_html(b"{\\rtf1 x}", "+F=40000"), 6, "Overflow"),
            (lambda: plenq.rtf_to_html(b"{\\rtf1 x}", "+F=32768"), 6, "Overflow"),
            (lambda: plenq.rtf_to_html(b"{\\colortbl;\\red1\\greenx\\blue0;}\\b x"), 13,
             "Type mismatch"),
            (lambda: plenq.code128("z" * 365), 6, "Overflow"),
        ]
        for call, number, description in cases:
            with self.subTest(number=number, description=description):
                with self.assertRaises(plenq.ConversionError) as caught:
                    call()
                self.assertIsInstance(caught.exception, ValueError)
                self.assertEqual((caught.exception.number, caught.exception.description),
                                 (number, description))
                self.assertEqual(str(caught.exception), f"error {number}: {description}")

    def test_wrong_types_raise_type_error_everywhere(self):
        cases = [
            (plenq.rtf_to_html, (None,), {}),
            (plenq.rtf_to_html, (12,), {}),
            (plenq.rtf_to_html, (["a"],), {}),
            (plenq.rtf_to_html, (b"x", b"+CR"), {}),
            (plenq.rtf_to_html, (b"x", None), {}),
            (plenq.rtf_to_html, (b"x",), {"threads": "2"}),
            (plenq.rtf_to_html, (b"x",), {"threads": 2.0}),
            (plenq.rtf_to_html, (b"x",), {"threads": True}),
            (plenq.rtf_to_html, (b"x",), {"encoding": b"utf-8"}),
            (plenq.rtf_to_html5, (None,), {}),
            (plenq.rtf_to_html5, (b"x",), {"standalone": 1}),
            (plenq.rtf_to_html5, (b"x",), {"images": None}),
            (plenq.rtf_to_text, ({"a": 1},), {}),
            (plenq.rtf_to_text, (b"x",), {"encoding": None}),
            (plenq.code128, (b"AB",), {}),
            (plenq.code128, (bytearray(b"AB"),), {}),
            (plenq.code128, (12,), {}),
        ]
        for function, args, keywords in cases:
            with self.subTest(function=function.__name__, args=args, keywords=keywords):
                with self.assertRaises(TypeError):
                    function(*args, **keywords)

    def test_lone_surrogates_raise_unicode_encode_error_everywhere(self):
        cases = [
            lambda: plenq.rtf_to_html("{\\rtf1 \udc80}"),
            lambda: plenq.rtf_to_html(b"x", "+CR\ud800"),
            lambda: plenq.rtf_to_text("\ud800"),
            lambda: plenq.code128("A\udfff"),
        ]
        for i, call in enumerate(cases):
            with self.subTest(case=i):
                self.assertRaises(UnicodeEncodeError, call)

    def test_bad_values_raise_value_error(self):
        cases = [
            lambda: plenq.rtf_to_html(b"x", encoding="latin-1"),
            lambda: plenq.rtf_to_text(b"x", encoding="utf-16"),
            lambda: plenq.rtf_to_html(b"x", threads=-1),
            lambda: plenq.rtf_to_html5(b"x", images="files"),
            lambda: plenq.rtf_to_html5(b"x", encoding="utf-16"),
        ]
        for i, call in enumerate(cases):
            with self.subTest(case=i):
                with self.assertRaises(ValueError) as caught:
                    call()
                self.assertNotIsInstance(caught.exception, plenq.ConversionError)

    def test_help_shows_signature_and_text(self):
        for name in plenq.__all__:
            value = getattr(plenq, name)
            with self.subTest(name=name):
                self.assertEqual(value.__module__, "plenq")
                self.assertTrue((value.__doc__ or "").strip())


def _error_number(_):
    try:
        plenq.rtf_to_html(b"x", "+F=99999")
    except plenq.ConversionError as e:
        return e.number
    return 0


class Threads(unittest.TestCase):
    def test_thread_pool_gives_each_document_its_own_result(self):
        # Documents that differ in every kind of state the converter keeps between words.
        documents = [
            ("{\\rtf1{\\colortbl;\\red%d\\green0\\blue0;}\\cf1\\b doc %d \\i more\\par end}"
             % (i, i)).encode("cp1252")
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
        self.assertEqual(html, expected * 20)
        self.assertEqual(text, texts * 20)
        self.assertEqual(errors, [6] * 64)


if __name__ == "__main__":
    unittest.main()
