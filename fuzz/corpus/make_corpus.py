#!/usr/bin/env python3
"""Writes the fuzzers' seed corpus: small valid files and the odd corners of each format.

Run by hand from anywhere; it rewrites fuzz/corpus/skn/, fuzz/corpus/texture/ and
fuzz/corpus/cut/.
"""
import pathlib
import struct

HERE = pathlib.Path(__file__).resolve().parent

SKN = {
    "two-faces.skn": "skin v1 7 faces 2\n0 1 2\n2 0 1\na b c d e f 3\n"
                     "0.25 0.5\n0.75 1\n1 0\npositions 3\n"
                     "1 2 3 0 0 1\n4 5 6 0 1 0\n7 8 9 1 0 0\n",
    "one-line.skn": "a b 0 f 1 0 1 2 a b c d e f 3 0 0 1 0 0 1 p 3 "
                    "0 0 0 0 0 1 1 0 0 0 0 1 0 1 0 0 0 1",
    "crlf.skn": "kelo head\r\n1\r\nfaces 1\r\n0 1 2\r\nx x x x x x 3\r\n"
                "0 0\r\n1 0\r\n0 1\r\nverts 3\r\n-1 -1 0 0 0 -1\r\n"
                "1 -1 0 0 0 -1\r\n0 1 0 0 0 -1\r\n",
    "no-faces.skn": "a b 0 f 0 a b c d e f 0 p 0",
    "fewer-positions.skn": "a b 0 f 1 2 1 0 a b c d e f 3 0.5 0.25 1 1 0.125 0.75 "
                           "p 2 1 1 1 0 0 1 2 2 2 0 1 0",
    "more-positions.skn": "a b 0 f 1 1 0 1 a b c d e f 2 0.5 0.25 1 1 p 3 "
                          "1 1 1 0 0 1 2 2 2 0 1 0 9 9 9 9 9 9 trailing text",
    "number-forms.skn": "a b -7 f +1 0 +0 -0 a b c d e f 1 .5 5. p 1 "
                        "1e3 -2.5E-3 +.25 1e-40 3.4e38 -0\t",
    "tabs-and-blanks.skn": "\t\va\fb\n\n+3\rf\t1 0 0 0\n\na b c d e f 1 0 0 p 1 1 2 3 4 5 6\n",
}


def bmp(width, height, bits, rows, palette=b"", header=40, compression=0, masks=b""):
    """A BMP with the given rows of pixel bytes (each padded to four bytes)."""
    stride = (width * bits + 31) // 32 * 4
    pixels = b"".join(r.ljust(stride, b"\0") for r in rows)
    if header == 12:
        info = struct.pack("<IHHHH", 12, width, abs(height), 1, bits)
    else:
        info = struct.pack("<IiiHHIIiiII", header, width, height, 1, bits, compression,
                           len(pixels), 2835, 2835, len(palette) // 4, 0)
        info += masks
        info = info.ljust(header + len(masks), b"\0")
    offset = 14 + len(info) + len(palette)
    head = b"BM" + struct.pack("<IHHI", offset + len(pixels), 0, 0, offset)
    return head + info + palette + pixels


def tga(image_type, width, height, bits, data, cmap=b"", cmap_bits=0, descriptor=0, ident=b""):
    cmap_len = len(cmap) // (cmap_bits // 8) if cmap_bits else 0
    head = struct.pack("<BBBHHBHHHHBB", len(ident), 1 if cmap_bits else 0, image_type, 0,
                       cmap_len, cmap_bits, 0, 0, width, height, bits, descriptor)
    return head + ident + cmap + data


GREY4 = b"\0\0\0\0" + b"\x55\x55\x55\0" + b"\xaa\xaa\xaa\0" + b"\xff\xff\xff\0"
TEXTURES = {
    "rgb24-3x2.bmp": bmp(3, 2, 24, [b"\0\0\xff\0\xff\0\xff\0\0", b"\xff\xff\xff" * 3]),
    "rgb24-top-down.bmp": bmp(2, -2, 24, [b"\x10\x20\x30" * 2, b"\x40\x50\x60" * 2]),
    "rgb32-2x2.bmp": bmp(2, 2, 32, [b"\1\2\3\4" * 2, b"\5\6\7\x08" * 2]),
    "bitfields16.bmp": bmp(2, 1, 16, [b"\x1f\x00\xe0\x07"], compression=3,
                           masks=struct.pack("<III", 0xF800, 0x07E0, 0x001F)),
    "palette8.bmp": bmp(4, 2, 8, [b"\0\1\2\3", b"\3\2\1\0"], palette=GREY4),
    "palette4.bmp": bmp(4, 1, 4, [b"\x01\x23"], palette=GREY4),
    "mono1.bmp": bmp(9, 1, 1, [b"\xa5\x80"], palette=GREY4[:8]),
    "os2-core.bmp": bmp(2, 1, 24, [b"\1\2\3\4\5\6"], header=12),
    "v5-header.bmp": bmp(1, 1, 24, [b"\xff\0\0"], header=124),
    "rgb24-2x2.tga": tga(2, 2, 2, 24, b"\0\0\xff\0\xff\0\xff\0\0\xff\xff\xff"),
    "rgba32-top-left.tga": tga(2, 1, 2, 32, b"\1\2\3\x80\4\5\6\xff", descriptor=0x28,
                               ident=b"id"),
    "rle24.tga": tga(10, 4, 2, 24, b"\x83\x10\x20\x30" + b"\x01\1\2\3\4\5\6" + b"\x81\7\7\7"),
    "grey8.tga": tga(3, 2, 2, 8, b"\x00\x40\x80\xff"),
    "rle-grey8.tga": tga(11, 3, 1, 8, b"\x82\x7f"),
    "cmap8.tga": tga(1, 2, 1, 8, b"\0\1", cmap=b"\0\0\xff\0\xff\0", cmap_bits=24),
    "rle-cmap8.tga": tga(9, 4, 1, 8, b"\x83\x01", cmap=b"\0\0\xff\0\xff\0", cmap_bits=24),
    "rgb16.tga": tga(2, 2, 1, 16, b"\x1f\x00\xe0\x03"),
}


def grid_skn(side):
    """A side x side grid of squares, two faces each: a mesh of a few pages."""
    faces = []
    for y in range(side):
        for x in range(side):
            a = y * (side + 1) + x
            faces += [f"{a} {a + 1} {a + side + 1}", f"{a + 1} {a + side + 2} {a + side + 1}"]
    points = [(x, y) for y in range(side + 1) for x in range(side + 1)]
    uvs = [f"{x / side:.3f} {y / side:.3f}" for x, y in points]
    positions = [f"{x} {y} 0 0 0 1" for x, y in points]
    return (f"kelo head 1 faces {len(faces)}\n" + "\n".join(faces) +
            f"\na b c d e f {len(points)}\n" + "\n".join(uvs) +
            f"\npositions {len(points)}\n" + "\n".join(positions) + "\n")


def cut_trailer(first, second, second_mapped_first):
    """The cut fuzzer's last five bytes: where each file is cut, and which is mapped first."""
    return struct.pack("<HHB", int(first * 0xFFFF), int(second * 0xFFFF),
                       1 if second_mapped_first else 0)


def gradient(width, height, channels):
    return [bytes((x * 5 + y * channels + c) % 256 for x in range(width) for c in range(channels))
            for y in range(height)]


# Files of a few pages, so that a cut leaves whole pages past the end.
CUT = {
    "bmp24-48x40-half.bmp": bmp(48, 40, 24, gradient(48, 40, 3)) + cut_trailer(0.5, 0.9, False),
    "bmp24-top-down-late.bmp": bmp(48, -40, 24, gradient(48, 40, 3)) + cut_trailer(0.97, 0.3, True),
    "tga32-40x40-early.tga": tga(2, 40, 40, 32, b"".join(gradient(40, 40, 4)))
                             + cut_trailer(0.2, 0.6, True),
    "tga-rle-raw-packets.tga": tga(10, 128, 24, 24, b"".join(
        b"\x7f" + bytes((k * 7 + i) % 256 for i in range(128 * 3)) for k in range(24)))
                               + cut_trailer(0.7, 0.1, False),
    "grid-16.skn": grid_skn(16).encode() + cut_trailer(0.4, 0.8, False),
    "grid-16-whole.skn": grid_skn(16).encode() + cut_trailer(1.0, 0.999, True),
}


def main():
    for folder, files in (("skn", SKN), ("texture", TEXTURES), ("cut", CUT)):
        out = HERE / folder
        out.mkdir(exist_ok=True)
        for old in out.iterdir():
            old.unlink()
        for name, content in files.items():
            data = content.encode() if isinstance(content, str) else content
            (out / name).write_bytes(data)
    # One real mesh small enough for the fuzzer's input length.
    sample = HERE.parents[1] / "samples" / "m-kelo-body-01.skn"
    (HERE / "skn" / sample.name).write_bytes(sample.read_bytes())


if __name__ == "__main__":
    main()
