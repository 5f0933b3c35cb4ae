#!/usr/bin/env python3
"""Prints the size of the program file, its sections, and the bytes each library brings in,
from the link map the build writes beside it.

  program_size.py PROGRAM.exe LINK.map
"""

import collections
import os
import re
import struct
import sys

KiB = 1024


def pe_sections(path):
    with open(path, "rb") as f:
        data = f.read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    count = struct.unpack_from("<H", data, pe + 6)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    table = pe + 24 + optional_size
    sections = []
    for k in range(count):
        name, virtual_size, _, raw_size = struct.unpack_from("<8sIII", data, table + 40 * k)
        sections.append((name.rstrip(b"\0").decode(), virtual_size, raw_size))
    return sections


RUNTIME = {"crt2.o", "crtbegin.o", "crtend.o", "libmingw32", "libmingwex", "libmsvcrt", "libgcc", "libgcc_eh",
           "libwinpthread", "libmoldname", "libucrt", "libucrtbase"}
OURS = {"libkestal_core": "kestal core", "libkestal_win": "kestal Win32 rim", "libkestal_win_local": "kestal Win32 rim",
        "libkestal_win_tray": "kestal Win32 rim", "libkestal_win_update": "kestal Win32 rim"}


def owner(name, section):
    """The library an input file belongs to."""
    archive = re.match(r"(?:.*/)?([^/(]+)\.a\((.*)\)$", name)
    if archive:
        lib = archive.group(1)
        if lib in RUNTIME:
            return "MinGW runtime"
        if lib.startswith("libkestal_win"):
            return "kestal Win32 rim"
        if lib in OURS:
            return OURS[lib]
        if section in (".idata",) or archive.group(2).startswith("d0"):
            return "Windows import stubs"
        return lib
    base = os.path.basename(name)
    if base in RUNTIME:
        return "MinGW runtime"
    if base.endswith(".rc.obj") or base.endswith(".res"):
        return "resources (icon, manifest, version)"
    if "ltrans" in base:
        return "kestal (link-time optimised)"
    return "kestal main.cpp" if base.startswith("main.cpp") else base


def breakdown(map_path):
    totals = collections.Counter()
    by_section = collections.defaultdict(collections.Counter)
    in_memory_map = False
    output_section = None
    pending = None  # an input section whose name filled its line
    with open(map_path, errors="replace") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("Linker script and memory map"):
                in_memory_map = True
                continue
            if not in_memory_map:
                continue
            top = re.match(r"^(\.\S+|/DISCARD/)\s", line + " ")
            if top and not line.startswith(" "):
                output_section = top.group(1)
                pending = None
                continue
            if output_section in (None, "/DISCARD/") or output_section.startswith(".debug"):
                continue
            whole = re.match(r"^ (\S+)\s+0x[0-9a-fA-F]+\s+0x([0-9a-fA-F]+)\s+(\S.*)$", line)
            if whole:
                pending = None
                name, size, source = whole.groups()
            else:
                alone = re.match(r"^ (\S+)$", line)
                if alone:
                    pending = alone.group(1)
                    continue
                rest = re.match(r"^\s+0x[0-9a-fA-F]+\s+0x([0-9a-fA-F]+)\s+(\S.*)$", line)
                if not (rest and pending):
                    continue
                name, (size, source) = pending, rest.groups()
                pending = None
            if name.startswith("*fill*") or name == "*fill*":
                continue
            bytes_ = int(size, 16)
            if bytes_ == 0:
                continue
            lib = owner(source.strip(), output_section)
            totals[lib] += bytes_
            by_section[lib][output_section] += bytes_
    return totals, by_section


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    exe, link_map = sys.argv[1:]
    size = os.path.getsize(exe)
    print(f"size of {os.path.basename(exe)}: {size} bytes ({size / KiB:.0f} KiB; goal 1.5 MB or less)")
    print("  sections: " + ", ".join(f"{name} {raw / KiB:.0f} KiB" for name, _, raw in pe_sections(exe) if raw))
    if not os.path.exists(link_map):
        print(f"  no link map at {link_map}")
        return
    totals, by_section = breakdown(link_map)
    print("  by library (from the link map; code, data, unwind tables and resources):")
    for lib, bytes_ in totals.most_common():
        if bytes_ < KiB:
            continue
        parts = ", ".join(f"{s} {b / KiB:.0f}" for s, b in by_section[lib].most_common(3) if b >= KiB)
        print(f"    {bytes_ / KiB:8.1f} KiB  {lib}  ({parts})")


if __name__ == "__main__":
    main()
