"""Benchmark payloads from a fixed seed, the same bytes on every run.
   gen.py small FOLDER COUNT      text files of 1 to 64 KiB in nested folders
   gen.py large FOLDER COUNT MB   files of mixed data: word text, base64, random
"""
import base64
import itertools
import os
import random
import sys

rng = random.Random(20261216)
syllables = ["ka", "lo", "mir", "ten", "sa", "ri", "po", "gun", "de", "vel", "tor", "an",
             "ex", "qu", "is", "ul", "bra", "nd", "set", "up", "fi", "le", "wo", "rk"]
words = ["".join(rng.choices(syllables, k=rng.randint(1, 4))) for _ in range(3000)]
cumulative = list(itertools.accumulate(1.0 / (i + 1) for i in range(len(words))))  # Zipf-like, as in real text


def text(size):
    out, length = [], 0
    while length < size:
        line = " ".join(rng.choices(words, cum_weights=cumulative, k=rng.randint(4, 14))) + ".\n"
        out.append(line)
        length += len(line)
    return "".join(out).encode()[:size]


def small(folder, count):
    for i in range(count):
        depth = 1 + i % 4
        parts = ["dir%d" % ((i * 7 + level * 3) % (5 + level)) for level in range(depth)]
        path = os.path.join(folder, *parts)
        os.makedirs(path, exist_ok=True)
        with open(os.path.join(path, "file%04d.txt" % i), "wb") as f:
            f.write(text(rng.randint(1024, 65536)))


def large(folder, count, megabytes):
    os.makedirs(folder, exist_ok=True)
    pool = text(4 << 20)  # slices of a text pool: matches inside a chunk, not across
    chunk = 1 << 20
    for i in range(count):
        with open(os.path.join(folder, "large%d.bin" % i), "wb") as f:
            for _ in range(megabytes):
                kind = rng.random()
                if kind < 0.25:  # already compressed
                    f.write(rng.randbytes(chunk))
                elif kind < 0.55:  # base64 text of random bytes
                    f.write(base64.encodebytes(rng.randbytes(chunk * 3 // 4))[:chunk].ljust(chunk, b"="))
                else:
                    start = rng.randrange(len(pool) - chunk)
                    f.write(pool[start:start + chunk])


if sys.argv[1] == "small":
    small(sys.argv[2], int(sys.argv[3]))
else:
    large(sys.argv[2], int(sys.argv[3]), int(sys.argv[4]))
