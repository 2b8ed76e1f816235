"""The element tree of HTML as it was written and as a browser builds it, for comparing them.

`written` reads the tags literally (every start tag opens an element, every end tag closes the
last open one, nothing is implied or moved); `parsed` builds the tree with html5lib in strict
mode, which raises on any parse error. A page is well-formed for us when both give the same
tree: no element was implied, closed early or moved by the parser."""

import html.parser

import html5lib

VOID = {"br", "img", "hr", "meta", "link", "col", "wbr", "input"}
# Children of these hold no text: white space between their tags is layout only.
NO_TEXT = {"html", "head", "table", "thead", "tbody", "tfoot", "tr", "colgroup"}


class _Literal(html.parser.HTMLParser):
    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.root = ["#root", (), []]
        self.stack = [self.root]
        self.problems = []

    def handle_starttag(self, tag, attrs):
        node = [tag, tuple(sorted((k, v or "") for k, v in attrs)), []]
        self.stack[-1][2].append(node)
        if tag not in VOID:
            self.stack.append(node)

    def handle_startendtag(self, tag, attrs):
        self.handle_starttag(tag, attrs)

    def handle_endtag(self, tag):
        if tag in VOID:
            return
        if len(self.stack) == 1 or self.stack[-1][0] != tag:
            self.problems.append(f"</{tag}> closes <{self.stack[-1][0]}>")
            return
        self.stack.pop()

    def handle_data(self, data):
        children = self.stack[-1][2]
        if children and isinstance(children[-1], str):
            children[-1] += data
        else:
            children.append(data)


def _normal(node, parent_tag=""):
    """Text nodes merged, layout white space dropped; tuples all the way down."""
    if isinstance(node, str):
        return node
    tag, attrs, children = node
    out = []
    for child in children:
        if isinstance(child, str):
            if tag in NO_TEXT and not child.strip():
                continue
            if out and isinstance(out[-1], str):
                out[-1] += child
                continue
        out.append(child if isinstance(child, str) else _normal(child, tag))
    if tag == "body":
        while out and isinstance(out[-1], str) and not out[-1].strip():
            out.pop()
        if out and isinstance(out[-1], str):
            out[-1] = out[-1].rstrip()
    return (tag, attrs, tuple(out))


def written(text, page):
    """The tree of the tags as written. Raises ValueError for a tag closed out of order."""
    parser = _Literal()
    parser.feed(text)
    parser.close()
    if parser.problems or len(parser.stack) != 1:
        open_tags = [n[0] for n in parser.stack[1:]]
        raise ValueError(f"not well-formed: {parser.problems[:3]} open at the end: {open_tags}")
    root = _normal(parser.root)
    if page:
        elements = [c for c in root[2] if not isinstance(c, str)]
        return elements[0]
    return ("#root", (), root[2])


def _from_etree(element):
    tag = element.tag
    attrs = tuple(sorted(element.attrib.items()))
    children = []
    if element.text:
        children.append(element.text)
    for child in element:
        children.append(_from_etree(child))
        if child.tail:
            children.append(child.tail)
    return [tag, attrs, children]


def parsed(text, page):
    """The tree html5lib builds, in strict mode (any parse error raises)."""
    parser = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False)
    if page:
        return _normal(_from_etree(parser.parse(text)))
    fragment = parser.parseFragment(text, container="div")
    root = ["#root", (), []]
    if fragment.text:
        root[2].append(fragment.text)
    for child in fragment:
        root[2].append(_from_etree(child))
        if child.tail:
            root[2].append(child.tail)
    return _normal(root)


def elements(tree, tag):
    """The elements of `tag` anywhere in the tree."""
    found = []
    stack = [tree]
    while stack:
        node = stack.pop()
        if isinstance(node, str):
            continue
        if node[0] == tag:
            found.append(node)
        stack.extend(node[2])
    return found


BLOCKS = {"p", "h1", "h2", "h3", "h4", "h5", "h6", "li", "ul", "ol", "table", "tr", "td", "th",
          "br", "section", "hr", "title", "style", "body", "head"}


def text_of(tree):
    """The text as a browser shows it: blocks and line breaks separate words."""
    parts = []
    stack = [tree]
    while stack:
        node = stack.pop()
        if isinstance(node, str):
            parts.append(node)
        else:
            if node[0] in BLOCKS:
                parts.append("\n")
                stack.append("\n")
            stack.extend(reversed(node[2]))
    return "".join(parts)
