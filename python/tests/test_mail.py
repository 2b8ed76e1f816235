"""The mail functions of plenq: compressed RTF, de-encapsulation and Outlook messages, on
small documents and on the mail corpus (PLENQ_MAIL_CORPUS), with the errors they raise."""
import glob
import os
import pathlib
import unittest

import plenq

CORPUS = os.environ.get("PLENQ_MAIL_CORPUS", "")
HTML_RTF = b"{\\rtf1\\ansi\\ansicpg1252\\fromhtml1 {\\*\\htmltag64 <p>}caf\\'e9\\htmlrtf x\\htmlrtf0 }"


class CompressedRtf(unittest.TestCase):
    def test_round_trip_and_faults(self):
        stream = plenq.compress_rtf(HTML_RTF)
        self.assertEqual(stream[8:12], b"LZFu")
        for form in (stream, bytearray(stream), memoryview(stream)):
            self.assertEqual(plenq.decompress_rtf(form), HTML_RTF)
        broken = bytearray(stream)
        broken[12] ^= 1
        with self.assertRaises(plenq.ConversionError) as caught:
            plenq.decompress_rtf(bytes(broken))
        self.assertEqual(caught.exception.number, 5)
        self.assertIn("compressed RTF: CRC is", str(caught.exception))
        self.assertIn("CRC is", caught.exception.description)
        self.assertEqual(plenq.decompress_rtf(bytes(broken), lenient=True), HTML_RTF)
        with self.assertRaises(TypeError):
            plenq.decompress_rtf("text")
        with self.assertRaises(TypeError):
            plenq.decompress_rtf(stream, lenient=1)


class Deencapsulation(unittest.TestCase):
    def test_kinds(self):
        cases = [
            (HTML_RTF, ("html", "<p>caf\u00e9")),
            (plenq.compress_rtf(HTML_RTF), ("html", "<p>caf\u00e9")),
            ("{\\rtf1\\fromtext caf\u00e9\\par}", ("text", "caf\u00e9\r\n")),
            (b"{\\rtf1 native}", None),
            (b"", None),
        ]
        for data, expected in cases:
            with self.subTest(data=data):
                self.assertEqual(plenq.deencapsulate(data), expected)


@unittest.skipUnless(CORPUS and os.path.isdir(CORPUS), "no mail corpus")
class Messages(unittest.TestCase):
    def test_every_message_of_the_corpus(self):
        kinds = {"html", "text", "rtf", "pr_html", "pr_body", "none"}
        for path in sorted(glob.glob(os.path.join(CORPUS, "*.msg"))):
            with self.subTest(path=path):
                body = plenq.read_msg(path, embedded=True)
                self.assertIn(body.kind, kinds)
                self.assertEqual(body.html is not None, body.kind in ("html", "pr_html"))
                self.assertEqual(body.rtf is not None, body.kind in ("html", "text", "rtf"))
                if body.kind == "html":
                    self.assertEqual(plenq.deencapsulate(body.rtf), ("html", body.html))
        self.assertEqual(plenq.read_msg(pathlib.Path(path)), plenq.read_msg(open(path, "rb").read()))

    def test_attached_messages(self):
        path = os.path.join(CORPUS, "EmailWithMsgAttachment.msg")
        self.assertEqual(plenq.read_msg(path).embedded, [])
        inner = plenq.read_msg(path, embedded=True).embedded
        self.assertEqual([(m.subject, m.kind) for m in inner], [("Msg Attachment Test", "html")])

    def test_faults(self):
        for data, message in [(b"{\\rtf1 x}", "compound file: no compound-file signature"),
                              (b"\xd0\xcf\x11\xe0\xa1\xb1\x1a\xe1" + bytes(600), "compound file:")]:
            with self.subTest(message=message):
                with self.assertRaises(plenq.ConversionError) as caught:
                    plenq.read_msg(data)
                self.assertEqual(caught.exception.number, 5)
                self.assertIn(message, str(caught.exception))
        with self.assertRaises(TypeError):
            plenq.read_msg(42)


if __name__ == "__main__":
    unittest.main()
