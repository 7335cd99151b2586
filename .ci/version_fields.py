#!/usr/bin/env python3
"""Prints the fields of a Windows version resource, one "name: value" a line.

Reads the raw VS_VERSIONINFO resource (as `wrestool -x --raw -t16` gives it)
from standard input: the fixed file and product versions, the file type, each
string of every string table as "<table> <name>: <value>" and the translation
pairs. Every length is checked against the data, so a torn resource is
reported instead of read past.
"""
import struct
import sys

VFT_APP = 1


def align4(offset):
    return (offset + 3) & ~3


def read_block(data, offset, end):
    """One block: (key, value, children, offset past it)."""
    if offset + 6 > end:
        raise ValueError(f"block header past the end at {offset}")
    length, value_length, kind = struct.unpack_from("<HHH", data, offset)
    block_end = offset + length
    if length < 6 or block_end > end:
        raise ValueError(f"block at {offset} of length {length} runs past its parent")
    key_start = offset + 6
    key_end = key_start
    while key_end + 1 < block_end and data[key_end:key_end + 2] != b"\0\0":
        key_end += 2
    key = data[key_start:key_end].decode("utf-16-le")
    position = align4(key_end + 2)
    size = value_length * 2 if kind == 1 else value_length
    if position + size > block_end:
        raise ValueError(f"value of '{key}' runs past its block")
    value = data[position:position + size]
    position = align4(position + size)
    children = []
    while position < block_end:
        child = read_block(data, position, block_end)
        children.append(child[:3])
        position = align4(child[3])
    return key, (value, kind), children, block_end


def text(value):
    raw, _ = value
    return raw.decode("utf-16-le").rstrip("\0")


def dotted(most, least):
    return f"{most >> 16}.{most & 0xFFFF}.{least >> 16}.{least & 0xFFFF}"


def main():
    data = sys.stdin.buffer.read()
    key, (fixed, _), children, _ = read_block(data, 0, len(data))
    if key != "VS_VERSION_INFO" or len(fixed) != 52:
        raise ValueError(f"not a version resource: '{key}' with {len(fixed)} bytes of fixed data")
    fields = struct.unpack("<13I", fixed)
    if fields[0] != 0xFEEF04BD:
        raise ValueError("the fixed file information has no signature")
    print(f"file version: {dotted(fields[2], fields[3])}")
    print(f"product version: {dotted(fields[4], fields[5])}")
    print(f"file type: {'application' if fields[9] == VFT_APP else fields[9]}")
    for name, _, blocks in children:
        if name == "StringFileInfo":
            for table, _, strings in blocks:
                for string, value, _ in strings:
                    print(f"{table} {string}: {text(value)}")
        elif name == "VarFileInfo":
            for var, (raw, _), _ in blocks:
                pairs = struct.unpack(f"<{len(raw) // 2}H", raw)
                print(f"{var}: " + " ".join(f"{word:04X}" for word in pairs))


if __name__ == "__main__":
    try:
        main()
    except (ValueError, struct.error, UnicodeDecodeError) as error:
        sys.exit(f"version resource: {error}")
