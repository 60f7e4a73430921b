"""An independent model of the stack-file formats, written from their
description with nothing but the standard library (struct, zlib), so that
the library's files can be checked against it in both directions: what the
library writes must parse here, and what is written here must read there.

Sections, each self-contained:
  - zipped segments: the data segment of a stack, stored or one zlib stream
    fully flushed every B bytes, with its table of block starts.
"""
import struct
import zlib

# ---------------------------------------------------------------------------
# Zipped segments
#
# A segment at level 0 or below is the bytes themselves. Above 0 it is one
# zlib stream (RFC 1950: two-byte header, DEFLATE data, big-endian Adler-32
# of the data) made at that level with the default window and memory; with a
# block size B above 0 the stream is fully flushed (Z_FULL_FLUSH) whenever the
# data written reaches a multiple of B, the last byte included, and the
# compressed offset after each such flush is an entry of the table. After a
# full flush the DEFLATE data is byte-aligned and refers to nothing before,
# so raw decoding may start at any entry.


class Segment:
    """A written segment: its bytes and its flush table."""

    def __init__(self, data, table, block_size):
        self.data = bytes(data)
        self.table = list(table)
        self.block_size = block_size

    def __repr__(self):
        return f"Segment({len(self.data)} bytes, B={self.block_size}, {len(self.table)} entries)"


def write_segment(data, level, block_size, splits=None):
    """Writes data as a segment, in pieces of the sizes in splits (cycled)
    when given, as a writer that is handed the data piece by piece would."""
    data = bytes(data)
    if level <= 0:
        return Segment(data, [], block_size)
    comp = zlib.compressobj(level, zlib.DEFLATED, zlib.MAX_WBITS)
    out = bytearray()
    table = []
    position = 0
    pieces = _pieces(len(data), splits)
    for size in pieces:
        end = position + size
        while position < end:
            step = end - position
            if block_size:
                step = min(step, block_size - position % block_size)
            out += comp.compress(data[position:position + step])
            position += step
            if block_size and position % block_size == 0:
                out += comp.flush(zlib.Z_FULL_FLUSH)
                table.append(len(out))
    out += comp.flush(zlib.Z_FINISH)
    return Segment(out, table, block_size)


def _pieces(total, splits):
    if not splits:
        return [total] if total else []
    pieces, i, left = [], 0, total
    while left > 0:
        n = min(left, splits[i % len(splits)])
        pieces.append(n)
        left -= n
        i += 1
    return pieces


def read_segment(segment, level, position, count):
    """The count bytes at position, decoded the way a reader with the table
    does: from the block start at or before position that the table knows
    (raw DEFLATE there), or from the stream's start (with its header)."""
    data = segment.data
    if level <= 0:
        if position + count > len(data):
            raise ValueError("beyond the segment")
        return data[position:position + count]
    k = 0
    if segment.block_size:
        k = min(position // segment.block_size, len(segment.table))
    if k:
        start, skip = segment.table[k - 1], position - k * segment.block_size
        dec = zlib.decompressobj(-zlib.MAX_WBITS)
    else:
        start, skip = 0, position
        dec = zlib.decompressobj(zlib.MAX_WBITS)
    out = dec.decompress(data[start:], skip + count)
    if len(out) < skip + count:
        raise ValueError("beyond the data")
    return out[skip:skip + count]


def check_table(segment, data):
    """Raw decoding from each table entry gives the data from the next block
    on; returns the list of entries that do not (empty when all do)."""
    bad = []
    b = segment.block_size
    for k, entry in enumerate(segment.table):
        expected = bytes(data[(k + 1) * b:])
        dec = zlib.decompressobj(-zlib.MAX_WBITS)
        got = dec.decompress(segment.data[entry:], len(expected) + 1)
        if got != expected:
            bad.append(k)
    return bad


def decode_whole(segment, level):
    """The whole data of a segment; zlib checks the header and the check."""
    if level <= 0:
        return segment.data
    return zlib.decompress(segment.data)


def adler32_trailer(segment):
    """The stream's stored check."""
    return struct.unpack(">I", segment.data[-4:])[0]
