#!/usr/bin/env python3
"""Prints what a Windows shortcut (.lnk) file holds, one "name: value" a line.

The target as the link's location record gives it (the local path), the
description, relative path, working folder, arguments and icon from its
strings, and whether it
is advertised (an installer's feature, with no plain target, instead of a
path). Every length is checked against the file, so a torn file is reported
instead of read past.
"""
import struct
import sys

HEADER_SIZE = 0x4C
HAS_ID_LIST = 0x1
HAS_LINK_INFO = 0x2
IS_UNICODE = 0x80
HAS_DARWIN_ID = 0x1000
# The strings that follow the location record, in the order stored.
STRINGS = [(0x4, "description"), (0x8, "relative path"), (0x10, "working folder"),
           (0x20, "arguments"), (0x40, "icon")]
VOLUME_ID_AND_LOCAL_BASE_PATH = 0x1


def need(data, offset, size, what):
    if offset < 0 or offset + size > len(data):
        raise ValueError(f"{what} runs past the end of the file")


def zero_ended(data, offset, end, wide):
    """The text from offset up to its terminating zero, before end."""
    step = 2 if wide else 1
    zero = b"\0" * step
    position = offset
    while position + step <= end and data[position:position + step] != zero:
        position += step
    if position + step > end:
        raise ValueError("a path in the location record has no end")
    raw = data[offset:position]
    return raw.decode("utf-16-le") if wide else raw.decode("latin-1")


def local_path(data, start):
    """The local base path of the location record at start, and its end."""
    need(data, start, 28, "the location record")
    size, header_size, flags, _, base_offset = struct.unpack_from("<5I", data, start)
    end = start + size
    need(data, start, size, "the location record")
    path = None
    if flags & VOLUME_ID_AND_LOCAL_BASE_PATH:
        if header_size >= 0x24:
            need(data, start, 0x24, "the location record's header")
            wide_offset = struct.unpack_from("<I", data, start + 0x1C)[0]
            path = zero_ended(data, start + wide_offset, end, True)
        else:
            path = zero_ended(data, start + base_offset, end, False)
    return path, end


def main():
    with open(sys.argv[1], "rb") as link:
        data = link.read()
    need(data, 0, HEADER_SIZE, "the header")
    if struct.unpack_from("<I", data, 0)[0] != HEADER_SIZE:
        raise ValueError("not a shortcut file")
    flags = struct.unpack_from("<I", data, 0x14)[0]
    position = HEADER_SIZE
    if flags & HAS_ID_LIST:
        need(data, position, 2, "the item list")
        position += 2 + struct.unpack_from("<H", data, position)[0]
    target = None
    if flags & HAS_LINK_INFO:
        target, position = local_path(data, position)
    print(f"target: {target or ''}")
    unit = 2 if flags & IS_UNICODE else 1
    for bit, name in STRINGS:
        if flags & bit:
            need(data, position, 2, name)
            count = struct.unpack_from("<H", data, position)[0]
            need(data, position + 2, count * unit, name)
            raw = data[position + 2:position + 2 + count * unit]
            position += 2 + count * unit
            value = raw.decode("utf-16-le") if unit == 2 else raw.decode("latin-1")
            # Wine counts the terminating zero in; Windows does not.
            print(f"{name}: {value.rstrip(chr(0))}")
    print(f"advertised: {'yes' if flags & HAS_DARWIN_ID else 'no'}")


if __name__ == "__main__":
    try:
        main()
    except (OSError, ValueError, struct.error, UnicodeDecodeError) as error:
        sys.exit(f"shortcut: {error}")
