#!/usr/bin/python3
"""Writes the zip and npz fixtures of the archive-reader and voice-style tests.

Every archive is made by a real tool: Python's zipfile, 7-Zip, Info-ZIP's zip
and NumPy's savez / savez_compressed. Usage: make_archives.py OUTPUT_FOLDER
"""
import os
import random
import shutil
import subprocess
import sys
import tempfile
import zipfile

import numpy as np

VOICE_IDS = [
    "expr-voice-2-f", "expr-voice-2-m", "expr-voice-3-f", "expr-voice-3-m",
    "expr-voice-4-f", "expr-voice-4-m", "expr-voice-5-f", "expr-voice-5-m",
]


def payload():
    """Content that makes every method work hard: incompressible bytes
    repeated more than 32 KiB apart (Deflate64's long distances), a run long
    enough for its 16-bit lengths, and plain text."""
    rng = random.Random(1234)
    noise = bytes(rng.getrandbits(8) for _ in range(40000))
    text = b"".join(b"line %d of the style fixture\n" % i for i in range(3000))
    return noise + noise + b"a" * 70000 + text + noise[:1000]


def voice_table(index, rows=400, columns=256):
    """Row r, column c of voice `index` holds index * 1000 + r + c / 512,
    exact in float32, so the tests can recompute every value."""
    r = np.arange(rows, dtype=np.float64).reshape(rows, 1)
    c = np.arange(columns, dtype=np.float64).reshape(1, columns)
    return (index * 1000 + r + c / 512).astype("<f4")


# The program of Debian's 7zip package, which the set-up installs (7z is
# p7zip's, which it does not), so every machine makes the same archives.
SEVEN_ZIP = "7zz"


def run(*args, cwd):
    subprocess.run(args, cwd=cwd, check=True, stdout=subprocess.DEVNULL)


def main(out):
    os.makedirs(out, exist_ok=True)
    data = payload()
    with open(os.path.join(out, "payload.bin"), "wb") as f:
        f.write(data)

    # Python's zipfile: stored, Deflate, BZIP2, LZMA in one archive.
    with zipfile.ZipFile(os.path.join(out, "python_methods.zip"), "w") as z:
        for name, method in [("stored.bin", zipfile.ZIP_STORED), ("deflate.bin", zipfile.ZIP_DEFLATED),
                             ("bzip2.bin", zipfile.ZIP_BZIP2), ("lzma.bin", zipfile.ZIP_LZMA)]:
            z.writestr(zipfile.ZipInfo(name), data, compress_type=method)
        z.writestr(zipfile.ZipInfo("empty.bin"), b"", compress_type=zipfile.ZIP_DEFLATED)
    # The longest comment an archive can carry.
    with zipfile.ZipFile(os.path.join(out, "python_comment.zip"), "w", compression=zipfile.ZIP_DEFLATED) as z:
        z.writestr("payload.bin", data)
        z.comment = bytes(range(256)) * 255 + b"x" * 255

    with tempfile.TemporaryDirectory() as work:
        with open(os.path.join(work, "payload.bin"), "wb") as f:
            f.write(data)
        # 7-Zip: Deflate64, BZIP2, LZMA and XZ members.
        for method in ["Deflate64", "BZip2", "LZMA", "XZ"]:
            target = os.path.join(out, "7z_%s.zip" % method.lower())
            if os.path.exists(target):
                os.remove(target)
            run(SEVEN_ZIP, "a", "-bd", "-tzip", "-mm=" + method, target, "payload.bin", cwd=work)
        # Info-ZIP with zip64 forced: zip64 extra fields in the central
        # directory and the zip64 end records.
        target = os.path.join(out, "zip64_forced.zip")
        if os.path.exists(target):
            os.remove(target)
        run("zip", "-q", "-fz", target, "payload.bin", cwd=work)

    # NumPy: eight voices stored and deflated.
    arrays = {vid: voice_table(i) for i, vid in enumerate(VOICE_IDS)}
    np.savez(os.path.join(out, "voices_stored.npz"), **arrays)
    np.savez_compressed(os.path.join(out, "voices_deflated.npz"), **arrays)

    # Encrypted voice members: ZipCrypto by Info-ZIP and 7-Zip, AES by 7-Zip.
    with tempfile.TemporaryDirectory() as work:
        np.save(os.path.join(work, "expr-voice-2-f.npy"), arrays["expr-voice-2-f"])
        for name, tool in [("encrypted_zip.npz", ["zip", "-q", "-P", "secret"]),
                           ("encrypted_7z.npz", [SEVEN_ZIP, "a", "-bd", "-tzip", "-psecret"]),
                           ("encrypted_7z_aes.npz", [SEVEN_ZIP, "a", "-bd", "-tzip", "-psecret", "-mem=AES256"])]:
            target = os.path.join(out, name)
            if os.path.exists(target):
                os.remove(target)
            run(*tool, target, "expr-voice-2-f.npy", cwd=work)


if __name__ == "__main__":
    main(sys.argv[1])
