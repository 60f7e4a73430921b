"""Whole ZBF files against the independent model, both ways: every path by
which the library writes (whole stacks, pieces, growing, data-less,
conversion, imaginary planes, an attached descriptor behind other bytes,
appending, small stored pieces held back by the writer across reads, a
cancel and close) parses in the model field for field and sample for sample, with
the links, flush tables and map where the format puts them; and files the
model writes (formats 1 and 2, stack versions 0, 2 and 5, record sizes 1400,
1444 and 2000, flush tables, tags, data-less stacks, an offset start,
unfinished files, appends) read in the library as the model says."""
import json
import os
import struct
import subprocess
import sys
import tempfile
import zlib

import pytest

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
import zbf_model as m  # noqa: E402

TOOL = os.path.join(os.environ.get("ZARN_BUILD_DIR", "build/test"), "tests", "zbf_tool")
FIELDS = ["rank", "type", "sizes", "lengths", "offsets", "name", "description", "labels", "units",
          "data_unit", "col_positions", "col_labels", "meta", "tags", "compression", "level", "samples"]
SCENARIOS = ["whole", "pieces", "growing", "dataless", "conversion", "imaginary", "attach", "append", "behind"]


def tool(*args):
    out = subprocess.run([TOOL, *map(str, args)], capture_output=True, check=True)
    return json.loads(out.stdout)


def dump(path, offset=0):
    return tool("dump", path, offset)


def same_stack(got, want):
    for field in FIELDS:
        assert got[field] == want[field], field


@pytest.fixture
def folder():
    with tempfile.TemporaryDirectory() as d:
        yield d


@pytest.mark.parametrize("scenario", SCENARIOS)
def test_what_the_library_writes_parses_in_the_model(folder, scenario):
    path = os.path.join(folder, "w.zbf")
    want = tool("write", scenario, path)
    image = open(path, "rb").read()
    start = 10 if scenario == "attach" else 0
    if start:
        assert image[:10] == b"0123456789"
    got = m.parse_file(image, start)
    assert got["version"] == 2
    assert got["description"] == want["description"]
    assert len(got["stacks"]) == len(want["stacks"])
    for g, w in zip(got["stacks"], want["stacks"]):
        same_stack(g, w)
        # Unit slots beyond the rank are zero bytes.
        assert g["unused_units"] == [[0] * 19] * (m.MAX_RANK - g["rank"])
    # The map is the last thing in the file and holds the OME-XML text.
    assert got["map_position"] + len(m.string_map_bytes(got["entries"])) == len(image)
    assert got["entries"][b"ome_xml"].startswith(b'<?xml version="1.0" encoding="UTF-8"?>')
    # And the library reads back what it wrote.
    back = dump(path, start)
    assert back["ok"] == 1
    assert back["map"] == got["map"]
    for g, w in zip(back["stacks"], want["stacks"]):
        same_stack(g, w)


def test_stack_blocks_records_and_links_are_where_the_format_puts_them(folder):
    path = os.path.join(folder, "w.zbf")
    tool("write", "pieces", path)
    image = open(path, "rb").read()
    got = m.parse_file(image)
    first, second = got["stacks"]
    # 512 x 512 uint16 in two blocks of 256 KiB, each decodable on its own
    # from its table entry (the last one at the end of the data).
    assert first["block"] == m.choose_block([512, 512], 0x4) == 262144 and len(first["table"]) == 2
    data = bytes.fromhex(first["samples"])
    head = struct.unpack_from("<Q", image, 14)[0]
    seg_start = head + 368 + len(bytes.fromhex(first["name"])) + len(bytes.fromhex(first["description"]))
    seg_length = struct.unpack_from("<Q", image, head + 352)[0]
    segment = m.Segment(image[seg_start:seg_start + seg_length], first["table"], first["block"])
    assert m.check_table(segment, data) == []
    # A plain zlib stream, whatever encoder wrote it: Python's zlib reads it
    # whole, checksum included, and each block alone.
    assert zlib.decompress(segment.data) == data
    assert m.check_blocks(segment, data) == []
    record = seg_start + seg_length
    assert struct.unpack_from("<I", image, record)[0] == 1444
    assert struct.unpack_from("<I", image, record + 1440)[0] == 0   # minimum reader version
    assert struct.unpack_from("<Q", image, record + 1432)[0] == first["end"]
    assert struct.unpack_from("<I", image, head + 344)[0] == 1      # data present
    # The second stack is stored and follows the first's end.
    assert struct.unpack_from("<Q", image, head + 360)[0] == first["end"]
    assert second["compression"] == 0 and second["table"] == []


def meta_text(folder):
    """A metadata text as a writer stores it (a stack position of rank 2)."""
    path = os.path.join(folder, "meta.zbf")
    want = tool("write", "conversion", path)
    return bytes.fromhex(want["stacks"][0]["meta"])


def model_stacks(meta):
    rank2 = dict(lengths=[3.5, -2.0], offsets=[0.25, 1e300], labels=[b"x", b"\xc2\xb5m"],
                 units=[[1, 1] + [0, 1] * 8 + [m.bits(1e-6)], [0, 1, 0, 1, -1, 2] + [0, 1] * 6 + [m.bits(2.0)]],
                 data_unit=[0, 1, 1, 1] + [0, 1] * 7 + [m.bits(1000.0)],
                 col_positions=[None, [0.5, 1.5, 4.0]], col_labels=[[b"a", b"", b"c\x00d"] * 2 + [b"g"], None],
                 tags={b"z": b"last", b"a": b"\x00first", b"m": b""}, name=b"model", description=b"made \xff")
    big = bytes((i * 3 + (i >> 10)) & 0xFF for i in range(300 * 400 * 2))
    return {
        "v5": [m.ModelStack([7, 3], 0x20, bytes(range(84)), **rank2)],
        "v5 stored": [m.ModelStack([7, 3], 0x20, bytes(range(84)), compression=0, level=0, **rank2)],
        "v5 meta": [m.ModelStack([2, 3], 0x10, bytes(24), meta=meta)],
        "v2 meta": [m.ModelStack([5], 0x4, bytes(10), version=2, meta=meta)],
        "v0": [m.ModelStack([4, 2], 0x40000040, bytes(range(64)), version=0, name=b"old")],
        "record 1400": [m.ModelStack([6], 0x1, b"abcdef", record_size=1400, tags={b"t": b"v"})],
        "record 2000": [m.ModelStack([6], 0x1, b"abcdef", record_size=2000, tags={b"t": b"v"}, **{
            "min_reader": 5})],
        "zero end": [m.ModelStack([3], 0x80, bytes(24), zero_end=True, tags={b"k": b"v"})],
        "blocks": [m.ModelStack([300, 400], 0x4, big, level=6),
                   m.ModelStack([300, 400], 0x4, big, block=70000)],
        "data-less": [m.ModelStack([3, 3], 0x2, data_less=True, tags={b"only": b"tags"}),
                      m.ModelStack([0], 0x80, compression=0)],
        "three": [m.ModelStack([2], 0x1, b"ab"), m.ModelStack([1, 1, 1], 0x2000, bytes(8)),
                  m.ModelStack([3], 0x800, bytes(range(12)), compression=0)],
    }


@pytest.mark.parametrize("version", [1, 2])
@pytest.mark.parametrize("case", ["v5", "v5 stored", "v5 meta", "v2 meta", "v0", "record 1400",
                                  "record 2000", "zero end", "blocks", "data-less", "three"])
def test_what_the_model_writes_reads_in_the_library(folder, version, case):
    stacks = model_stacks(meta_text(folder))[case]
    path = os.path.join(folder, "m.zbf")
    entries = {b"ome_xml": b"<x/>", b"other": b"kept"}
    with open(path, "wb") as f:
        f.write(m.write_file(stacks, b"model file", version, entries=entries))
    got = dump(path)
    assert got["ok"] == 1, bytes.fromhex(got.get("message", "")).decode("utf-8", "replace")
    assert got["version"] == version
    assert got["description"] == b"model file".hex()
    want_map = [[k.hex(), v.hex()] for k, v in sorted(entries.items())] if version > 1 else []
    assert got["map"] == want_map
    assert len(got["stacks"]) == len(stacks)
    for g, st in zip(got["stacks"], stacks):
        same_stack(g, st.expected())


def test_an_offset_start_unfinished_files_and_appends(folder):
    path = os.path.join(folder, "o.zbf")
    one = m.ModelStack([5, 2], 0x8, bytes(range(20)), tags={b"n": b"1"})
    two = m.ModelStack([4], 0x40, bytes(16), compression=0)
    prefix = b"P" * 37
    with open(path, "wb") as f:
        f.write(m.write_file([one], b"", prefix=prefix))
    got = dump(path, 37)
    same_stack(got["stacks"][0], one.expected())

    # A writer that stopped: map position 0, a begun stack not linked.
    image = m.write_file([one], b"cut", finish=False, unlinked=m.STACK_MAGIC + bytes(100))
    with open(path, "wb") as f:
        f.write(image)
    got = dump(path)
    assert got["ok"] == 1 and got["map"] == [] and len(got["stacks"]) == 1

    # The model appends behind it; the library reads both and the new map.
    with open(path, "wb") as f:
        f.write(m.append_file(image, [two], entries={b"ome_xml": b"<y/>"}))
    got = dump(path)
    assert [s["sizes"] for s in got["stacks"]] == [[5, 2], [4]]
    same_stack(got["stacks"][1], two.expected())
    assert got["map"] == [[b"ome_xml".hex(), b"<y/>".hex()]]

    # The model appends to a file the library wrote and finished.
    tool("write", "whole", path)
    written = open(path, "rb").read()
    before = m.parse_file(written)
    with open(path, "wb") as f:
        f.write(m.append_file(written, [two]))
    got = dump(path)
    assert len(got["stacks"]) == 3
    same_stack(got["stacks"][2], two.expected())
    assert got["map"] == before["map"]


def test_model_rejections_read_as_errors_in_the_library(folder):
    path = os.path.join(folder, "bad.zbf")
    cut = m.write_file([m.ModelStack([6], 0x1, b"abcdef", tags={b"a": b"b"})], finish=False)
    reader6 = m.write_file([m.ModelStack([6], 0x1, b"abcdef", min_reader=6)])
    cases = [
        (b"not a zbf file at all, sorry", "No ZBF file header found!", -4),
        (reader6, "Cannot read stack with file format reader version 5. Need >= 6!", -4),
        (cut[:60], "Invalid stack position specified in header!", -4),
    ]
    for image, message, code in cases:
        with open(path, "wb") as f:
            f.write(image)
        got = dump(path)
        assert got["ok"] == 0
        assert bytes.fromhex(got["message"]).decode() == message
        assert got["code"] == code


def test_metadata_without_a_projection_fails_from_version_3_on(folder):
    meta = b"\n".join(line for line in meta_text(folder).split(b"\n") if b"<projection" not in line)
    path = os.path.join(folder, "p.zbf")
    for version, fails in [(5, True), (3, True), (2, False), (1, False)]:
        st = m.ModelStack([17, 13], 0x80, bytes(17 * 13 * 8), version=version, meta=meta)
        with open(path, "wb") as f:
            f.write(m.write_file([st]))
        got = dump(path)
        if fails:
            assert got["ok"] == 0 and got["code"] == -1
            message = bytes.fromhex(got["message"]).decode()
            assert message.startswith("Invalid metadata found!\n")
            assert "Type mismatch: found none, expected double[]" in message
        else:
            same_stack(got["stacks"][0], st.expected())


def test_descriptions_the_ome_element_refuses_still_read(folder):
    # A uint64 stack has no OME pixel type, six axes are more than OME has,
    # and negative or non-finite lengths have no OME form: the stored values
    # stand, only the OME attributes are left out.
    nan = float("nan")
    stacks = [m.ModelStack([2, 2], 0x1000, bytes(range(32))),
              m.ModelStack([1, 2, 1, 2, 1, 2], 0x1, bytes(8), lengths=[1.0] * 6),
              m.ModelStack([3, 2], 0x80, bytes(48), lengths=[-2.0, nan], offsets=[float("inf"), nan]),
              m.ModelStack([4], 0x4000, data_less=True)]
    path = os.path.join(folder, "odd.zbf")
    with open(path, "wb") as f:
        f.write(m.write_file(stacks))
    got = dump(path)
    assert got["ok"] == 1
    for g, st in zip(got["stacks"], stacks):
        same_stack(g, st.expected() if st.code != 0x4000 else dict(st.expected(), samples=""))


def test_an_empty_tag_key_ends_the_stored_map(folder):
    def string(b):
        return struct.pack("<I", len(b)) + b
    raw = string(b"a") + string(b"1") + string(b"") + string(b"z") + string(b"2") + struct.pack("<I", 0)
    path = os.path.join(folder, "t.zbf")
    with open(path, "wb") as f:
        f.write(m.write_file([m.ModelStack([2], 0x1, b"ab", raw_tags=raw)]))
    got = dump(path)
    assert got["stacks"][0]["tags"] == [[b"a".hex(), b"1".hex()]]


def test_an_appended_file_keeps_its_map_entries_and_writes_them_in_key_order(folder):
    def string(b):
        return struct.pack("<I", len(b)) + b
    # A map stored out of key order, which the model itself never writes.
    stored = string(b"b") + string(b"2") + string(b"a") + string(b"1") + struct.pack("<I", 0)
    image = m.write_file([m.ModelStack([2], 0x1, b"ab")])
    assert image[-4:] == struct.pack("<I", 0)
    path = os.path.join(folder, "k.zbf")
    with open(path, "wb") as f:
        f.write(image[:-4] + stored)
    assert tool("touch", path) == {"ok": 1}
    image = open(path, "rb").read()
    position = struct.unpack_from("<Q", image, 26)[0]
    keys, c = [], m._Cursor(image, position)
    while True:
        k = c.string()
        if not k:
            break
        keys.append(k)
        c.string()
    assert keys == [b"a", b"b", b"ome_xml"]
    assert c.at == len(image)
    got = dump(path)
    assert got["ok"] == 1 and len(got["stacks"]) == 1
