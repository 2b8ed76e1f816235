"""RTF to HTML fragments and to plain text, Code 128 barcode-font text, and mail archives:
compressed RTF, the HTML and text that RTF encapsulates, and Outlook .msg bodies.

A document is ``str`` (Unicode text) or ``bytes``-like (read as Windows-1252, as an RTF file
written by a Windows program, or as UTF-8 with ``encoding="utf-8"``). Conversions release the
interpreter lock, so threads convert in parallel.

Errors: arguments of the wrong type raise ``TypeError``; a ``str`` that cannot be written as
UTF-8 (a lone surrogate) raises ``UnicodeEncodeError``; a conversion that fails raises
``ConversionError`` (a ``ValueError``) with its error ``number`` and ``description``.
"""

# Adding a function: write its compiled part in plenq_module.cpp (module plenq._plenq), then
# here a function with the public signature and docstring that checks its arguments (through
# the helpers below) and calls it, its name in __all__, and its declaration with types in
# __init__.pyi. test_stubs.py fails until the three agree. A submodule (plenq/NAME.py) is
# shipped as it is; annotate it inline.

import errno as _errno
import os as _os
from concurrent import futures as _futures
from dataclasses import dataclass as _dataclass
from dataclasses import field as _field

from . import _plenq
from ._plenq import ConversionError

__version__: str = _plenq.__version__

__all__ = [
    "ConversionError",
    "MessageBody",
    "code128",
    "compress_rtf",
    "decompress_rtf",
    "deencapsulate",
    "read_msg",
    "convert_file",
    "convert_tree",
    "rtf_to_html",
    "rtf_to_html5",
    "rtf_to_text",
    "sweep_temporary_files",
]

_ENCODINGS = {"cp1252": False, "windows-1252": False, "utf-8": True, "utf8": True}


def _type_name(value):
    return type(value).__name__


def _check_str(name, value):
    """Raises TypeError unless value is str, UnicodeEncodeError if it is not valid UTF-8."""
    if not isinstance(value, str):
        raise TypeError(f"{name} must be str, not {_type_name(value)}")
    # Lone surrogates: the same error wherever a str goes into the library.
    value.encode("utf-8")


def _check_int(name, value):
    if not isinstance(value, int) or isinstance(value, bool):
        raise TypeError(f"{name} must be int, not {_type_name(value)}")
    if value < 0:
        raise ValueError(f"{name} must be 0 or more, not {value}")


def _document(data, encoding):
    """The document and whether its bytes are UTF-8, after checking both arguments."""
    if not isinstance(encoding, str):
        raise TypeError(f"encoding must be str, not {_type_name(encoding)}")
    utf8 = _ENCODINGS.get(encoding.lower().replace("_", "-"))
    if utf8 is None:
        raise ValueError(f"encoding must be 'cp1252' or 'utf-8', not {encoding!r}")
    if isinstance(data, str):
        data.encode("utf-8")
        return data, True
    if isinstance(data, (bytes, bytearray, memoryview)):
        return data, utf8
    raise TypeError(f"the document must be str or bytes, not {_type_name(data)}")


def rtf_to_html(data, options="", *, threads=1, encoding="cp1252"):
    """The HTML fragment of the RTF document `data` (str, or bytes read in `encoding`).

    `options` is the options string, markers anywhere in it, case-sensitive:
    "+CR" a line break (CR LF) after each <br> and </li>; "+F=N" font size N (up to 32767)
    is the default, left out of font tags; "-FF" no font faces; "-ESC" document text not
    escaped. Other characters are ignored.
    `threads`: at most this many threads for one large document (0: one per core).
    `encoding`: "cp1252" (the default) or "utf-8", for bytes only.

    Raises ConversionError, e.g. error 6 (Overflow) for "+F=40000".
    """
    document, utf8 = _document(data, encoding)
    _check_str("options", options)
    _check_int("threads", threads)
    return _plenq.rtf_to_html(document, options, threads, utf8)


_IMAGES = {"none": False, "inline": True}


def rtf_to_html5(data, *, standalone=False, images="inline", encoding="cp1252"):
    """Well-formed HTML5 of the RTF document `data` (str, or bytes read in `encoding`).

    Headings, paragraphs, nested lists, tables (merged and nested cells), links (http, https,
    mailto, ftp and anchors only), pictures and footnotes as HTML elements, the rest of the
    formatting as inline CSS; hidden text, headers, footers and annotations are left out.
    `standalone`: a complete page (<!DOCTYPE html>, <title>, a <style> block of classes)
    instead of a fragment.
    `images`: "inline" (PNG and JPEG pictures as data: URIs, the default) or "none".
    `encoding`: "cp1252" (the default) or "utf-8", for bytes only.

    Raises ConversionError (6, Overflow) for groups nested deeper than 4096.
    """
    document, utf8 = _document(data, encoding)
    if not isinstance(standalone, bool):
        raise TypeError(f"standalone must be bool, not {_type_name(standalone)}")
    if not isinstance(images, str):
        raise TypeError(f"images must be str, not {_type_name(images)}")
    inline = _IMAGES.get(images.lower())
    if inline is None:
        raise ValueError(f"images must be 'none' or 'inline', not {images!r}")
    return _plenq.rtf_to_html5(document, standalone, inline, utf8)


def rtf_to_text(data, *, encoding="cp1252"):
    """The plain text of the RTF document `data` (str, or bytes read in `encoding`).

    Paragraphs are joined by "\\r\\n"; spaces at both ends are removed.
    `encoding`: "cp1252" (the default) or "utf-8", for bytes only.
    """
    document, utf8 = _document(data, encoding)
    return _plenq.rtf_to_text(document, utf8)


def code128(text):
    """The Code 128 barcode-font text of `text` (str).

    The result is empty when `text` is empty or holds a character the encoder does not
    accept (it accepts codes 32 to 126 of Windows-1252 and code 198). Raises
    ConversionError (6, Overflow) past the 16-bit limits of the checksum.
    """
    _check_str("text", text)
    return _plenq.code128(text)


def _bytes_like(name, value):
    """bytes, bytearray or memoryview, else TypeError."""
    if not isinstance(value, (bytes, bytearray, memoryview)):
        raise TypeError(f"{name} must be bytes, not {_type_name(value)}")
    return value


def _check_bool(name, value):
    if not isinstance(value, bool):
        raise TypeError(f"{name} must be bool, not {_type_name(value)}")


def decompress_rtf(data, *, lenient=False):
    """The RTF (bytes) of a compressed RTF stream `data` (bytes: PR_RTF_COMPRESSED, LZFu or MELA).

    The header's COMPSIZE, RAWSIZE, mark and CRC are checked: a mismatch raises
    ConversionError 5 naming the field ("compressed RTF: CRC is 0x00000000, the data gives
    0x1C2B3F7E"). With `lenient`, the data is taken as far as it goes. A corrupt stream
    raises ConversionError 5 either way.
    """
    _bytes_like("data", data)
    _check_bool("lenient", lenient)
    return _plenq.decompress_rtf(data, lenient)


def compress_rtf(data):
    """`data` (RTF as bytes) as an LZFu stream with a valid header (bytes)."""
    _bytes_like("data", data)
    return _plenq.compress_rtf(data)


def deencapsulate(data, *, lenient=False):
    """What the RTF document `data` encapsulates: ("html", str) for \\fromhtml1, ("text", str)
    for \\fromtext, or None where it encapsulates nothing.

    `data` is the RTF as bytes (its code pages are the document's), or a compressed RTF
    stream (decompressed first; `lenient` as for decompress_rtf). The HTML is the message's
    own markup, as its sender wrote it: it is not sanitised.
    """
    if isinstance(data, str):
        data = data.encode("cp1252")
    _bytes_like("data", data)
    _check_bool("lenient", lenient)
    return _plenq.deencapsulate(data, lenient)


@_dataclass(frozen=True)
class MessageBody:
    """The body of an Outlook message, as read_msg gives it.

    `kind`: where the body came from: "html" (compressed RTF encapsulating HTML), "text"
    (compressed RTF encapsulating text), "rtf" (native compressed RTF), "pr_html" (PR_HTML),
    "pr_body" (PR_BODY alone) or "none". `html`: the encapsulated HTML or PR_HTML, else None.
    `text`: PR_BODY where the message has it, else the encapsulated text, else the plain
    text of the RTF or HTML. `rtf`: the decompressed RTF (bytes), else None. `embedded`: the
    attached messages (with embedded=True).
    """

    subject: str
    kind: str
    html: "str | None"
    text: str
    rtf: "bytes | None"
    embedded: "list[MessageBody]" = _field(default_factory=list)


def _message_body(fields):
    return MessageBody(
        subject=fields["subject"],
        kind=fields["kind"],
        html=fields["html"],
        text=fields["text"],
        rtf=fields["rtf"],
        embedded=[_message_body(inner) for inner in fields["embedded"]],
    )


def read_msg(path_or_bytes, *, embedded=False, lenient=False):
    """The MessageBody of an Outlook message file, named by a path or given as bytes.

    The body comes from PR_RTF_COMPRESSED (its encapsulated HTML or text, or the RTF),
    else PR_HTML, else PR_BODY. With `embedded`, the attached messages are read too.
    A corrupt compound file or compressed RTF raises ConversionError 5 naming the fault;
    `lenient` takes compressed RTF despite faults of its header.
    """
    _check_bool("embedded", embedded)
    _check_bool("lenient", lenient)
    if isinstance(path_or_bytes, (str, _os.PathLike)):
        with open(path_or_bytes, "rb") as f:
            data = f.read()
    elif isinstance(path_or_bytes, (bytes, bytearray, memoryview)):
        data = path_or_bytes
    else:
        raise TypeError(f"path_or_bytes must be a path or bytes, not {_type_name(path_or_bytes)}")
    return _message_body(_plenq.read_msg(data, embedded, lenient))
# Files: what the tool plenq-zorvik does with one input, and with a folder tree.

_TARGETS = ("html", "text", "html5")
# How long a temporary file of another host, or of a process that may still run, is left.
_LEASE_SECONDS = 3600.0


def _path(name, value):
    """A path argument as bytes, the form the compiled module takes."""
    try:
        return _os.fsencode(value)
    except TypeError:
        raise TypeError(f"{name} must be a path (str, bytes or os.PathLike), not "
                        f"{_type_name(value)}") from None


def _target(to):
    if not isinstance(to, str):
        raise TypeError(f"to must be str, not {_type_name(to)}")
    if to not in _TARGETS:
        raise ValueError(f"to must be one of {', '.join(map(repr, _TARGETS))}, not {to!r}")
    return to


def _utf8(encoding):
    return _document(b"", encoding)[1]


def _put_path(record, key, path):
    """record[key] = the path as a str (os.fsdecode); key_hex as well when it is not UTF-8."""
    if path is None:
        record[key] = None
        return
    record[key] = _os.fsdecode(path)
    try:
        path.decode("utf-8")
    except UnicodeDecodeError:
        record[key + "_hex"] = path.hex()


def _record(source, target, result):
    """The record of one input, with the fields of the tool's report in its order."""
    status, number, description, warnings, bytes_in, bytes_out, seconds = result
    record = {}
    _put_path(record, "input", source)
    _put_path(record, "output", target)
    record["status"] = status
    record["error"] = (None if description is None
                       else {"number": number, "description": description})
    record["warnings"] = warnings
    record["bytes_in"] = bytes_in
    record["bytes_out"] = bytes_out
    record["seconds"] = seconds
    return record


def _run_job(job, to, options, existing, utf8):
    source, target, problem, _ = job
    return _record(source, target,
                   _plenq.run_job(source, target or b"", problem or "", to, options, existing,
                                  utf8))


def convert_file(src, dst, to="html", *, options="", overwrite=False, encoding="cp1252"):
    """Converts the RTF file `src` and writes the result to `dst`, as plenq-zorvik does.

    `to`: "html" (an HTML fragment), "html5" (a well-formed HTML5 fragment, pictures inline)
    or "text" (plain text, with the platform's line ends), UTF-8 in each case, exactly the
    bytes the tool's command of that name writes. `options` is the options string of
    rtf_to_html; `encoding` how the file's bytes are read ("cp1252" or "utf-8").
    The result is written to a temporary file in the folder of `dst` (created as needed) and
    renamed to `dst`, so `dst` is never seen half-written. An existing `dst` raises
    FileExistsError unless `overwrite`.

    Returns the record of the tool's --report: a dict with "input", "output", "status"
    ("converted", "failed", "unreadable", "not-written"), "error" (None or a dict with
    "number", None for errors that are not conversion errors, and "description"), "warnings",
    "bytes_in", "bytes_out" and "seconds"; "input_hex" and "output_hex" hold the bytes of a
    name that is not UTF-8. A document that fails is a record, not an exception.
    """
    source, target = _path("src", src), _path("dst", dst)
    _target(to)
    _check_str("options", options)
    if not isinstance(overwrite, bool):
        raise TypeError(f"overwrite must be bool, not {_type_name(overwrite)}")
    utf8 = _utf8(encoding)
    record = _run_job((source, target, None, 0), to, options,
                      "replace" if overwrite else "keep", utf8)
    if record["status"] == "not-written" and record["error"]["description"] == "exists already":
        raise FileExistsError(_errno.EEXIST, "exists already (overwrite=True replaces it)",
                              _os.fsdecode(target))
    return record


def _plan_tree(src_root, dst_root, to):
    """The jobs of the tool's batch over a folder tree, in its order: (input, output or None,
    problem or None, size), paths as bytes."""
    source, target = _path("src_root", src_root), _path("dst_root", dst_root)
    _target(to)
    if not _os.path.isdir(source):
        if _os.path.exists(source):
            raise NotADirectoryError(_errno.ENOTDIR, "not a folder", _os.fsdecode(source))
        raise FileNotFoundError(_errno.ENOENT, "no such folder", _os.fsdecode(source))
    return _plenq.plan_tree(source, target, to)


def convert_tree(src_root, dst_root, to="html", *, jobs=None, skip_existing=True, options="",
                 encoding="cp1252"):
    """Converts the RTF files below `src_root` into the same places below `dst_root`, as
    ``plenq-zorvik html|text -r --out-dir DST_ROOT SRC_ROOT`` does, on `jobs` threads (None:
    one per processor).

    The files are those the tool takes (names ending in .rtf in any case, links to folders not
    followed), in the tool's order. With `skip_existing` an existing output is left alone and
    recorded as "skipped" (the tool's --skip-existing); otherwise it is replaced (--force).
    `to`, `options` and `encoding` as for convert_file.

    Returns one record for each input, in order, as convert_file does: what --report writes.
    """
    plan = _plan_tree(src_root, dst_root, to)
    _check_str("options", options)
    utf8 = _utf8(encoding)
    if jobs is not None:
        _check_int("jobs", jobs)
    existing = "skip" if skip_existing else "replace"
    with _futures.ThreadPoolExecutor(jobs or _os.cpu_count() or 1) as pool:
        return list(pool.map(lambda job: _run_job(job, to, options, existing, utf8), plan))


def sweep_temporary_files(root, *, lease=_LEASE_SECONDS):
    """Removes below `root` the temporary files of writes that will never finish, and returns
    their number.

    Temporary files are named .plenq-zorvik-HOST-PID-N.tmp. Those of this host whose process
    has ended go at once; those of any host go once they were not written to for `lease`
    seconds (an hour by default), so a live run on another machine keeps its files.
    """
    folder = _path("root", root)
    if isinstance(lease, bool) or not isinstance(lease, (int, float)):
        raise TypeError(f"lease must be a number of seconds, not {_type_name(lease)}")
    return _plenq.sweep_temporary_files(folder, float(lease))
