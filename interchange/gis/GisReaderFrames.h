// What the GIS reader process (tslink-gis-reader) sends back to the
// program that started it, on its standard output: frames of one tag byte,
// the payload's length (4 bytes, little-endian) and the payload. Plain C++,
// no GDAL, so both sides share it.
//
//   'P' a coordinate line        'N' a notice for the user
//   'L' a layer: '1' (points) or '0', then its name
//   'E' the reader's error (last) 'D' done (last)
#pragma once

#include <cstddef>
#include <string>

namespace gisreader {

constexpr char kPoint = 'P';
constexpr char kNotice = 'N';
constexpr char kLayer = 'L';
constexpr char kError = 'E';
constexpr char kDone = 'D';

// No frame of a sound reader comes near this: a longer one is damage.
constexpr std::size_t kMaxPayload = 1 << 24;

// One frame's bytes.
std::string Frame(char tag, const std::string& payload);

// Takes the bytes as they come and hands out whole frames.
class FrameReader {
public:
    void Feed(const char* data, std::size_t size) { buffer_.append(data, size); }
    // The next whole frame, false when none is complete yet or the bytes
    // are not frames (Broken()).
    bool Next(char& tag, std::string& payload);
    // Bytes that cannot be frames: an unknown tag or a length over
    // kMaxPayload.
    bool Broken() const { return broken_; }
    // Bytes left over that do not make a whole frame.
    bool Pending() const { return used_ < buffer_.size(); }

private:
    std::string buffer_;
    std::size_t used_ = 0;
    bool broken_ = false;
};

} // namespace gisreader
