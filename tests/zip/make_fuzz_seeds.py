#!/usr/bin/python3
"""Writes the small seed corpus of the archive and .npy fuzz target: tiny
archives of every method, made by the same real tools as the test archives
(Zstandard through libzstd), and a few .npy members of their own.
Usage: make_fuzz_seeds.py OUTPUT_FOLDER
"""
import ctypes
import io
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import zipfile
import zlib

import numpy as np


def npy(array):
    buf = io.BytesIO()
    np.save(buf, array)
    return buf.getvalue()


def zstd_compress(data):
    lib = ctypes.CDLL("libzstd.so.1")
    lib.ZSTD_compressBound.restype = ctypes.c_size_t
    lib.ZSTD_compress.restype = ctypes.c_size_t
    bound = lib.ZSTD_compressBound(ctypes.c_size_t(len(data)))
    out = ctypes.create_string_buffer(bound)
    n = lib.ZSTD_compress(out, ctypes.c_size_t(bound), data, ctypes.c_size_t(len(data)), 3)
    return out.raw[:n]


def zstd_zip(name, data):
    """One Zstandard member with headers written here: no tool writes them."""
    packed = zstd_compress(data)
    crc = zlib.crc32(data)
    raw = name.encode()
    local = struct.pack("<IHHHHHIIIHH", 0x04034B50, 63, 0, 93, 0, 0, crc, len(packed), len(data), len(raw), 0) + raw
    central = struct.pack("<IHHHHHHIIIHHHHHII", 0x02014B50, 63, 63, 0, 93, 0, 0, crc, len(packed), len(data),
                          len(raw), 0, 0, 0, 0, 0, 0) + raw
    directory_at = len(local) + len(packed)
    end = struct.pack("<IHHHHIIH", 0x06054B50, 0, 0, 1, 1, len(central), directory_at, 0)
    return local + packed + central + end


def main(out):
    os.makedirs(out, exist_ok=True)
    style = npy((np.arange(24, dtype="<f4") / 4).reshape(6, 4))
    seeds = {"npy_v1.npy": style, "npy_1d.npy": npy(np.arange(5, dtype="<f4"))}
    v2 = bytearray(style)
    v2[6] = 2
    header_length = struct.unpack("<H", style[8:10])[0]
    seeds["npy_v2.npy"] = bytes(v2[:8]) + struct.pack("<I", header_length) + bytes(v2[10:])

    for label, method in [("stored", zipfile.ZIP_STORED), ("deflate", zipfile.ZIP_DEFLATED),
                          ("bzip2", zipfile.ZIP_BZIP2), ("lzma", zipfile.ZIP_LZMA)]:
        buf = io.BytesIO()
        with zipfile.ZipFile(buf, "w", compression=method) as z:
            z.writestr("expr-voice-2-f.npy", style)
        seeds["python_%s.zip" % label] = buf.getvalue()
    buf = io.BytesIO()
    np.savez_compressed(buf, **{"expr-voice-2-f": np.ones((3, 2), dtype="<f4")})
    seeds["savez_compressed.npz"] = buf.getvalue()
    seeds["zstd.zip"] = zstd_zip("expr-voice-2-f.npy", style)

    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "expr-voice-2-f.npy"), "wb") as f:
            f.write(style * 3)
        for method in ["Deflate64", "XZ"]:
            target = os.path.join(work, method + ".zip")
            subprocess.run(["7zz", "a", "-bd", "-tzip", "-mm=" + method, target, "expr-voice-2-f.npy"], cwd=work,
                           check=True, stdout=subprocess.DEVNULL)
            with open(target, "rb") as f:
                seeds["7z_%s.zip" % method.lower()] = f.read()
        target = os.path.join(work, "zip64.zip")
        subprocess.run(["zip", "-q", "-fz", target, "expr-voice-2-f.npy"], cwd=work, check=True)
        with open(target, "rb") as f:
            seeds["zip64_forced.zip"] = f.read()

    for name, data in seeds.items():
        with open(os.path.join(out, name), "wb") as f:
            f.write(data)


if __name__ == "__main__":
    main(sys.argv[1])
