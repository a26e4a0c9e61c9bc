#!/usr/bin/env python3
"""Damages the plug-in state that Ardour saved for Dromlith3 in a session file, in place.

Ardour keeps a VST3 plug-in's state in the processor's <vst3><chunk> element: base64 of a
.vstpreset-style container ("VST3", version, class id, offset of a "List" of chunks) whose "Comp"
chunk is the component state, that is the plug-in's own bytes followed by the JUCE wrapper's
trailer: private data, its size as a little-endian int64 and the text "JUCEPrivateData".

usage: damage_state.py SESSION_FILE CASE      (CASE from CASES; --list prints them)
"""
import base64
import random
import re
import struct
import sys

MAGIC = b"JUCEPrivateData"
HEADER_SIZE = 48


def read_container(blob):
    if blob[:4] != b"VST3" or len(blob) < HEADER_SIZE:
        raise ValueError("state is not a VST3 chunk container")
    list_offset = struct.unpack_from("<q", blob, 40)[0]
    if blob[list_offset:list_offset + 4] != b"List":
        raise ValueError("no chunk list in the state container")
    count = struct.unpack_from("<i", blob, list_offset + 4)[0]
    chunks = []
    for i in range(count):
        entry = list_offset + 8 + 20 * i
        chunk_id = blob[entry:entry + 4]
        offset, size = struct.unpack_from("<qq", blob, entry + 4)
        chunks.append([chunk_id, blob[offset:offset + size]])
    return blob[:40], chunks


def write_container(head, chunks):
    body, entries, offset = b"", b"", HEADER_SIZE
    for chunk_id, data in chunks:
        entries += chunk_id + struct.pack("<qq", offset, len(data))
        body += data
        offset += len(data)
    return head + struct.pack("<q", offset) + body + b"List" + struct.pack("<i", len(chunks)) + entries


def trailer_size_field(comp):
    """Offset of the private-data size field, which the text "JUCEPrivateData" ends."""
    if not comp.endswith(MAGIC):
        raise ValueError("component state has no JUCE private data trailer")
    return len(comp) - len(MAGIC) - 8


def own_data_end(comp):
    """Where the plug-in's own bytes end and the wrapper's trailer begins."""
    field = trailer_size_field(comp)
    private_size = struct.unpack_from("<Q", comp, field)[0]
    return field - private_size - 8


def with_size(comp, size):
    field = trailer_size_field(comp)
    return comp[:field] + struct.pack("<Q", size) + comp[field + 8:]


def flip_size_bits(comp):
    field = trailer_size_field(comp)
    return comp[:field + 7] + bytes([comp[field + 7] ^ 0x40]) + comp[field + 8:]


def flip_own_tail(comp):
    end = own_data_end(comp)
    return comp[:end - 12] + bytes(b ^ 0xFF for b in comp[end - 12:end - 4]) + comp[end - 4:]


def garbage_own_data(comp):
    end = own_data_end(comp)
    noise = random.Random(3).randbytes(end)
    return noise + comp[end:]


CASES = {
    # A crafted trailer that claims more private data than there is bytes in the whole state.
    "trailer-size-huge": lambda comp: with_size(comp, 0x7FFFFFFFFFFFFFFF),
    # A size that reaches one byte before the state's start.
    "trailer-size-past-start": lambda comp: with_size(comp, trailer_size_field(comp) + 1),
    # One flipped bit in the size field's top byte.
    "trailer-size-bit-flip": flip_size_bits,
    # Inverted bytes at the end of the plug-in's own data, the trailer intact.
    "own-data-tail-flipped": flip_own_tail,
    # The plug-in's own data replaced by noise, the trailer intact.
    "own-data-noise": garbage_own_data,
    # The state cut in half.
    "truncated": lambda comp: comp[:len(comp) // 2],
}


def main():
    if len(sys.argv) == 2 and sys.argv[1] == "--list":
        print("\n".join(CASES))
        return 0
    if len(sys.argv) != 3 or sys.argv[2] not in CASES:
        print(__doc__, file=sys.stderr)
        return 2
    path, case = sys.argv[1], sys.argv[2]
    text = open(path, encoding="utf-8").read()
    processor = re.search(r'<Processor [^>]*name="Dromlith3"[^>]*type="vst3".*?</Processor>', text, re.S)
    chunk = processor and re.search(r"<chunk>([^<]*)</chunk>", processor.group(0))
    if not chunk:
        print("no VST3 state chunk of Dromlith3 in " + path, file=sys.stderr)
        return 1
    head, chunks = read_container(base64.b64decode(chunk.group(1)))
    comp = [c for c in chunks if c[0] == b"Comp"]
    if not comp:
        print("no component state in the chunk", file=sys.stderr)
        return 1
    comp[0][1] = CASES[case](comp[0][1])
    encoded = base64.b64encode(write_container(head, chunks)).decode("ascii")
    start = processor.start() + chunk.start(1)
    end = processor.start() + chunk.end(1)
    with open(path, "w", encoding="utf-8") as f:
        f.write(text[:start] + encoded + text[end:])
    return 0


if __name__ == "__main__":
    sys.exit(main())
