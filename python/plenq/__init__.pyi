# Types of the public interface of plenq: one declaration for each name in __all__.
import os
from dataclasses import dataclass
from typing import Any, Dict, List, Optional, Tuple, Union

_Document = Union[str, bytes, bytearray, memoryview]
_Path = Union[str, bytes, "os.PathLike[str]", "os.PathLike[bytes]"]
# A record of plenq-zorvik's --report: input, output, status, error, warnings, bytes_in,
# bytes_out, seconds (and input_hex, output_hex for names that are not UTF-8).
_Record = Dict[str, Any]

__version__: str

class ConversionError(ValueError):
    number: int
    description: str

def rtf_to_html(
    data: _Document, options: str = "", *, threads: int = 1, encoding: str = "cp1252"
) -> str: ...
def rtf_to_html5(
    data: _Document, *, standalone: bool = False, images: str = "inline", encoding: str = "cp1252"
) -> str: ...
def rtf_to_text(data: _Document, *, encoding: str = "cp1252") -> str: ...
def code128(text: str) -> str: ...
def decompress_rtf(data: Union[bytes, bytearray, memoryview], *, lenient: bool = False) -> bytes: ...
def compress_rtf(data: Union[bytes, bytearray, memoryview]) -> bytes: ...
def deencapsulate(data: _Document, *, lenient: bool = False) -> Optional[Tuple[str, str]]: ...
@dataclass(frozen=True)
class MessageBody:
    subject: str
    kind: str
    html: Optional[str]
    text: str
    rtf: Optional[bytes]
    embedded: List["MessageBody"] = ...

def read_msg(
    path_or_bytes: Union[str, os.PathLike[str], bytes, bytearray, memoryview],
    *,
    embedded: bool = False,
    lenient: bool = False,
) -> MessageBody: ...
def convert_file(
    src: _Path,
    dst: _Path,
    to: str = "html",
    *,
    options: str = "",
    overwrite: bool = False,
    encoding: str = "cp1252",
) -> _Record: ...
def convert_tree(
    src_root: _Path,
    dst_root: _Path,
    to: str = "html",
    *,
    jobs: Optional[int] = None,
    skip_existing: bool = True,
    options: str = "",
    encoding: str = "cp1252",
) -> List[_Record]: ...
def sweep_temporary_files(root: _Path, *, lease: float = ...) -> int: ...
