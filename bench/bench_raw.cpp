// Raw measurement records: listing speed and polar export speed.
//
//   BM_RawListingFileText/1000000   the listing text of 1 000 000 records
//                                   (42 MB) as `tslink-cli list` writes it
//   BM_RawListingStream/1000000     the same text written block by block to a
//                                   sink that drops it, as `tslink-cli list`
//                                   makes it (no file reading or writing)
//   BM_RawListingLines/1000000      the same records appended to a line list
//                                   as the main window's ListRawRecord does
//   BM_RawExport/1000000/50000      polar export, 1 000 000 records, 50 000 stations
//   BM_RawExport/50000/2500         the bucketed export on a smaller stream
//   BM_RawExportPlainWalk/50000/2500  the one-pass-per-station walk on it
//
// The link byte has only 256 values, so in a stream of 50 000 stations most
// stations share a link value, and every station lists all BS and DIST
// records of its link. To keep the output near the input size the streams
// give 200 stations their own link value and all observations; the other
// stations use the remaining link values, which no observation carries.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "rawconv/RawFileText.h"
#include "rawconv/rawconv.h"

namespace {

class Rec {
public:
    explicit Rec(int kind) : b_(42, '\0') { b_[0] = static_cast<char>(kind); }
    Rec& U8(std::size_t off, int v) { b_[off] = static_cast<char>(v); return *this; }
    Rec& Text(std::size_t off, const std::string& s) { b_.replace(off, s.size(), s); return *this; }
    Rec& U32(std::size_t off, std::uint32_t v) {
        for (int i = 0; i < 4; ++i) b_[off + i] = static_cast<char>(v >> (24 - 8 * i));
        return *this;
    }
    Rec& S16(std::size_t off, std::int16_t v) {
        b_[off] = static_cast<char>(static_cast<std::uint16_t>(v) >> 8);
        b_[off + 1] = static_cast<char>(v);
        return *this;
    }
    Rec& F32(std::size_t off, float f) {
        std::uint32_t bits;
        std::memcpy(&bits, &f, 4);
        return U32(off, bits);
    }
    Rec& Fixed(std::size_t off, std::int32_t whole, std::int16_t thou) {
        U32(off, static_cast<std::uint32_t>(whole));
        return S16(off + 4, thou);
    }
    const std::string& str() const { return b_; }

private:
    std::string b_;
};

std::string Station(std::mt19937& rng, int i, int link) {
    return Rec(3).Text(1, "S" + std::to_string(i)).F32(19, 1.5f + (rng() % 300) / 1000.0f)
        .Fixed(23, 1000 + static_cast<int>(rng() % 9000), static_cast<std::int16_t>(rng() % 1000))
        .Fixed(29, 2000 + static_cast<int>(rng() % 9000), static_cast<std::int16_t>(rng() % 1000))
        .Fixed(35, static_cast<int>(rng() % 100), static_cast<std::int16_t>(rng() % 1000)).U8(41, link).str();
}

std::string Observation(std::mt19937& rng, int i, int link) {
    if (i % 10 == 0)
        return Rec(6).Text(1, "B" + std::to_string(i)).F32(19, 1.5f)
            .Fixed(23, 1100 + static_cast<int>(rng() % 9000), static_cast<std::int16_t>(rng() % 1000))
            .Fixed(29, 2100 + static_cast<int>(rng() % 9000), static_cast<std::int16_t>(rng() % 1000))
            .Fixed(35, static_cast<int>(rng() % 100), 0).U8(41, link).str();
    Rec r(1);
    r.Text(1, "P" + std::to_string(i)).F32(19, 1.5f).F32(23, (rng() % 500000) / 1000.0f)
        .U32(27, rng() % 1296000).U32(31, rng() % 1296000).U8(41, link);
    if (i % 3 == 0) r.Text(10, "TREE");
    return r.str();
}

// A job as an instrument writes it: INST, JOB, UNIT, then stations each
// followed by its observations, with a few CRD and ANG records between.
std::string ListingStream(std::size_t records) {
    std::mt19937 rng(7);
    std::string s = Rec(129).Text(1, "TS-602").Text(11, "1.2").Text(15, "S123456").str() +
                    Rec(130).Text(1, "JOB1").str() + Rec(131).S16(5, 68).S16(7, 2992).F32(13, 1.0f).str();
    s.reserve(records * 42);
    for (std::size_t i = 3; i < records; ++i) {
        if (i % 20 == 3) s += Station(rng, static_cast<int>(i), static_cast<int>(i / 20 % 256));
        else if (i % 20 == 19) s += Rec(0).Text(1, "C").F32(19, 1.5f).Fixed(23, 1, 500).Fixed(29, -2, -5).Fixed(35, 3, 0).str();
        else if (i % 20 == 18) s += Rec(2).Text(1, "A").F32(19, 1.5f).U32(27, 324000).U32(31, 45296).str();
        else s += Observation(rng, static_cast<int>(i), static_cast<int>(i / 20 % 256));
    }
    return s;
}

// `stations` STN records among `records`: 200 of them carry all
// observations, the rest use link values 200..255 and own none.
std::string PolarStream(std::size_t records, std::size_t stations) {
    std::mt19937 rng(11);
    const std::size_t working = 200;
    const std::size_t idle = stations - working;
    const std::size_t observations = records - stations - 1;
    std::string s = Rec(129).Text(1, "TS-602").str();
    s.reserve(records * 42);
    std::size_t obs = 0, idleDone = 0;
    for (std::size_t w = 0; w < working; ++w) {
        s += Station(rng, static_cast<int>(w), static_cast<int>(w));
        std::size_t mine = observations / working + (w < observations % working ? 1 : 0);
        for (std::size_t k = 0; k < mine; ++k, ++obs) {
            s += Observation(rng, static_cast<int>(obs), static_cast<int>(w));
            // Spread the idle stations evenly through the stream.
            while (idleDone < idle && idleDone * observations < obs * idle) {
                s += Station(rng, static_cast<int>(working + idleDone), static_cast<int>(200 + idleDone % 56));
                ++idleDone;
            }
        }
    }
    while (idleDone < idle) {
        s += Station(rng, static_cast<int>(working + idleDone), static_cast<int>(200 + idleDone % 56));
        ++idleDone;
    }
    return s;
}

// The one-pass-per-station walk: each station reads the link bytes of all
// other records.
void PlainWalk(const std::string& raw, std::vector<std::string>& out) {
    const std::size_t n = raw.size() / 42;
    const unsigned char* b = reinterpret_cast<const unsigned char*>(raw.data());
    for (std::size_t i = 0; i < n; ++i) {
        if (b[42 * i] != 3) continue;
        if (!out.empty()) out.emplace_back();
        out.push_back(RawExportText(b + 42 * i));
        const std::size_t s = out.size() - 1;
        const unsigned char link = b[42 * i + 41];
        for (std::size_t j = 1; j < n; ++j) {
            std::size_t k = i + j;
            if (k >= n) k -= n;
            if (b[42 * k + 41] != link) continue;
            if (b[42 * k] == 6)
                out.insert(out.begin() + static_cast<std::ptrdiff_t>(s) + 1, RawExportText(b + 42 * k));
            else if (b[42 * k] == 1)
                out.push_back(RawExportText(b + 42 * k));
        }
    }
}

void BM_RawListingFileText(benchmark::State& state) {
    const std::string stream = ListingStream(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        ResetRawDecodeState();
        std::string text = RawListingFileText(stream);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * state.range(0) * 42);
}
BENCHMARK(BM_RawListingFileText)->Arg(1000000)->Unit(benchmark::kMillisecond);

// The same listing into one output string kept across iterations, so the
// figure leaves out the first-touch page faults of a fresh 50 MB buffer.
void BM_RawListingReusedBuffer(benchmark::State& state) {
    const std::string stream = ListingStream(static_cast<std::size_t>(state.range(0)));
    const unsigned char* base = reinterpret_cast<const unsigned char*>(stream.data());
    std::string text;
    text.reserve(stream.size() * 2);
    for (auto _ : state) {
        ResetRawDecodeState();
        text.clear();
        for (std::size_t i = 0; i + 42 <= stream.size(); i += 42)
            if (AppendRawListingText(base + i, text)) text += "\r\n";
        benchmark::DoNotOptimize(text.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RawListingReusedBuffer)->Arg(1000000)->Unit(benchmark::kMillisecond);

class DroppingSink : public TextSink {
public:
    bool Write(const char* data, std::size_t size, std::string&) override {
        benchmark::DoNotOptimize(data);
        bytes += size;
        return true;
    }
    std::size_t bytes = 0;
};

void BM_RawListingStream(benchmark::State& state) {
    const std::string stream = ListingStream(static_cast<std::size_t>(state.range(0)));
    RawMemorySource source(stream);
    DroppingSink sink;
    std::string error;
    for (auto _ : state) {
        ResetRawDecodeState();
        if (WriteRawListing(source, sink, error) != RawTextFailure::None) state.SkipWithError(error.c_str());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
    state.SetBytesProcessed(state.iterations() * state.range(0) * 42);
}
BENCHMARK(BM_RawListingStream)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_RawListingLines(benchmark::State& state) {
    const std::string stream = ListingStream(static_cast<std::size_t>(state.range(0)));
    for (auto _ : state) {
        ResetRawDecodeState();
        std::vector<std::string> lines;
        lines.reserve(stream.size() / 42 + 1);
        std::string rec(42, '\0');
        for (std::size_t i = 0; i + 42 <= stream.size(); i += 42) {
            rec.assign(stream, i, 42);
            AppendRawListingLines(rec, lines);
        }
        benchmark::DoNotOptimize(lines.data());
    }
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RawListingLines)->Arg(1000000)->Unit(benchmark::kMillisecond);

void BM_RawExport(benchmark::State& state) {
    const std::string stream =
        PolarStream(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    ResetRawDecodeState();
    std::size_t lines = 0;
    for (auto _ : state) {
        std::vector<std::string> out;
        ExportRawRecords(stream, out);
        lines = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RawExport)->Args({1000000, 50000})->Args({50000, 2500})->Unit(benchmark::kMillisecond);

void BM_RawExportPlainWalk(benchmark::State& state) {
    const std::string stream =
        PolarStream(static_cast<std::size_t>(state.range(0)), static_cast<std::size_t>(state.range(1)));
    ResetRawDecodeState();
    std::size_t lines = 0;
    for (auto _ : state) {
        std::vector<std::string> out;
        PlainWalk(stream, out);
        lines = out.size();
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["lines"] = static_cast<double>(lines);
    state.SetItemsProcessed(state.iterations() * state.range(0));
}
BENCHMARK(BM_RawExportPlainWalk)->Args({50000, 2500})->Unit(benchmark::kMillisecond);

} // namespace
