# Types of the public interface of plenq: one declaration for each name in __all__.
from typing import Union

_Document = Union[str, bytes, bytearray, memoryview]

__version__: str

class ConversionError(ValueError):
    number: int
    description: str

def rtf_to_html(
    data: _Document, options: str = "", *, threads: int = 1, encoding: str = "cp1252"
) -> str: ...
def rtf_to_text(data: _Document, *, encoding: str = "cp1252") -> str: ...
def code128(text: str) -> str: ...
