#include "rawconv/RawFileText.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "rawconv/rawconv.h"

namespace {

// Records read at a time (65 520 bytes) and the size text is sent out in.
constexpr std::size_t kBlockRecords = 1560;
constexpr std::size_t kTextBlock = 1 << 16;

constexpr unsigned char kStn = static_cast<unsigned char>(RawKind::STN);
constexpr unsigned char kBs = static_cast<unsigned char>(RawKind::BS);
constexpr unsigned char kDist = static_cast<unsigned char>(RawKind::DIST);

// Text gathered into blocks before it goes to the sink. Lines are written
// straight into the block, which keeps room for one more record's text
// (kRawLineRoom) past its size.
class BlockText {
public:
    explicit BlockText(TextSink& sink) : sink_(sink), block_(kTextBlock + kRawLineRoom), end_(block_.data()) {}
    // Where the next text goes; kRawLineRoom bytes may be written there.
    char* End() const { return end_; }
    // Takes the text written up to `end` and sends the block on when full.
    bool Advance(char* end, std::string& error) {
        end_ = end;
        return end_ < block_.data() + kTextBlock || Flush(error);
    }
    bool Flush(std::string& error) {
        char* const begin = block_.data();
        if (end_ != begin && !sink_.Write(begin, static_cast<std::size_t>(end_ - begin), error)) return false;
        end_ = begin;
        return true;
    }

private:
    TextSink& sink_;
    std::vector<char> block_;
    char* end_;
};

// Calls each(record, index) for every record in stream order; each returns
// RawTextFailure::None to go on.
template <typename Each>
RawTextFailure ForEachRecord(RawRecordSource& source, std::string& error, Each each) {
    const std::size_t n = source.Count();
    std::vector<unsigned char> block(std::min(kBlockRecords, n) * kRawRecordSize);
    for (std::size_t first = 0; first < n;) {
        const std::size_t m = std::min(kBlockRecords, n - first);
        if (!source.Read(first, m, block.data(), error)) return RawTextFailure::Input;
        for (std::size_t j = 0; j < m; ++j) {
            RawTextFailure f = each(block.data() + j * kRawRecordSize, first + j);
            if (f != RawTextFailure::None) return f;
        }
        first += m;
    }
    return RawTextFailure::None;
}

// 0 for BS, 1 for DIST, -1 for any other kind.
int ObservationSlot(unsigned char kind) { return kind == kBs ? 0 : (kind == kDist ? 1 : -1); }

// The BS and DIST records of stations, grouped by link byte and kind into
// runs of a scratch file, each run in stream order.
class ObservationRuns {
public:
    // counts: observations per link and kind; stations: stations per link.
    ObservationRuns(const unsigned long long (&counts)[256][2], const std::size_t (&stations)[256],
                    RawScratch& scratch)
        : scratch_(scratch) {
        unsigned long long total = 0;
        for (int l = 0; l < 256; ++l)
            for (int k = 0; k < 2; ++k) {
                start_[l][k] = total;
                size_[l][k] = stations[l] ? counts[l][k] : 0;
                total += size_[l][k];
            }
        total_ = total;
    }
    unsigned long long Total() const { return total_; }
    unsigned long long Size(int link, int kind) const { return size_[link][kind]; }

    bool Open(std::string& error) {
        if (!scratch_.Open(error)) return false;
        // Each run stages as many records as it holds, up to kStaged: a
        // small stream takes a small buffer.
        std::size_t records = 0;
        for (int run = 0; run < 512; ++run) {
            stageAt_[run] = records;
            stageSize_[run] = static_cast<std::size_t>(std::min<unsigned long long>(kStaged, size_[run / 2][run % 2]));
            records += stageSize_[run];
        }
        staging_.resize(records * kRawRecordSize);
        return true;
    }

    // Adds one record to the end of its run.
    bool Add(const unsigned char* rec, int link, int kind, std::string& error) {
        const int run = link * 2 + kind;
        unsigned char* stage = staging_.data() + stageAt_[run] * kRawRecordSize;
        std::memcpy(stage + staged_[run] * kRawRecordSize, rec, kRawRecordSize);
        if (++staged_[run] == stageSize_[run]) return FlushRun(run, error);
        return true;
    }

    bool FinishAdding(std::string& error) {
        for (int run = 0; run < 512; ++run)
            if (staged_[run] && !FlushRun(run, error)) return false;
        staging_.clear();
        staging_.shrink_to_fit();
        return true;
    }

    // Records lo .. hi - 1 of a run into `out` (hi - lo at most kBlockRecords).
    bool Read(int link, int kind, unsigned long long lo, unsigned long long hi, unsigned char* out,
              std::string& error) {
        return scratch_.ReadAt((start_[link][kind] + lo) * kRawRecordSize, out,
                               static_cast<std::size_t>(hi - lo) * kRawRecordSize, error);
    }

private:
    static constexpr std::size_t kStaged = 64; // records held per run before they are written

    bool FlushRun(int run, std::string& error) {
        const int link = run / 2, kind = run % 2;
        const unsigned char* stage = staging_.data() + stageAt_[run] * kRawRecordSize;
        if (!scratch_.WriteAt((start_[link][kind] + written_[run]) * kRawRecordSize, stage,
                              staged_[run] * kRawRecordSize, error))
            return false;
        written_[run] += staged_[run];
        staged_[run] = 0;
        return true;
    }

    unsigned long long start_[256][2];
    unsigned long long size_[256][2];
    unsigned long long written_[512] = {};
    std::size_t staged_[512] = {};
    std::size_t stageAt_[512] = {};   // where each run's staged records start, in records
    std::size_t stageSize_[512] = {}; // records each run stages before it is written
    unsigned long long total_ = 0;
    std::vector<unsigned char> staging_;
    RawScratch& scratch_;
};

} // namespace

// ---------------------------------------------------------------------------

std::size_t RawMemorySource::Count() const { return stream_.size() / kRawRecordSize; }

bool RawMemorySource::Read(std::size_t first, std::size_t count, unsigned char* out, std::string&) {
    std::memcpy(out, stream_.data() + first * kRawRecordSize, count * kRawRecordSize);
    return true;
}

bool RawFileSource::Open(const std::string& path, std::string& error) {
    return file_.Open(path, error) && Take(error);
}

bool RawFileSource::OpenStandardInput(std::string& error) { return file_.OpenDescriptor(0, error) && Take(error); }

bool RawFileSource::Take(std::string& error) {
    unsigned long long size = 0;
    if (file_.IsRegular()) {
        size = file_.Size();
    } else {
        if (!copy_.Open(error)) return false;
        copied_ = true;
        std::vector<char> piece(kBlockRecords * kRawRecordSize);
        for (;;) {
            long n = file_.ReadSome(piece.data(), piece.size(), error);
            if (n < 0) return false;
            if (n == 0) break;
            if (!copy_.WriteAt(size, piece.data(), static_cast<std::size_t>(n), error)) return false;
            size += static_cast<unsigned long long>(n);
        }
    }
    unsigned char first = 0;
    if (size > 0 && !(copied_ ? copy_.ReadAt(0, &first, 1, error) : file_.ReadAt(0, &first, 1, error)))
        return false;
    if (!CheckRawFileHead(size, first, error)) return false;
    count_ = static_cast<std::size_t>(size / kRawRecordSize);
    return true;
}

bool RawFileSource::Read(std::size_t first, std::size_t count, unsigned char* out, std::string& error) {
    const unsigned long long offset = static_cast<unsigned long long>(first) * kRawRecordSize;
    const std::size_t size = count * kRawRecordSize;
    return copied_ ? copy_.ReadAt(offset, out, size, error) : file_.ReadAt(offset, out, size, error);
}

// ---------------------------------------------------------------------------

RawTextFailure WriteRawListing(RawRecordSource& source, TextSink& sink, std::string& error) {
    BlockText out(sink);
    RawTextFailure f = ForEachRecord(source, error, [&](const unsigned char* rec, std::size_t) {
        return out.Advance(PutRawListingLine(rec, out.End()), error) ? RawTextFailure::None : RawTextFailure::Output;
    });
    if (f != RawTextFailure::None) return f;
    return out.Flush(error) ? RawTextFailure::None : RawTextFailure::Output;
}

RawTextFailure ApplyRawListingState(RawRecordSource& source, std::string& error) {
    return ForEachRecord(source, error, [](const unsigned char* rec, std::size_t) {
        if (rec[0] == static_cast<unsigned char>(RawKind::INST)) DecodeInstRecord(rec);
        else if (rec[0] == static_cast<unsigned char>(RawKind::UNIT)) DecodeUnitRecord(rec);
        return RawTextFailure::None;
    });
}

bool RawMemoryScratch::WriteAt(unsigned long long offset, const void* data, std::size_t size, std::string&) {
    const std::size_t at = static_cast<std::size_t>(offset);
    if (bytes_.size() < at + size) bytes_.resize(at + size);
    std::memcpy(&bytes_[at], data, size);
    return true;
}

bool RawMemoryScratch::ReadAt(unsigned long long offset, void* data, std::size_t size, std::string& error) {
    if (offset > bytes_.size() || bytes_.size() - offset < size) {
        error = "the scratch store is shorter than the read";
        return false;
    }
    std::memcpy(data, bytes_.data() + offset, size);
    return true;
}

RawTextFailure WriteRawExport(RawRecordSource& source, TextSink& sink, std::string& error) {
    RawScratchFile scratch;
    return WriteRawExport(source, sink, scratch, error);
}

RawTextFailure WriteRawExport(RawRecordSource& source, TextSink& sink, RawScratch& scratch, std::string& error) {
    // Stations, and BS and DIST records, per link byte.
    std::size_t stations[256] = {};
    unsigned long long counts[256][2] = {};
    bool anyStation = false;
    RawTextFailure f = ForEachRecord(source, error, [&](const unsigned char* rec, std::size_t) {
        const unsigned char link = rec[kRawLinkOffset];
        if (rec[0] == kStn) {
            ++stations[link];
            anyStation = true;
        } else if (int k = ObservationSlot(rec[0]); k >= 0) {
            ++counts[link][k];
        }
        return RawTextFailure::None;
    });
    if (f != RawTextFailure::None || !anyStation) return f;

    // The observations of each link that has a station, sorted into runs.
    ObservationRuns runs(counts, stations, scratch);
    if (runs.Total() > 0) {
        if (!runs.Open(error)) return RawTextFailure::Scratch;
        f = ForEachRecord(source, error, [&](const unsigned char* rec, std::size_t) {
            const unsigned char link = rec[kRawLinkOffset];
            const int k = ObservationSlot(rec[0]);
            if (k >= 0 && stations[link] && !runs.Add(rec, link, k, error)) return RawTextFailure::Scratch;
            return RawTextFailure::None;
        });
        if (f != RawTextFailure::None) return f;
        if (!runs.FinishAdding(error)) return RawTextFailure::Scratch;
    }

    // The stations in stream order. For a station at index i, the scan of
    // the other records starts after it and wraps round: its BS lines come
    // out in reverse scan order (the run's records before i from the last
    // down, then those after i from the last down), its DIST lines in scan
    // order (those after i, then those before). `seen` counts each run's
    // records met so far, which is where the station splits the run.
    BlockText out(sink);
    unsigned long long longestRun = 0;
    for (int l = 0; l < 256; ++l) longestRun = std::max({longestRun, runs.Size(l, 0), runs.Size(l, 1)});
    std::vector<unsigned char> block(static_cast<std::size_t>(std::min<unsigned long long>(kBlockRecords, longestRun)) *
                                     kRawRecordSize);
    unsigned long long seen[256][2] = {};
    bool first = true;
    auto emit = [&](int link, int kind, unsigned long long lo, unsigned long long hi, bool backwards) {
        while (lo < hi) {
            const unsigned long long m = std::min<unsigned long long>(kBlockRecords, hi - lo);
            const unsigned long long from = backwards ? hi - m : lo;
            if (!runs.Read(link, kind, from, from + m, block.data(), error)) return RawTextFailure::Scratch;
            for (unsigned long long j = 0; j < m; ++j) {
                const unsigned long long at = backwards ? m - 1 - j : j;
                if (!out.Advance(PutRawExportLine(block.data() + at * kRawRecordSize, out.End()), error))
                    return RawTextFailure::Output;
            }
            if (backwards) hi -= m;
            else lo += m;
        }
        return RawTextFailure::None;
    };
    f = ForEachRecord(source, error, [&](const unsigned char* rec, std::size_t) {
        const unsigned char link = rec[kRawLinkOffset];
        if (rec[0] != kStn) {
            const int k = ObservationSlot(rec[0]);
            if (k >= 0) ++seen[link][k];
            return RawTextFailure::None;
        }
        if (!first) { // an empty line between groups
            std::memcpy(out.End(), "\r\n", 2);
            if (!out.Advance(out.End() + 2, error)) return RawTextFailure::Output;
        }
        first = false;
        if (!out.Advance(PutRawExportLine(rec, out.End()), error)) return RawTextFailure::Output;
        const unsigned long long bsBefore = seen[link][0], bsAll = runs.Size(link, 0);
        const unsigned long long distBefore = seen[link][1], distAll = runs.Size(link, 1);
        RawTextFailure g;
        if ((g = emit(link, 0, 0, bsBefore, true)) != RawTextFailure::None) return g;
        if ((g = emit(link, 0, bsBefore, bsAll, true)) != RawTextFailure::None) return g;
        if ((g = emit(link, 1, distBefore, distAll, false)) != RawTextFailure::None) return g;
        return emit(link, 1, 0, distBefore, false);
    });
    if (f != RawTextFailure::None) return f;
    return out.Flush(error) ? RawTextFailure::None : RawTextFailure::Output;
}
