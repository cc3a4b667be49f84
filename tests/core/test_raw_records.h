// Builds 42-byte raw measurement records field by field for the tests, in
// either byte order, independent of the decoder's own readers.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "rawconv/rawconv.h"

// The record is a 42-byte string, so records can be joined into streams with plain concatenation.
// Byte 0 holds the kind and every other byte starts as NUL, so a field that is never set reads as
// zero or as empty text.
class RawRecordBuilder {
public:
    // bigEndian sets the order of every multi-byte field that Put writes. Single bytes and text
    // come out the same in either order.
    explicit RawRecordBuilder(int kind, bool bigEndian = true) : bytes_(42, '\0'), big_(bigEndian) {
        bytes_[0] = static_cast<char>(kind);
    }
    // Only the low eight bits of v are stored. The offset is not checked, so off must be below 42.
    RawRecordBuilder& U8(std::size_t off, int v) {
        bytes_[off] = static_cast<char>(v & 0xFF);
        return *this;
    }
    // Copies the text's bytes (no NUL added); the rest of the field stays NUL.
    RawRecordBuilder& Text(std::size_t off, const std::string& s) {
        // Replacing s.size() bytes with s overwrites them in place and keeps the size at 42, but
        // only while off plus the text's length stays within the record. A text running past byte
        // 41 would lengthen the record.
        bytes_.replace(off, s.size(), s);
        return *this;
    }
    RawRecordBuilder& U16(std::size_t off, std::uint16_t v) { return Put(off, v, 2); }
    // The signed value is written as its two's-complement bit pattern, so -2 becomes 0xFFFE.
    RawRecordBuilder& S16(std::size_t off, std::int16_t v) { return Put(off, static_cast<std::uint16_t>(v), 2); }
    RawRecordBuilder& U32(std::size_t off, std::uint32_t v) { return Put(off, v, 4); }
    RawRecordBuilder& S32(std::size_t off, std::int32_t v) { return Put(off, static_cast<std::uint32_t>(v), 4); }
    // memcpy copies the float's bit pattern unchanged, so NaN, infinities and signed zeros
    // survive. For example, 1.0f is 0x3F800000, which is written as 3F 80 00 00 in big-endian
    // order.
    RawRecordBuilder& F32(std::size_t off, float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return Put(off, bits, 4);
    }
    // A fixed-point field takes six bytes: a 32-bit whole part, then a 16-bit thousandths part
    // right after it.
    RawRecordBuilder& Fixed(std::size_t off, std::int32_t whole, std::int16_t thousandths) {
        S32(off, whole);
        return S16(off + 4, thousandths);
    }
    // Common frame of the measurement kinds.
    RawRecordBuilder& Frame(const std::string& name, const std::string& code, float height, int link) {
        Text(1, name);
        Text(10, code);
        F32(19, height);
        return U8(41, link);
    }
    const std::string& str() const { return bytes_; }
    // This implicit conversion lets a builder expression stand wherever a std::string is expected,
    // as in the Raw* helpers' returns and the test tables.
    operator std::string() const { return bytes_; }

private:
    // Writes the low width bytes of v, most significant first when big-endian. For v = 0x0102 and
    // width 2, big-endian gives 01 02 and little-endian gives 02 01. Bits above width * 8 are
    // dropped.
    RawRecordBuilder& Put(std::size_t off, std::uint32_t v, int width) {
        for (int i = 0; i < width; ++i) {
            int shift = big_ ? 8 * (width - 1 - i) : 8 * i;
            bytes_[off + i] = static_cast<char>((v >> shift) & 0xFF);
        }
        return *this;
    }
    std::string bytes_;
    bool big_;
};

// Builds a kind 129 record with a 10-byte model at 1, a 4-byte version at 11 and an 8-byte serial
// at 15. It holds only text, so it is always built in the default order.
inline std::string RawInst(const std::string& model10, const std::string& version4 = "1.0 ",
                           const std::string& serial8 = "12345678") {
    return RawRecordBuilder(129).Text(1, model10).Text(11, version4).Text(15, serial8);
}

inline std::string RawStn(const std::string& name, const std::string& code, float ih, std::int32_t n,
                          std::int32_t e, std::int32_t z, int link, bool big = true) {
    // Builds a kind 3 station. The north, east and elevation values are whole numbers at 23, 29
    // and 35, with their thousandths left zero.
    return RawRecordBuilder(3, big).Frame(name, code, ih, link).Fixed(23, n, 0).Fixed(29, e, 0).Fixed(35, z, 0);
}

inline std::string RawBs(const std::string& name, const std::string& code, float th, std::int32_t n,
                         std::int32_t e, std::int32_t z, int link, bool big = true) {
    // Builds a kind 6 backsight with the station's layout; the target height takes the place of
    // the instrument height.
    return RawRecordBuilder(6, big).Frame(name, code, th, link).Fixed(23, n, 0).Fixed(29, e, 0).Fixed(35, z, 0);
}

inline std::string RawDist(const std::string& name, const std::string& code, float th, float slope,
                           std::uint32_t zenith, std::uint32_t horizontal, int link, bool big = true) {
    // Builds a kind 1 distance: the slope float goes at 23, and the two 32-bit angle values go at
    // 27 and 31.
    return RawRecordBuilder(1, big).Frame(name, code, th, link).F32(23, slope).U32(27, zenith).U32(31, horizontal);
}

// UNIT record: codes, temperature (F), pressure (1/100 inHg), EDM value,
// EDM constant, EDM mode, scale factor.
inline std::string RawUnit(int length, int angle, int tempUnit, int pressUnit, std::int16_t temp,
                           std::int16_t press, std::int16_t edm, int edmConst, int edmMode, float scale,
                           bool big = true) {
    // Builds a kind 131 record: four one-byte codes at 1 to 4, then 16-bit values at 5, 7 and 9,
    // the constant and mode bytes at 11 and 12, and the scale float at 13.
    return RawRecordBuilder(131, big)
        .U8(1, length).U8(2, angle).U8(3, tempUnit).U8(4, pressUnit)
        .S16(5, temp).S16(7, press).S16(9, edm).U8(11, edmConst).U8(12, edmMode).F32(13, scale);
}

// The walk as the export is defined: for each station a full wrap-around
// pass over all link bytes, BS lines inserted right after the station line,
// DIST lines added at the end.
inline std::vector<std::string> PlainWalk(const std::string& raw) {
    std::vector<std::string> out;
    // Integer division drops any trailing partial record.
    const std::size_t n = raw.size() / 42;
    // Bytes are read as unsigned so that kinds such as 129 or 200 compare as positive numbers.
    auto at = [&](std::size_t i, std::size_t off) { return static_cast<unsigned char>(raw[42 * i + off]); };
    for (std::size_t i = 0; i < n; ++i) {
        if (at(i, 0) != 3) continue;
        // An empty line separates each station's block from the block before it; none comes before
        // the first station.
        if (!out.empty()) out.emplace_back();
        out.push_back(RawExportText(raw.substr(42 * i, 42)));
        // s indexes the station's line. Each backsight is inserted at s + 1, so backsights end up
        // right after the station in the reverse of the order the walk meets them.
        const std::size_t s = out.size() - 1;
        const unsigned char link = at(i, 41);
        // j runs from 1 to n - 1, so every other record is visited once, starting after the
        // station and wrapping to the front. For n = 5 and i = 3, the walk visits 4, 0, 1 and 2.
        // Stations sharing the link add nothing, since only kinds 6 and 1 give lines.
        for (std::size_t j = 1; j < n; ++j) {
            std::size_t k = i + j;
            if (k >= n) k -= n;
            if (at(k, 41) != link) continue;
            if (at(k, 0) == 6)
                out.insert(out.begin() + static_cast<std::ptrdiff_t>(s) + 1, RawExportText(raw.substr(42 * k, 42)));
            else if (at(k, 0) == 1)
                out.push_back(RawExportText(raw.substr(42 * k, 42)));
        }
    }
    return out;
}
