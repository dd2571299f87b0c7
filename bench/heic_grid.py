#!/usr/bin/env python3
"""Puts a picture into a HEIC the way phones write one: a grid of 512 x 512 HEVC tiles.

    bench/heic_grid.py PICTURE OUT.heic

heif-enc writes only single-image files, so each tile is encoded on its own by heif-enc and its
coded data and decoder configuration are gathered under one grid item of the picture's size.
Needs: imagemagick (to cut the tiles), libheif-examples.
"""
import os
import struct
import subprocess
import sys
import tempfile

TILE = 512


def box(kind, payload):
    return struct.pack(">I4s", 8 + len(payload), kind) + payload


def full_box(kind, version, flags, payload):
    return box(kind, struct.pack(">I", (version << 24) | flags) + payload)


def children(data, start, end):
    while start < end:
        size, kind = struct.unpack(">I4s", data[start : start + 8])
        yield kind, data[start + 8 : start + size]
        start += size


def tile_parts(path):
    """The hvcC property and the coded data of a single-image HEIC from heif-enc."""
    data = open(path, "rb").read()
    top = dict(children(data, 0, len(data)))
    meta = top[b"meta"][4:]
    iprp = dict(children(meta, 0, len(meta)))[b"iprp"]
    ipco = dict(children(iprp, 0, len(iprp)))[b"ipco"]
    hvcc = dict(children(ipco, 0, len(ipco)))[b"hvcC"]
    return box(b"hvcC", hvcc), top[b"mdat"]


def main(picture, out):
    size = subprocess.run(["identify", "-format", "%w %h", picture], check=True,
                          capture_output=True, text=True).stdout.split()
    width, height = int(size[0]), int(size[1])
    columns, rows = -(-width // TILE), -(-height // TILE)
    tiles = []
    with tempfile.TemporaryDirectory() as work:
        # Edge tiles are padded to the full size; the grid's own size crops them.
        subprocess.run(["convert", picture, "-background", "black", "-extent",
                        f"{columns * TILE}x{rows * TILE}", "-crop", f"{TILE}x{TILE}",
                        "+repage", os.path.join(work, "tile-%03d.png")], check=True)
        for n in range(columns * rows):
            png = os.path.join(work, f"tile-{n:03d}.png")
            heic = os.path.join(work, f"tile-{n:03d}.heic")
            subprocess.run(["heif-enc", "-q", "90", "-o", heic, png], check=True,
                           stdout=subprocess.DEVNULL)
            tiles.append(tile_parts(heic))

    grid_id = len(tiles) + 1
    grid_data = struct.pack(">BBBBHH", 0, 0, rows - 1, columns - 1, width, height)
    items = [(n + 1, data) for n, (_, data) in enumerate(tiles)] + [(grid_id, grid_data)]

    infe = [full_box(b"infe", 2, 1, struct.pack(">HH4s", n + 1, 0, b"hvc1") + b"\0")
            for n in range(len(tiles))]
    infe.append(full_box(b"infe", 2, 0, struct.pack(">HH4s", grid_id, 0, b"grid") + b"\0"))
    iinf = full_box(b"iinf", 0, 0, struct.pack(">H", len(infe)) + b"".join(infe))
    iref = full_box(b"iref", 0, 0, box(b"dimg", struct.pack(">HH", grid_id, len(tiles)) +
                                       b"".join(struct.pack(">H", n + 1)
                                                for n in range(len(tiles)))))
    # Properties: one hvcC a tile, then the tiles' ispe, then the grid's ispe.
    props = [hvcc for hvcc, _ in tiles]
    props.append(full_box(b"ispe", 0, 0, struct.pack(">II", TILE, TILE)))
    props.append(full_box(b"ispe", 0, 0, struct.pack(">II", width, height)))
    tile_ispe, grid_ispe = len(tiles) + 1, len(tiles) + 2
    associations = [struct.pack(">HBBB", n + 1, 2, 0x80 | (n + 1), tile_ispe)
                    for n in range(len(tiles))]
    associations.append(struct.pack(">HBB", grid_id, 1, grid_ispe))
    ipma = full_box(b"ipma", 0, 0, struct.pack(">I", len(associations)) + b"".join(associations))
    iprp = box(b"iprp", box(b"ipco", b"".join(props)) + ipma)
    hdlr = full_box(b"hdlr", 0, 0, b"\0" * 4 + b"pict" + b"\0" * 12 + b"\0")
    pitm = full_box(b"pitm", 0, 0, struct.pack(">H", grid_id))
    ftyp = box(b"ftyp", b"heic" + struct.pack(">I", 0) + b"mif1heic")

    def iloc(mdat_start):
        entries, offset = [], mdat_start
        for item_id, data in items:
            entries.append(struct.pack(">HHHII", item_id, 0, 1, offset, len(data)))
            offset += len(data)
        return full_box(b"iloc", 0, 0, bytes([0x44, 0x00]) + struct.pack(">H", len(items)) +
                        b"".join(entries))

    def meta(mdat_start):
        return full_box(b"meta", 0, 0, hdlr + pitm + iloc(mdat_start) + iinf + iref + iprp)

    head = len(ftyp) + len(meta(0)) + 8
    mdat = box(b"mdat", b"".join(data for _, data in items))
    with open(out + ".part", "wb") as f:
        f.write(ftyp + meta(head) + mdat)
    os.replace(out + ".part", out)


if __name__ == "__main__":
    if len(sys.argv) != 3:
        sys.exit(__doc__)
    main(sys.argv[1], sys.argv[2])
