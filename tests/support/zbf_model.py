"""An independent model of the stack-file formats, written from their
description with nothing but the standard library (struct, zlib), so that
the library's files can be checked against it in both directions: what the
library writes must parse here, and what is written here must read there.

Sections, each self-contained:
  - zipped segments: the data segment of a stack, stored or one zlib stream
    fully flushed every B bytes, with its table of block starts.
  - ZBF files: the header, the chain of stacks and the text map.
  - ".dbl" files: the older raw format, and what each request word of its
    reader gives.
"""
import math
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


def check_blocks(segment, data):
    """Raw decoding of each block alone, from its start to the next entry
    (the first from behind the header; the last up to the check), gives
    exactly that block's bytes; returns the blocks that do not."""
    bad = []
    b = segment.block_size
    starts = [2] + list(segment.table)
    for k, start in enumerate(starts):
        end = starts[k + 1] if k + 1 < len(starts) else len(segment.data) - 4
        dec = zlib.decompressobj(-zlib.MAX_WBITS)
        if dec.decompress(segment.data[start:end]) != bytes(data[k * b:(k + 1) * b]):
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


# ---------------------------------------------------------------------------
# Whole files
#
# All integers little-endian; positions are absolute in the file. A file is
# its header (magic, format version, first-stack position, description and,
# above format 1, the position of the file's string map), its stacks (a
# 368-byte head with name and description, the data segment, and from stack
# version 1 on a trailer) chained by their next-stack fields, and above
# format 1 a string map of text entries. A stack enters the chain only once
# complete. The trailer record says its own size, so older (smaller) and
# newer (larger) records read alike.
#
# Parsed files and stacks are dictionaries with texts and bytes in hex and
# doubles as their 64-bit patterns, the form the library's dump tool prints.

FILE_MAGIC = b"ZARN_BF\n\xff\xff"
STACK_MAGIC = b"ZARN_BF_STACK\n\xff\xff"
HEAD_SIZE = 368
RECORD_SIZE = 1444
MAX_RANK = 15

_REAL_SIZES = {0x1: 1, 0x2: 1, 0x4: 2, 0x8: 2, 0x10: 4, 0x20: 4, 0x40: 4, 0x80: 8,
               0x1000: 8, 0x2000: 8, 0x400: 3, 0x800: 4, 0x10000: 1}
COMPLEX = 0x40000000

DIMENSIONLESS = [0, 1] * 9 + [struct.unpack("<Q", struct.pack("<d", 1.0))[0]]


def element_size(code):
    base = code & ~COMPLEX
    size = _REAL_SIZES.get(base, 0)
    return size * 2 if code & COMPLEX and base in _REAL_SIZES and base not in (0x400, 0x800) else size


def bits(x):
    return struct.unpack("<Q", struct.pack("<d", x))[0]


def from_bits(b):
    return struct.unpack("<d", struct.pack("<Q", b))[0]


def hexs(b):
    return bytes(b).hex()


def choose_block(sizes, code):
    """The uncompressed bytes between flush points a writer picks when none
    was set: whole planes or runs of lines of 64 to 256 KiB where the shape
    allows, none for less than 64 KiB of data."""
    size = element_size(code)
    total = size
    for s in sizes:
        total *= s
    if total < 65536:
        return 0
    p, extent = size, 1
    for s in sizes:
        p *= s
        extent = s
        if p >= 65536:
            break
    if p <= 262144:
        return p
    d = 2
    while True:
        if p // d < 65536:
            return p // (d - 1)
        if p // d <= 262144 and extent % d == 0:
            return p // d
        d += 1


class ModelStack:
    """A stack as the model writes it. samples are the stored bytes; units
    are lists of nine (numerator, denominator) pairs flattened, then the
    factor's bit pattern."""

    def __init__(self, sizes, code, samples=None, **kw):
        self.sizes = list(sizes)
        self.code = code
        rank = len(self.sizes)
        count = 1
        for s in self.sizes:
            count *= s
        self.samples = bytes(samples) if samples is not None else bytes(count * element_size(code))
        self.version = kw.get("version", 5)
        self.record_size = kw.get("record_size", RECORD_SIZE)
        self.min_reader = kw.get("min_reader", 0)
        self.compression = kw.get("compression", 1)
        self.level = kw.get("level", 1)
        self.data_less = kw.get("data_less", False)
        self.block = kw.get("block", None)
        self.name = kw.get("name", b"")
        self.description = kw.get("description", b"")
        self.lengths = kw.get("lengths", [1.0] * rank)
        self.offsets = kw.get("offsets", [0.0] * rank)
        self.labels = kw.get("labels", [b""] * rank)
        self.units = kw.get("units", [list(DIMENSIONLESS) for _ in range(rank)])
        self.data_unit = kw.get("data_unit", list(DIMENSIONLESS))
        self.col_positions = kw.get("col_positions", [None] * rank)
        self.col_labels = kw.get("col_labels", [None] * rank)
        self.meta = kw.get("meta", b"")
        self.tags = dict(kw.get("tags", {}))
        self.zero_end = kw.get("zero_end", False)
        # The tag map's bytes as given, instead of those of tags.
        self.raw_tags = kw.get("raw_tags", None)

    def expected(self):
        """The stack as a reader should see it."""
        rank = len(self.sizes)
        trailer = self.version >= 1
        small = self.record_size < 1424  # the record ends before the tag-map size
        d = {
            "rank": rank, "type": self.code, "sizes": self.sizes,
            "lengths": [bits(x) for x in self.lengths], "offsets": [bits(x) for x in self.offsets],
            "name": hexs(self.name), "description": hexs(self.description),
            "labels": [hexs(x) for x in self.labels] if trailer else [""] * rank,
            "units": self.units if trailer else [list(DIMENSIONLESS) for _ in range(rank)],
            "data_unit": self.data_unit if trailer else list(DIMENSIONLESS),
            "col_positions": [None if p is None or not s else [bits(x) for x in p]
                              for p, s in zip(self.col_positions, self.sizes)] if trailer else [None] * rank,
            "col_labels": [None if p is None or not s else [hexs(x) for x in p]
                           for p, s in zip(self.col_labels, self.sizes)] if trailer else [None] * rank,
            "meta": hexs(self.meta) if trailer else "",
            "tags": [[hexs(k), hexs(v)] for k, v in sorted(self.tags.items())] if trailer and not small else [],
            "compression": self.compression, "level": self.level,
            "samples": hexs(bytes(len(self.samples)) if self.data_less else self.samples),
        }
        return d


def _unit_bytes(u):
    return struct.pack("<18i", *u[:18]) + struct.pack("<Q", u[18])


def _string(b):
    return struct.pack("<I", len(b)) + bytes(b)


def string_map_bytes(entries):
    out = bytearray()
    for k in sorted(entries):
        out += _string(k) + _string(entries[k])
    return bytes(out + struct.pack("<I", 0))


def _stack_bytes(st, start):
    """Head, data and trailer of a stack placed at start; its next field 0."""
    rank = len(st.sizes)
    level = st.level if st.compression == 1 else 0
    if st.data_less:
        segment = Segment(b"", [], 0)
    else:
        block = choose_block(st.sizes, st.code) if st.block is None else st.block
        segment = write_segment(st.samples, level, block if level > 0 else 0)
        segment.block_size = block if level > 0 else 0
    pad = lambda xs, n: list(xs) + [0] * (n - len(xs))  # noqa: E731
    head = STACK_MAGIC + struct.pack("<II", st.version, rank)
    head += struct.pack("<15I", *pad(st.sizes, MAX_RANK))
    head += struct.pack("<15d", *pad(st.lengths, MAX_RANK))
    head += struct.pack("<15d", *pad(st.offsets, MAX_RANK))
    head += struct.pack("<6I", st.code & 0xFFFFFFFF, st.compression, st.level, len(st.name),
                        len(st.description), 0 if st.data_less else 1)
    head += struct.pack("<IQQ", 0, len(segment.data), 0)
    assert len(head) == HEAD_SIZE
    out = bytearray(head + st.name + st.description + segment.data)
    if st.version == 0:
        return bytes(out)
    record_at = start + len(out)
    body = bytearray()
    for label in st.labels:
        body += _string(label)
    for p, s in zip(st.col_positions, st.sizes):
        if p is not None and s:
            body += struct.pack("<%dd" % s, *p)
    for p, s in zip(st.col_labels, st.sizes):
        if p is not None and s:
            for label in p:
                body += _string(label)
    body += st.meta
    table = segment.table if segment.block_size else []
    for entry in table:
        body += struct.pack("<Q", entry)
    tags = string_map_bytes(st.tags) if st.raw_tags is None else st.raw_tags
    body += tags
    record = struct.pack("<I", st.record_size)
    record += struct.pack("<15I", *[0 if p is None else 1 for p in pad(st.col_positions, MAX_RANK)])
    record += struct.pack("<15I", *[0 if p is None else 1 for p in pad(st.col_labels, MAX_RANK)])
    record += struct.pack("<I", len(st.meta))
    record += _unit_bytes(st.data_unit)
    # Slots beyond the rank carry nothing: zero bytes.
    units = list(st.units) + [[0] * 19] * (MAX_RANK - rank)
    for u in units:
        record += _unit_bytes(u)
    end = record_at + st.record_size + len(body)
    record += struct.pack("<QQQQI", len(table), segment.block_size, len(tags), 0 if st.zero_end else end,
                          st.min_reader)
    assert len(record) == RECORD_SIZE
    if st.record_size < RECORD_SIZE:
        record = struct.pack("<I", st.record_size) + record[4:st.record_size]
    else:
        record += b"\xa5" * (st.record_size - RECORD_SIZE)
    return bytes(out + record + body)


def write_file(stacks, description=b"", version=2, prefix=b"", entries=None, finish=True, unlinked=None):
    """A whole file behind prefix. With finish false the map is not written
    and its position stays 0, as a writer that stopped leaves it; unlinked
    bytes (a stack begun but never completed) follow the last stack."""
    start = len(prefix)
    head = FILE_MAGIC + struct.pack("<IQI", version, 0, len(description)) + description
    out = bytearray(prefix + head)
    map_field = len(out)
    if version > 1:
        out += struct.pack("<Q", 0)
    link = start + 14
    for st in stacks:
        at = len(out)
        out += _stack_bytes(st, at)
        out[link:link + 8] = struct.pack("<Q", at)
        link = at + 360
    if unlinked:
        out += unlinked
    if version > 1 and finish:
        at = len(out)
        out[map_field:map_field + 8] = struct.pack("<Q", at)
        out += string_map_bytes(entries or {})
    return bytes(out)


def append_file(image, stacks, start=0, entries=None):
    """Stacks appended behind the last byte, linked behind the last stack;
    the old map stays where it was and a new one ends the file."""
    parsed = parse_file(image, start)
    out = bytearray(image)
    link = parsed["last_link"]
    for st in stacks:
        at = len(out)
        out += _stack_bytes(st, at)
        out[link:link + 8] = struct.pack("<Q", at)
        link = at + 360
    if parsed["version"] > 1:
        merged = dict(parsed["entries"])
        merged.update(entries or {})
        at = len(out)
        out[parsed["map_field"]:parsed["map_field"] + 8] = struct.pack("<Q", at)
        out += string_map_bytes(merged)
    return bytes(out)


class _Cursor:
    def __init__(self, data, at):
        self.data, self.at = data, at

    def take(self, n):
        if n < 0 or self.at + n > len(self.data):
            raise ValueError("short read")
        b = self.data[self.at:self.at + n]
        self.at += n
        return b

    def unpack(self, fmt):
        return struct.unpack(fmt, self.take(struct.calcsize(fmt)))

    def string(self):
        (n,) = self.unpack("<I")
        return self.take(n)

    def string_map(self):
        entries = {}
        while True:
            k = self.string()
            if not k:
                return entries
            entries[k] = self.string()


def parse_file(data, start=0):
    """The file at start as a dictionary in the dump form, plus the walk's
    own facts (entries as bytes, map_field, last_link, map_position)."""
    c = _Cursor(data, start)
    if c.take(10) != FILE_MAGIC:
        raise ValueError("no file magic")
    version, first, n = c.unpack("<IQI")
    description = c.take(n)
    entries, map_field, map_position = {}, None, 0
    if version > 1:
        map_field = c.at
        (map_position,) = c.unpack("<Q")
        if map_position:
            entries = _Cursor(data, map_position).string_map()
    stacks, link_field, link = [], start + 14, first
    while link:
        st, nxt = _parse_stack(data, link)
        stacks.append(st)
        link_field, link = link + 360, nxt
    return {"ok": 1, "version": version, "description": hexs(description),
            "map": [[hexs(k), hexs(v)] for k, v in sorted(entries.items())],
            "stacks": stacks, "entries": entries, "map_field": map_field,
            "last_link": link_field, "map_position": map_position}


def _parse_stack(data, at):
    c = _Cursor(data, at)
    if c.take(16) != STACK_MAGIC:
        raise ValueError("no stack magic")
    version, rank = c.unpack("<II")
    sizes = list(c.unpack("<15I"))[:rank]
    lengths = list(c.unpack("<15Q"))[:rank]
    offsets = list(c.unpack("<15Q"))[:rank]
    code, compression, level, n_name, n_desc, _present, _zero, data_length, nxt = c.unpack("<6IIQQ")
    name, description = c.take(n_name), c.take(n_desc)
    data_start = c.at
    segment = Segment(c.take(data_length), [], 0)
    st = {"rank": rank, "type": code if code < 0x80000000 else code - (1 << 32), "sizes": sizes,
          "lengths": lengths, "offsets": offsets, "name": hexs(name), "description": hexs(description),
          "labels": [""] * rank, "units": [list(DIMENSIONLESS) for _ in range(rank)],
          "data_unit": list(DIMENSIONLESS), "col_positions": [None] * rank, "col_labels": [None] * rank,
          "meta": "", "tags": [], "compression": compression, "level": level}
    st["end"] = data_start + data_length
    if version >= 1:
        (size,) = c.unpack("<I")
        raw = c.take(min(size, RECORD_SIZE) - 4)
        if size > RECORD_SIZE:
            c.take(size - RECORD_SIZE)
        defaults = _parse_record_defaults()
        raw = raw + defaults[len(raw) + 4:]
        r = _Cursor(raw, 0)
        pos_flags = r.unpack("<15I")
        label_flags = r.unpack("<15I")
        (meta_length,) = r.unpack("<I")
        data_unit = list(r.unpack("<18iQ"))
        units = [list(r.unpack("<18iQ")) for _ in range(MAX_RANK)]
        flush_count, block, tag_size, end, min_reader = r.unpack("<QQQQI")
        if min_reader != 0xFFFFFFFF and min_reader > 5:
            raise ValueError("reader version")
        st["labels"] = [hexs(c.string()) for _ in range(rank)]
        st["units"], st["data_unit"] = units[:rank], data_unit
        st["unused_units"] = units[rank:]
        for i in range(rank):
            if pos_flags[i] and sizes[i]:
                st["col_positions"][i] = list(c.unpack("<%dQ" % sizes[i]))
        for i in range(rank):
            if label_flags[i] and sizes[i]:
                st["col_labels"][i] = [hexs(c.string()) for _ in range(sizes[i])]
        st["meta"] = hexs(c.take(meta_length))
        segment.table = list(c.unpack("<%dQ" % flush_count)) if flush_count else []
        segment.block_size = block if flush_count else 0
        if tag_size:
            st["tags"] = [[hexs(k), hexs(v)] for k, v in sorted(c.string_map().items())]
        st["end"] = end if end else c.at
    count = 1
    for s in sizes:
        count *= s
    if data_length == 0:
        st["samples"] = hexs(bytes(count * element_size(code)))
    else:
        st["samples"] = hexs(decode_whole(segment, level if compression == 1 else 0))
    st["table"], st["block"] = segment.table, segment.block_size
    return st, nxt


def _parse_record_defaults():
    """A record holding the defaults of every field."""
    return (struct.pack("<I", RECORD_SIZE) + bytes(124) + _unit_bytes(DIMENSIONLESS) * 16
            + struct.pack("<QQQQI", 0, 0, 0, 0, 0xFFFFFFFF))


# ---------------------------------------------------------------------------
# ".dbl" files
#
# 128 header bytes: four unsigned 16-bit extents, big-endian, for the axes
# 2, 1, 0, 3 (in that order); four little-endian 32-bit float lengths in the
# same axis order; byte 24 is 1 for float samples, anything else doubles; the
# rest zero. Then the samples, little-endian, axis 0 fastest. Extents and
# lengths are given and returned in the axis order 0 to 3.

DBL_HEADER = 128
DBL_ORDER = (2, 1, 0, 3)
FLOAT_MAX = struct.unpack("<f", b"\xff\xff\x7f\x7f")[0]


def to_float32(x):
    """A double narrowed to a float: beyond the float range an infinity of
    its sign, else rounded to nearest."""
    if x != x:
        return x
    if abs(x) > FLOAT_MAX:
        return math.copysign(math.inf, x)
    return struct.unpack("<f", struct.pack("<f", x))[0]


def dbl_header(extents, lengths, floats):
    """The 128 header bytes for extents and lengths given axis 0 first."""
    head = struct.pack(">4H", *(extents[a] for a in DBL_ORDER))
    head += struct.pack("<4f", *(lengths[a] for a in DBL_ORDER))
    return head + bytes([1 if floats else 0]) + bytes(DBL_HEADER - 25)


def dbl_bytes(extents, lengths, samples, single=False):
    """A .dbl file over the raw little-endian sample bytes."""
    return dbl_header(extents, lengths, single) + samples


def write_dbl(extents, lengths, samples, precision):
    """The file zarn_dbl_write makes: precision 0 doubles, anything else
    floats (precision 1 narrows doubles, others take floats as they are)."""
    floats = precision != 0
    values = [to_float32(x) for x in samples] if precision == 1 else samples
    return dbl_header(extents, lengths, floats) + struct.pack(
        "<%d%s" % (len(values), "f" if floats else "d"), *values)


def parse_dbl_header(image):
    """Extents and lengths (axis 0 to 3) and whether the samples are floats."""
    if len(image) < DBL_HEADER:
        raise ValueError("short header")
    by_slot = struct.unpack_from(">4H", image, 0)
    lengths_by_slot = struct.unpack_from("<4f", image, 8)
    extents, lengths = [0] * 4, [0.0] * 4
    for slot, axis in enumerate(DBL_ORDER):
        extents[axis], lengths[axis] = by_slot[slot], lengths_by_slot[slot]
    return {"extents": extents, "lengths": lengths, "floats": image[24] == 1}


def parse_dbl(image):
    """The header and the samples it announces."""
    file = parse_dbl_header(image)
    e = file["extents"]
    count = e[0] * e[1] * e[2] * e[3]
    kind = "f" if file["floats"] else "d"
    if len(image) < DBL_HEADER + count * struct.calcsize(kind):
        raise ValueError("short samples")
    file["samples"] = list(struct.unpack_from("<%d%s" % (count, kind), image, DBL_HEADER))
    return file


# Request words that read into the caller's buffer, and what each word wants
# the buffer to hold: "f" floats, "d" doubles, None as stored.
DBL_CALLER_WORDS = (170, 171, 172)
DBL_WANTS = {170: "f", 171: None, 172: "d", 174: "f", 175: None}


def read_dbl(image, word):
    """What zarn_dbl_read gives for the request word: the result (0 failure,
    1 doubles, 2 floats), the extents it returns (None for a caller's
    buffer), the lengths, and the samples in the buffer (None for header
    requests) as the little-endian bytes of the result's kind. A sample
    area shorter than the header announces fails."""
    try:
        file = parse_dbl_header(image)
    except ValueError:
        return {"result": 0}
    out = {"extents": None if word in DBL_CALLER_WORDS else file["extents"], "lengths": file["lengths"]}
    if word in (160, 173):
        return dict(out, result=2 if file["floats"] else 1, samples=None)
    try:
        values = parse_dbl(image)["samples"]
    except ValueError:
        return {"result": 0}
    want = DBL_WANTS.get(word, "d") or ("f" if file["floats"] else "d")
    if want == "f":
        values = [to_float32(x) for x in values]
    out["samples"] = struct.pack("<%d%s" % (len(values), want), *values)
    out["result"] = 2 if want == "f" else 1
    return out
