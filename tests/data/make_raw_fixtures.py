#!/usr/bin/env python3
"""Writes the measurement-file fixtures raw_sample.TSM and raw_feet.TSM and
the listing and polar texts they must give (lines ended by CR LF).

The records are put together field by field here; the expected lines were
worked out by hand from the record values written next to each record.
Run from anywhere: python3 tests/data/make_raw_fixtures.py
"""
import os
import struct

HERE = os.path.dirname(os.path.abspath(__file__))

CRD, DIST, ANG, STN, PT, BKB, BS, INST, JOB, UNIT = 0, 1, 2, 3, 4, 5, 6, 129, 130, 131


class Rec:
    def __init__(self, order):
        self.b = bytearray(42)
        self.o = order  # '>' big-endian, '<' little-endian

    def u8(self, off, v):
        self.b[off] = v & 0xFF
        return self

    def text(self, off, width, s):
        data = s.encode('latin-1')
        assert len(data) <= width
        self.b[off:off + len(data)] = data
        return self

    def f32(self, off, v):
        self.b[off:off + 4] = struct.pack(self.o + 'f', v)
        return self

    def u32(self, off, v):
        self.b[off:off + 4] = struct.pack(self.o + 'I', v)
        return self

    def s16(self, off, v):
        self.b[off:off + 2] = struct.pack(self.o + 'h', v)
        return self

    def fixed(self, off, whole, thousandths):
        self.b[off:off + 4] = struct.pack(self.o + 'i', whole)
        self.b[off + 4:off + 6] = struct.pack(self.o + 'h', thousandths)
        return self

    def bytes(self):
        assert len(self.b) == 42
        return bytes(self.b)


def meas(order, kind, name, code, height, link):
    return Rec(order).u8(0, kind).text(1, 9, name).text(10, 9, code).f32(19, height).u8(41, link)


def coord(order, kind, name, code, height, n, e, z, link):
    return meas(order, kind, name, code, height, link).fixed(23, *n).fixed(29, *e).fixed(35, *z)


def dist(order, name, code, height, slope, zenith, horizontal, link):
    return meas(order, DIST, name, code, height, link).f32(23, slope).u32(27, zenith).u32(31, horizontal)


def unit(order, lu, au, tu, pu, temp, press, edm, const, mode, scale):
    return (Rec(order).u8(0, UNIT).u8(1, lu).u8(2, au).u8(3, tu).u8(4, pu).s16(5, temp)
            .s16(7, press).s16(9, edm).u8(11, const).u8(12, mode).f32(13, scale))


def write(name, records, listing, polar):
    with open(os.path.join(HERE, name + '.TSM'), 'wb') as f:
        f.write(b''.join(r.bytes() for r in records))
    for suffix, lines in (('.list.txt', listing), ('.polar.txt', polar)):
        with open(os.path.join(HERE, name + suffix), 'wb') as f:
            f.write(b''.join(l.encode('latin-1') + b'\r\n' for l in lines))


B = '>'
sample = [
    Rec(B).u8(0, INST).text(1, 10, 'TS-602    ').text(11, 4, '1.2 ').text(15, 8, 'S123456 '),
    Rec(B).u8(0, JOB).text(1, 8, 'JOB01'),
    unit(B, 0, 0, 0, 0, 68, 2992, 0, -30, 0, 1.0),
    coord(B, STN, 'S1', '', 1.6, (1000, 0), (2000, 0), (50, 0), 1),
    coord(B, BS, 'B1', '', 1.5, (1100, 0), (2000, 0), (51, 0), 1),
    dist(B, 'P1', '', 1.5, 123.456, 324005, 163800, 1),
    dist(B, 'P2', 'B7', 1.5, 10.0625, 324000, 45296, 1),   # 10.0625 is a tie: 10.063
    coord(B, CRD, 'C1', 'TREE', 0.0, (0, -250), (-12, -345), (3, -5), 1),
    meas(B, ANG, 'A1', '', 1.5, 1).u32(27, 324005).u32(31, 0),
    Rec(B).u8(0, PT).text(1, 9, 'T1').text(10, 9, 'NOCODE').fixed(19, 1, 1234).fixed(25, 5, 0).fixed(31, 0, 0),
    meas(B, BKB, 'K1', 'X', 2.0, 1).u32(27, 45296).u32(31, 1295999),
    Rec(B).u8(0, 7).text(1, 9, 'JUNK').u8(41, 1),           # kind outside the table
    dist(B, 'Q1', '', 1.5, 50.0, 324000, 0, 2),              # before its station
    coord(B, STN, 'S2', 'ST', 1.5, (0, 0), (0, 0), (0, 0), 2),
    coord(B, BS, 'B2', 'BK', 1.25, (1200, 500), (-5, -1), (0, -250), 1),
    dist(B, 'R1', '', 2.0625, 0.0, 0, 235929600 + 3661, 9),  # no station 9; degrees wrap
]
sample_listing = [
    'INST: TS-602,V1.2,No.S123456',
    'JOB:  JOB01',
    'UNIT: 0,0,0,0',
    'EDM:  20,1013,0,0,-30,1.000000',
    'STN:  S1,1.600,1000.000,2000.000,50.000',
    'BS:  B1,1.500,1100.000,2000.000,51.000',
    'DIST: P1,1.500,45.3000,90.0005,123.456',
    'DIST: P2,1.500,12.3456,90.0000,10.063,B7',
    'CRD:  C1,0.000,-0.250,-12.345,3.005,TREE',
    'ANG:  A1,1.500,0.0000,90.0005',
    'PT:   T1,1.1234,5.000,0.000',
    'BKB:  K1,2.000,12.3456,359.5959,X',
    'DIST: Q1,1.500,0.0000,90.0000,50.000',
    'STN:  S2,1.500,0.000,0.000,0.000,ST',
    'BS:  B2,1.250,1200.500,-5.001,-0.250,BK',
    'DIST: R1,2.063,1.0101,0.0000,0.000',
]
sample_polar = [
    'S1,1.600,2000.000,1000.000,50.000',
    'B2,1.250,-5.001,1200.500,-0.250,BK',
    'B1,1.500,2000.000,1100.000,51.000',
    'P1,1.500,123.456,45.3000,90.0005',
    'P2,1.500,10.063,12.3456,90.0000,B7',
    '',
    'S2,1.500,0.000,0.000,0.000,ST',
    'Q1,1.500,50.000,0.0000,90.0000',
]

L = '<'
feet = [
    Rec(L).u8(0, INST).text(1, 10, 'KLX420\0\0\0\0').text(11, 4, '2.0').text(15, 8, '        '),
    unit(L, 1, 1, 1, 2, 68, 2992, 12, 5, 1, 0.98),
    coord(L, STN, 'S1', '', 1.6, (1000, 0), (2000, 0), (50, 0), 7),
    dist(L, 'P1', '', 1.5, 123.456, 324005, 163800, 7),
    coord(L, BS, 'B1', '', 1.5, (100, 0), (1000, 0), (0, -250), 7),
    unit(L, 7, 2, 5, 0, 68, 2992, -7, -100, 3, 1.03),
    dist(L, 'P2', '', 1.5, 100.0, 324000, 81000, 7),
    Rec(L).u8(0, JOB),
]
feet_listing = [
    'INST: KLX420,V2.0,No.',
    'UNIT: 1,1,1,2',
    'EDM:  68,29.92,12,1,5,0.980000',
    'STN:  S1,5.25,3280.84,6561.68,164.04',
    'DIST: P1,4.92,50.5556,100.0015,405.04',
    'BS:  B1,4.92,328.08,3280.84,-0.82',
    'UNIT: 1,2,1,0',
    'EDM:  68,1013,-7,0,0,1.000000',
    'DIST: P2,4.92,400.000,1600.000,328.08',
    'JOB:  ',
]
feet_polar = [
    'S1,5.25,6561.68,3280.84,164.04',
    'B1,4.92,3280.84,328.08,-0.82',
    'P1,4.92,405.04,808.889,1600.025',
    'P2,4.92,328.08,400.000,1600.000',
]

write('raw_sample', sample, sample_listing, sample_polar)
write('raw_feet', feet, feet_listing, feet_polar)
