// The measurement listing and the polar export lines of a whole stream of
// raw records, written piece by piece: records are read a block at a time
// and text leaves in blocks, so the memory used stays the same whatever the
// size of the stream (and of the text: stations that share a link byte can
// make the export far larger than the stream).
//
// The texts are byte for byte those of RawListingFileText and
// RawExportFileText.
#pragma once

#include <cstddef>
#include <string>

#include "records/FileIO.h"

// Raw records read in blocks.
class RawRecordSource {
public:
    virtual ~RawRecordSource() = default;
    // Whole records in the stream (a trailing partial record is not one).
    virtual std::size_t Count() const = 0;
    // Copies records first .. first + count - 1 (42 bytes each) to `out`.
    virtual bool Read(std::size_t first, std::size_t count, unsigned char* out, std::string& error) = 0;
};

// A stream held in memory (the main window's RawStream).
class RawMemorySource : public RawRecordSource {
public:
    explicit RawMemorySource(const std::string& stream) : stream_(stream) {}
    std::size_t Count() const override;
    bool Read(std::size_t first, std::size_t count, unsigned char* out, std::string& error) override;

private:
    const std::string& stream_;
};

// A *.TSM file. A regular file is read where it lies; anything else (a
// pipe, standard input) is first copied to a scratch file, since the export
// reads the records more than once and a refused file must give no text.
class RawFileSource : public RawRecordSource {
public:
    // Opens the file and checks it as CheckRawFile does. False with the
    // system's reason, "size not a multiple of 42" or "first record is not
    // INST".
    bool Open(const std::string& path, std::string& error);
    // The same for standard input.
    bool OpenStandardInput(std::string& error);
    std::size_t Count() const override { return count_; }
    bool Read(std::size_t first, std::size_t count, unsigned char* out, std::string& error) override;

private:
    bool Take(std::string& error);
    InputFile file_;
    ScratchFile copy_;
    bool copied_ = false;
    std::size_t count_ = 0;
};

// Where the text goes, block by block.
class TextSink {
public:
    virtual ~TextSink() = default;
    virtual bool Write(const char* data, std::size_t size, std::string& error) = 0;
};

// Which side failed when a write below returns false.
enum class RawTextFailure { None, Input, Output, Scratch };

// The listing of every record, each line ended by CR LF (RawListingFileText).
// Applies the INST and UNIT records to the decode state as it goes.
RawTextFailure WriteRawListing(RawRecordSource& source, TextSink& sink, std::string& error);

// What listing the stream does to the decode state (its INST and UNIT
// records applied in order), without building the text.
RawTextFailure ApplyRawListingState(RawRecordSource& source, std::string& error);

// Where the export sorts the observations: a store that starts empty,
// written and read at any offset.
class RawScratch {
public:
    virtual ~RawScratch() = default;
    virtual bool Open(std::string& error) = 0;
    virtual bool WriteAt(unsigned long long offset, const void* data, std::size_t size, std::string& error) = 0;
    // Reads exactly `size` bytes written before.
    virtual bool ReadAt(unsigned long long offset, void* data, std::size_t size, std::string& error) = 0;
};

// A scratch file (ScratchFile): what the export uses, whatever the size.
class RawScratchFile : public RawScratch {
public:
    bool Open(std::string& error) override { return file_.Open(error); }
    bool WriteAt(unsigned long long offset, const void* data, std::size_t size, std::string& error) override {
        return file_.WriteAt(offset, data, size, error);
    }
    bool ReadAt(unsigned long long offset, void* data, std::size_t size, std::string& error) override {
        return file_.ReadAt(offset, data, size, error);
    }

private:
    ScratchFile file_;
};

// Memory as the store, for a stream that is in memory anyway (the sorted
// records take no more than the stream): no file is made.
class RawMemoryScratch : public RawScratch {
public:
    bool Open(std::string&) override {
        bytes_.clear();
        return true;
    }
    bool WriteAt(unsigned long long offset, const void* data, std::size_t size, std::string& error) override;
    bool ReadAt(unsigned long long offset, void* data, std::size_t size, std::string& error) override;

private:
    std::string bytes_;
};

// The polar export lines, each ended by CR LF (RawExportFileText), in the
// units of the decode state as it stands. The BS and DIST records of
// stations are first sorted by link byte and kind into a scratch file (or
// `scratch`); the records are then read in stream order and each station's
// group is written from its two runs there. Time grows with the records
// plus the lines written.
RawTextFailure WriteRawExport(RawRecordSource& source, TextSink& sink, std::string& error);
RawTextFailure WriteRawExport(RawRecordSource& source, TextSink& sink, RawScratch& scratch, std::string& error);
