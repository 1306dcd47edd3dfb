#!/usr/bin/python3
"""Parses a report page with html5lib's strict HTML5 parser and checks what a reader relies on.

Fails on any parse error, and unless the page is one self-contained document in Japanese:
<html lang="ja">, declared UTF-8, no script, nothing to fetch (no src, no link, no url() in its
styles), the given number of <table> elements each with header cells, the given number of
elements that carry data-train (one per train record of the picture), and each given text
standing in the document's text as written (so that `A&B<"` was escaped, not taken as markup).

Usage: report_page_check.py PAGE --tables N --trains N [--text TEXT ...]
Needs Debian's python3-html5lib (scripts/deps.sh), for the system's /usr/bin/python3.
"""

import argparse
import sys

import html5lib


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("page")
    parser.add_argument("--tables", type=int, required=True)
    parser.add_argument("--trains", type=int, required=True)
    parser.add_argument("--text", action="append", default=[])
    arguments = parser.parse_args()

    with open(arguments.page, "rb") as file:
        data = file.read()
    html = html5lib.HTMLParser(strict=True, namespaceHTMLElements=False)
    try:
        document = html.parse(data, transport_encoding=None)
    except html5lib.html5parser.ParseError as error:
        print(f"report_page_check: {arguments.page}: HTML5 parse error: {error}", file=sys.stderr)
        return 1

    failures = []
    if html.documentEncoding != "utf-8":
        failures.append(f"encoding {html.documentEncoding}, not utf-8")
    if document.get("lang") != "ja":
        failures.append(f"<html lang> is {document.get('lang')!r}, not 'ja'")
    elements = list(document.iter())
    names = [element.tag.split("}")[-1] if isinstance(element.tag, str) else "" for element in
             elements]
    for forbidden in ("script", "link", "img", "iframe", "object", "embed"):
        if forbidden in names:
            failures.append(f"the page has a <{forbidden}>")
    for element in elements:
        for name, value in element.attrib.items():
            local = name.split("}")[-1]
            if local in ("src", "href") or (local.startswith("on") and len(local) > 2):
                failures.append(f"an element carries {local}={value!r}")
    styles = " ".join(element.text or "" for element, name in zip(elements, names)
                      if name == "style")
    if "url(" in styles or "@import" in styles:
        failures.append("a style fetches something")
    tables = [element for element, name in zip(elements, names) if name == "table"]
    if len(tables) != arguments.tables:
        failures.append(f"{len(tables)} tables, not {arguments.tables}")
    for number, table in enumerate(tables, 1):
        if table.find(".//th") is None:
            failures.append(f"table {number} has no header cell")
    trains = sum(1 for element in elements
                 if any(name.split("}")[-1] == "data-train" for name in element.attrib))
    if trains != arguments.trains:
        failures.append(f"{trains} elements carry data-train, not {arguments.trains}")
    text = "".join(document.itertext())
    for wanted in arguments.text:
        if wanted not in text:
            failures.append(f"the text {wanted!r} is not in the document")

    for failure in failures:
        print(f"report_page_check: {arguments.page}: {failure}", file=sys.stderr)
    if failures:
        return 1
    print(f"report_page_check: {arguments.page}: strict HTML5, {len(tables)} tables, "
          f"{trains} train records, {len(data)} bytes")
    return 0


if __name__ == "__main__":
    sys.exit(main())
