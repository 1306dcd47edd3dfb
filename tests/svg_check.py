#!/usr/bin/env python3
"""Parses each SVG file given with a strict XML parser, and fails unless it is one <svg> element
in the SVG namespace without an XML declaration or a DOCTYPE (so that it stands alone and goes
into an HTML page as it is).

Usage: svg_check.py FILE.svg...
"""

import sys
import xml.etree.ElementTree as ElementTree


def main():
    failures = 0
    for name in sys.argv[1:]:
        with open(name, "rb") as file:
            data = file.read()
        try:
            root = ElementTree.fromstring(data)
        except ElementTree.ParseError as error:
            print(f"svg_check: {name}: not well-formed XML: {error}", file=sys.stderr)
            failures += 1
            continue
        if root.tag != "{http://www.w3.org/2000/svg}svg" or not data.startswith(b"<svg "):
            print(f"svg_check: {name}: does not begin with the <svg> element", file=sys.stderr)
            failures += 1
            continue
        print(f"svg_check: {name}: {len(data)} bytes, {sum(1 for _ in root.iter())} elements")
    return 1 if failures or len(sys.argv) < 2 else 0


if __name__ == "__main__":
    sys.exit(main())
