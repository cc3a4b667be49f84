// Other instruments' field files into the reducer (job/Reduce.h): each
// reader's neutral records become the reducer's events, in the file's
// order, with the file's own units and vertical angle convention turned
// into metres, radians and zenith angles.
//
//   station record      -> a set-up (numbered in file order); its instrument
//                          height, or 0
//   backsight record    -> the backsight of the set-up in force, with its
//                          circle reading when the record has one
//   coordinate point    -> a point as recorded
//   observation         -> an observation from the set-up in force: the
//                          slope distance, or a horizontal distance turned
//                          into one with the zenith angle; the target
//                          height the record gives, else the last one the
//                          file gave (an SDR target record, a GSI 87), else 0;
//                          an instrument height in an observation (GSI 88)
//                          sets the set-up's height from there on
// An observation or backsight before any station is taken from a station
// at 0,0,0 (or at `station` when given), and a notice says so (and how a
// station is given, in the front end's words); the same
// `station` gives coordinates to a station record that has none.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "fieldfiles/FieldFormats.h"
#include "job/Reduce.h"

struct FieldReduceStation {
    bool given = false; // --station N,E,Z
    double n = 0, e = 0, z = 0;
    // How the front end gives a station, added to the notice of a file
    // that gives none ("--station N,E,Z sets it"); nullptr where there is
    // no such way.
    const char* howToGive = nullptr;
};

class FieldReduceAdapter {
public:
    // `emit(event, write)`: `write` is false for the stand-in station,
    // whose point is no point of the file.
    using Emit = std::function<void(const ReduceEvent& event, bool write)>;

    explicit FieldReduceAdapter(FieldReduceStation station) : station_(station) {}
    void Take(const FieldRecord& record, const Emit& emit);
    // What the adapter had to assume, for the report.
    std::vector<std::string> Notices() const { return notices_.Texts(); }

private:
    void EnsureStation(const FieldRecord& record, const Emit& emit);

    FieldReduceStation station_;
    FieldNotices notices_;
    bool haveStation_ = false;
    std::uint32_t key_ = 0;
    ReduceEvent setup_; // the set-up in force
    double target_ = 0; // the last target height the file gave
};

// A whole file in memory reduced (tests, small files): the points as the
// reducer gives them, stand-in stations left out; the report and the
// notices (reader's and adapter's) where given.
std::vector<ReducedPoint> ReduceFieldBytes(const FieldFormat& format, std::string_view bytes,
                                           const FieldReduceStation& station, const ReduceOptions& options,
                                           ReduceReport* report = nullptr,
                                           std::vector<std::string>* notices = nullptr);
