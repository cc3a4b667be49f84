#!/usr/bin/env python3
"""Writes the damaged input files of tests/data/bad (seeded, so the same
bytes every time). README.md in this folder says what each one breaks.
Inputs of a megabyte and more are made by the tests themselves."""
import os
import random
import struct

here = os.path.dirname(os.path.abspath(__file__))
r = random.Random(20261215)


def put(name, data):
    with open(os.path.join(here, name), "wb") as f:
        f.write(data)


def junk(n):
    return bytes(r.randrange(256) for _ in range(n))


def line(pt, code, n, e, z):
    return (pt.ljust(9) + code.ljust(9) + n.ljust(12) + e.ljust(12) + z.ljust(12)).encode()


good = line("P1", "TREE", "1234.567", "-12.5", "0.000")

# Job files
put("junk.BDT", junk(3000))
put("nul_fields.BDT", b"\r\n".join([
    good,
    b"\0\0\0\0\0\0\0\0\0" + good[9:],                 # PT all NUL bytes
    b"P\x002" + good[3:],                             # NUL inside PT
    good[:18] + b"\0" * 12 + good[30:],               # N all NUL bytes
    b"\0" * 54,
    good,
]) + b"\r\n")
put("torn_lines.BDT", good[:5] + b"\r" + good[:20] + b"\n" + good[:35] + b"\r\n" + good[:50] +
    b"\r\r\n\n" + good + b"\n\r" + good[:41])
put("over_long.BDT", good + b"X" * 250 + b"\r\n" + good.replace(b" ", b"\t") + b"\r\n" +
    b"," * 400 + b"\r\n" + good + b"\r\n")

# Measurement files
inst = bytes([129]) + b"TS-602".ljust(20, b"\0") + b"1.2".ljust(6, b"\0") + b"S123456".ljust(15, b"\0")
assert len(inst) == 42


def rec(kind, body=None):
    b = bytearray(junk(42) if body is None else body)
    b[0] = kind
    return bytes(b)


put("size85.TSM", inst + rec(1) + b"\x03")
put("size41.TSM", inst[:41])
put("first_crd.TSM", rec(0) + inst)
put("random_kinds.TSM", inst + b"".join(rec(r.choice([0, 1, 2, 3, 4, 5, 6, 7, 64, 128, 129, 130, 131, 255]))
                                       for _ in range(60)))
nan = struct.pack(">f", float("nan"))
inf = struct.pack(">f", float("inf"))
dist = bytearray(42)
dist[0] = 1
dist[1:10] = b"ABCDEFGHI"                    # name without its NUL
dist[10:19] = b"\xff" * 9                    # code of 0xFF bytes
dist[19:23] = nan
dist[23:27] = inf
dist[27:35] = b"\xff" * 8                    # angles far beyond 360 degrees
put("unit_junk.TSM", inst + rec(131, b"\xff" * 42) + bytes(dist) + rec(130, b"\x82" + b"\xff" * 41) +
    rec(3, b"\x03" + b"\x80" * 41))

# Interchange files
put("nul.csv", b"\"P\x001\",1\x002.5,3,4,C\x00D\r\n\x00\x00\x00\r\n\"\x00\",\"\x00\"\"\",,\r\nP2,1,2,3\r\n")
put("unbalanced.csv", b"\"P1,1,2,3,CODE\r\n\"P2\",\"1,2,3\r\nP3\",1,2,3,\"\"\"\r\n\"\r\n\"\"\"\r\n")
put("junk.csv", junk(3000))
put("nul.pts", b"P\x001,1,2,3,C\x00D\r\n\x00,\x00,\x00,\x00,\x00\r\nP2,1,2,3,X\r\n")
put("commas.pts", b"," * 120 + b"\r\nP1" + b"," * 120 + b"\r\n,,,,,,,,,,,P9,1,2,3\r\n")
put("junk.pts", junk(3000))

# Settings files
put("junk.Commpara", junk(3000))
put("broken.Commpara", b"[ComPort1\r\nPort=\x00\x01\r\nBaudRate=fast\r\nStopBits=9\r\nDataBits=-3\r\n"
    b"Parity=\xff\r\nFlowControl=\r\n=orphan\r\n[UserDefFormat1]\r\nDefOrderWord=0123\r\n"
    b"DefName=Late\r\nDefFileExt=dat\r\n[UserDefFormat1]\r\nDefName=\r\nDefFileExt=x\r\n"
    b"DefOrderWord=abcdef\r\n")
put("ext_path.Commpara", b"[UserDefFormat1]\r\nDefName=Escape\r\nDefFileExt=../\r\nDefOrderWord=012340\r\n")
