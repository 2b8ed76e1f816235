#!/usr/bin/python3
"""Counts of tables, rows, cells, list items, pictures and links in html5 pages and in
LibreOffice Writer's HTML export of the same documents, side by side (not part of the tests:
LibreOffice takes about a second per document).

    apt-get install libreoffice-writer-nogui
    scripts/html5-compare.py TOOL CORPUS_DIR [WORK_DIR]

Prints the documents whose counts differ and the share of documents that agree. The notes of
html5 (their list items and links back and forth) are not counted, nor LibreOffice's links
without an href (bookmarks)."""

import pathlib
import subprocess
import sys
import tempfile

import html5lib

KINDS = ("table", "tr", "cell", "li", "img", "link")


def counts(html, ours):
    tree = html5lib.parse(html, namespaceHTMLElements=False)
    found = dict.fromkeys(KINDS, 0)
    notes = tree.find(".//section[@class='notes']")
    skip = set(notes.iter()) if notes is not None else set()
    for element in tree.iter():
        if element in skip:
            continue
        tag = element.tag
        if tag in ("td", "th"):
            found["cell"] += 1
        elif tag in ("table", "tr", "li", "img"):
            found[tag] += 1
        elif tag == "a" and element.get("href"):
            href = element.get("href")
            if ours and href.startswith("#fn"):
                continue  # a note's reference
            if not ours and ("sdfootnote" in href or "sdendnote" in href):
                continue
            found["link"] += 1
    return found


def main(tool, corpus, work):
    corpus = pathlib.Path(corpus)
    work = pathlib.Path(work)
    documents = sorted(p for p in corpus.rglob("*.rtf") if "_nonrtf" not in p.parts)
    inputs = work / "in"
    inputs.mkdir(parents=True, exist_ok=True)
    names = {}
    for n, document in enumerate(documents):
        name = f"{n:04d}"
        (inputs / f"{name}.rtf").write_bytes(document.read_bytes())
        names[name] = document
    office = work / "office"
    office.mkdir(exist_ok=True)
    # In batches, so that a document LibreOffice fails on costs only its batch's time.
    pending = [str(inputs / f"{name}.rtf") for name in names
               if not (office / f"{name}.html").is_file()]
    for start in range(0, len(pending), 20):
        try:
            subprocess.run(["soffice", "--headless",
                            f"-env:UserInstallation=file://{work}/profile", "--convert-to",
                            "html", "--outdir", str(office), *pending[start:start + 20]],
                           capture_output=True, timeout=600)
        except subprocess.TimeoutExpired:
            print(f"LibreOffice timed out on the batch from {pending[start]}")
    agree = 0
    total = 0
    for name, document in names.items():
        theirs_file = office / f"{name}.html"
        if not theirs_file.is_file():
            print(f"{document.relative_to(corpus)}: LibreOffice wrote nothing")
            continue
        total += 1
        ours = counts(subprocess.run([tool, "html5", "--standalone", "--no-warn",
                                      str(inputs / f"{name}.rtf")],
                                     capture_output=True, check=True).stdout.decode("utf-8"),
                      True)
        theirs = counts(theirs_file.read_bytes(), False)
        if ours == theirs:
            agree += 1
        else:
            diff = ", ".join(f"{k} {ours[k]}/{theirs[k]}" for k in KINDS if ours[k] != theirs[k])
            print(f"{document.relative_to(corpus)}: {diff}")
    print(f"{agree} of {total} documents agree ({100 * agree / max(total, 1):.1f}%); "
          "differences as html5/LibreOffice")


if __name__ == "__main__":
    if len(sys.argv) < 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2],
         sys.argv[3] if len(sys.argv) > 3 else tempfile.mkdtemp(prefix="html5-compare-"))
