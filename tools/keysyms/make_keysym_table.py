#!/usr/bin/env python3
"""Writes the table of legacy X keysyms and the characters they type.

X names most characters by keysyms of the form 0x01000000 + code point, but the older keysym
sets (Latin 2 to 9, Cyrillic, Greek, Hebrew, Arabic, Thai, Katakana, technical and publishing
symbols...) have keysyms of their own. libX11's keysymdef.h notes the code point of each; this
script turns those notes into a sorted table for Platform/CX11KeysymTable.cpp:

    python3 tools/keysyms/make_keysym_table.py /usr/include/X11/keysymdef.h > table.inc
"""
import re
import sys

DEFINE = re.compile(r"^#define XK_\w+\s+0x([0-9a-fA-F]+)\s*/\*[ (]*U\+([0-9A-Fa-f]+)")


def legacy(keysym):
    # Latin-1 keysyms are their own code points, Unicode keysyms carry theirs, and the
    # function keys (0xfe00 and up) type nothing or are handled apart.
    return 0x100 <= keysym < 0xfe00


def main(path):
    table = {}
    with open(path, encoding="latin-1") as header:
        for line in header:
            match = DEFINE.match(line)
            if not match:
                continue
            keysym, code = int(match.group(1), 16), int(match.group(2), 16)
            if legacy(keysym) and keysym not in table:
                table[keysym] = code
    for keysym in sorted(table):
        print("\t{0x%04X, 0x%04X}," % (keysym, table[keysym]))


if __name__ == "__main__":
    main(sys.argv[1] if len(sys.argv) > 1 else "/usr/include/X11/keysymdef.h")
