"""Writes a big 8-bit grey PNG a row at a time, never holding the picture:
grey_png.py PATH SIDE [ramp]. Flat black by default; with "ramp", each row a ramp shifted by
one, so that the picture is no flat field."""
import struct
import sys
import zlib


def chunk(kind, data):
    crc = zlib.crc32(kind + data) & 0xFFFFFFFF
    return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", crc)


def main(path, side, ramp):
    pack = zlib.compressobj(6)
    flat = bytes(side + 1)
    shifted = bytes(range(256)) * (side // 256 + 2)
    data = bytearray()
    for y in range(side):
        data += pack.compress(b"\0" + shifted[y % 256 : y % 256 + side] if ramp else flat)
    data += pack.flush()
    with open(path, "wb") as out:
        out.write(b"\x89PNG\r\n\x1a\n")
        out.write(chunk(b"IHDR", struct.pack(">IIBBBBB", side, side, 8, 0, 0, 0, 0)))
        out.write(chunk(b"IDAT", bytes(data)) + chunk(b"IEND", b""))


if __name__ == "__main__":
    main(sys.argv[1], int(sys.argv[2]), len(sys.argv) > 3 and sys.argv[3] == "ramp")
