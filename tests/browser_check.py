#!/usr/bin/env python3
"""Loads an HTML page in headless Chromium as a reader's browser would, and checks what it shows.

It takes the page's document after loading (--dump-dom) and a screenshot (--screenshot), and
fails unless the screenshot is not blank, the document holds exactly the given number of <table>
elements and of elements with a data-train attribute (one per train record of the picture),
and, when colours are given, each colour stands in enough pixels of the screenshot (so that the
picture's lines were drawn, not only its text).

Usage: browser_check.py PAGE --tables N --trains N [--colour RRGGBB ...] [--screenshot PNG]
                        [--window-size W,H]
Needs Debian's chromium and python3 (scripts/deps.sh); nothing is fetched from a network.
"""

import argparse
import collections
import html.parser
import os
import pathlib
import shutil
import struct
import subprocess
import sys
import tempfile
import zlib


def chromium_command(user_data_dir, window_size):
    command = [
        shutil.which("chromium") or "chromium",
        "--headless",
        "--disable-gpu",
        "--disable-quic",
        "--no-first-run",
        "--disable-background-networking",
        "--disable-component-update",
        "--disable-sync",
        "--hide-scrollbars",
        "--user-data-dir=" + user_data_dir,
        "--window-size=" + window_size,
    ]
    # Chromium's sandbox cannot start as root; an ordinary user keeps it.
    if os.geteuid() == 0:
        command.append("--no-sandbox")
    return command


def run_chromium(arguments, what):
    result = subprocess.run(arguments, capture_output=True, timeout=180)
    if result.returncode != 0:
        sys.stderr.write(result.stderr.decode("utf-8", "replace"))
        raise SystemExit(f"browser_check: chromium failed to {what} (exit {result.returncode})")
    return result.stdout


class DocumentCounter(html.parser.HTMLParser):
    """Counts the tables and the elements that carry data-train in a serialised document."""

    def __init__(self):
        super().__init__()
        self.tables = 0
        self.trains = 0

    def handle_starttag(self, tag, attrs):
        self.count(tag, attrs)

    def handle_startendtag(self, tag, attrs):
        self.count(tag, attrs)

    def count(self, tag, attrs):
        if tag == "table":
            self.tables += 1
        if any(name == "data-train" for name, _ in attrs):
            self.trains += 1


def png_pixels(path):
    """The RGB pixels of an 8-bit RGB or RGBA PNG (Chromium's screenshots), row by row."""
    data = pathlib.Path(path).read_bytes()
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise SystemExit(f"browser_check: {path} is not a PNG file")
    offset = 8
    chunks = []
    width = height = channels = 0
    while offset < len(data):
        length, kind = struct.unpack(">I4s", data[offset : offset + 8])
        body = data[offset + 8 : offset + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour_type = struct.unpack(">IIBB", body[:10])
            if depth != 8 or colour_type not in (2, 6):
                raise SystemExit(f"browser_check: {path}: unexpected PNG format")
            channels = 3 if colour_type == 2 else 4
        elif kind == b"IDAT":
            chunks.append(body)
        offset += 12 + length
    raw = zlib.decompress(b"".join(chunks))
    stride = width * channels
    rows = []
    previous = bytearray(stride)
    for y in range(height):
        start = y * (stride + 1)
        kind = raw[start]
        row = bytearray(raw[start + 1 : start + 1 + stride])
        for i in range(stride):
            left = row[i - channels] if i >= channels else 0
            up = previous[i]
            upper_left = previous[i - channels] if i >= channels else 0
            if kind == 1:
                row[i] = (row[i] + left) & 0xFF
            elif kind == 2:
                row[i] = (row[i] + up) & 0xFF
            elif kind == 3:
                row[i] = (row[i] + (left + up) // 2) & 0xFF
            elif kind == 4:
                estimate = left + up - upper_left
                distances = (abs(estimate - left), abs(estimate - up), abs(estimate - upper_left))
                nearest = (left, up, upper_left)[distances.index(min(distances))]
                row[i] = (row[i] + nearest) & 0xFF
        rows.append(
            [tuple(row[x * channels : x * channels + 3]) for x in range(width)]
        )
        previous = row
    return rows


def near(pixel, colour, tolerance=48):
    return sum(abs(a - b) for a, b in zip(pixel, colour)) <= tolerance


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("page")
    parser.add_argument("--tables", type=int, required=True)
    parser.add_argument("--trains", type=int, required=True)
    parser.add_argument("--colour", action="append", default=[],
                        help="RRGGBB that must stand in at least 20 pixels")
    parser.add_argument("--screenshot", help="where to keep the screenshot (PNG)")
    parser.add_argument("--window-size", default="1400,1000")
    arguments = parser.parse_args()

    page = pathlib.Path(arguments.page).resolve()
    if not page.is_file():
        raise SystemExit(f"browser_check: no page {page}")
    failures = []
    with tempfile.TemporaryDirectory(prefix="browser-check-") as folder:
        # A new, empty profile for each load, so that nothing of another run is reused.
        dom = run_chromium(
            chromium_command(os.path.join(folder, "dom-profile"), arguments.window_size)
            + ["--dump-dom", page.as_uri()],
            "load the page",
        ).decode("utf-8")
        shot = arguments.screenshot or os.path.join(folder, "page.png")
        os.makedirs(os.path.dirname(os.path.abspath(shot)), exist_ok=True)
        run_chromium(
            chromium_command(os.path.join(folder, "shot-profile"), arguments.window_size)
            + ["--screenshot=" + os.path.abspath(shot), page.as_uri()],
            "take the screenshot",
        )
        pixels = [pixel for row in png_pixels(shot) for pixel in row]

    counter = DocumentCounter()
    counter.feed(dom)
    if counter.tables != arguments.tables:
        failures.append(f"{counter.tables} tables in the document, not {arguments.tables}")
    if counter.trains != arguments.trains:
        failures.append(f"{counter.trains} elements with data-train, not {arguments.trains}")

    background = collections.Counter(pixels).most_common(1)[0][0]
    inked = sum(1 for pixel in pixels if not near(pixel, background))
    if inked < len(pixels) // 1000 or inked < 100:
        failures.append(f"the screenshot is blank ({inked} of {len(pixels)} pixels drawn)")
    for colour in arguments.colour:
        wanted = tuple(int(colour[i : i + 2], 16) for i in (0, 2, 4))
        found = sum(1 for pixel in pixels if near(pixel, wanted))
        if found < 20:
            failures.append(f"colour #{colour} stands in {found} pixels of the screenshot")

    for failure in failures:
        print(f"browser_check: {page.name}: {failure}", file=sys.stderr)
    if failures:
        return 1
    print(f"browser_check: {page.name}: {counter.tables} tables, {counter.trains} train records, "
          f"{inked} of {len(pixels)} pixels drawn")
    return 0


if __name__ == "__main__":
    sys.exit(main())
