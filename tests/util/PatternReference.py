#!/usr/bin/env python3
"""Checks the expectations of PatternCases.txt against Python's re: each line is decoded from
Windows-1251 (byte 0x98, which has no character there, as U+0098, as the program decodes it), its
message (from byte 26 on) searched with the pattern under re.IGNORECASE, Perl's defaults
otherwise ("." takes no LF, "$" matches before an LF that ends the text). Exit 0 when every
expectation agrees."""

import re
import sys

MESSAGE_COLUMN = 26


def decode(data: bytes) -> str:
    # 0x98 is the one byte Windows-1251 leaves undefined; the program shows it as U+0098.
    return "\x98".join(piece.decode("cp1251") for piece in data.split(b"\x98"))


def unescape_line(text: str) -> bytes:
    """The line's bytes: UTF-8 text as Windows-1251, with \\xHH, \\\\ and \\{N} (repeat)."""
    out = bytearray()
    i = 0
    repeat = 1
    while i < len(text):
        c = text[i]
        if c == "\\" and text.startswith("{", i + 1):
            close = text.index("}", i)
            repeat = int(text[i + 2 : close])
            i = close + 1
            continue
        if c == "\\" and text.startswith("x", i + 1):
            piece = bytes([int(text[i + 2 : i + 4], 16)])
            i += 4
        elif c == "\\" and text.startswith("\\", i + 1):
            piece = b"\\"
            i += 2
        else:
            piece = c.encode("cp1251")
            i += 1
        out += piece * repeat
        repeat = 1
    return bytes(out)


def main(path: str) -> int:
    failures = 0
    cases = 0
    with open(path, encoding="utf-8") as table:
        for number, raw in enumerate(table, 1):
            raw = raw.rstrip("\n")
            if not raw or raw.startswith("#"):
                continue
            expected, pattern, line = raw.split("\t", 2)
            message = decode(unescape_line(line))[MESSAGE_COLUMN:]
            found = re.search(pattern, message, re.IGNORECASE) is not None
            cases += 1
            if found != (expected == "1"):
                failures += 1
                print(f"{path}:{number}: {pattern!r} gives {int(found)}, the table says {expected}")
    print(f"{cases} cases, {failures} disagree with Python's re")
    return 1 if failures or cases == 0 else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1]))
