/*
 * Turns neutral field records into reducer events one at a time through FieldReduceAdapter.
 * Between calls the adapter keeps the set-up in force, a running station key and the last target
 * height, so records must be taken in file order. Each event goes out with a write flag that says
 * whether the point it yields belongs to the file. ReduceFieldBytes first collects every event of
 * a whole file and lets the reducer survey them when orienting. It then feeds the events in order
 * and returns only the points of events that may be written.
 */
#include "job/FieldReduce.h"

#include <cmath>

#include "records/NumText.h"

namespace {

constexpr double kRadiansPerDegree = 3.14159265358979323846 / 180.0;

// The zenith angle of an observation, in radians.
double ZenithRadians(const FieldRecord& r) {
    // A record not in zenith convention holds an angle from the horizontal: an elevation of 5
    // degrees becomes a zenith angle of 85.
    const double degrees = r.vertical == FieldVertical::Zenith ? r.va.degrees : 90.0 - r.va.degrees;
    return degrees * kRadiansPerDegree;
}

// A record without a name gives an empty location for its notice.
std::string Where(const FieldRecord& r) { return r.name.empty() ? std::string() : "point " + r.name; }

} // namespace

void FieldReduceAdapter::EnsureStation(const FieldRecord& r, const Emit& emit) {
    if (haveStation_) return;
    haveStation_ = true;
    setup_ = ReduceEvent();
    setup_.Kind = ReduceEventKind::Station;
    setup_.StationKey = ++key_;
    setup_.HasCoords = true;
    // Without --station these are the zeros of FieldReduceStation's defaults.
    setup_.N = station_.n;
    setup_.E = station_.e;
    setup_.Z = station_.z;
    // An instrument height in the record that needs the station is the
    // stand-in station's own.
    setup_.Height = r.ih.set ? r.ih.metres : 0.0;
    if (station_.given) {
        setup_.Name = "--station";
        notices_.Add("the file gives no station before this record: reduced from --station", r.line, Where(r));
    } else {
        setup_.Name = "0,0,0";
        std::string what = "the file gives no station before this record: reduced from 0,0,0";
        if (station_.howToGive) what += std::string(" (") + station_.howToGive + ")";
        notices_.Add(what, r.line, Where(r));
    }
    emit(setup_, false);
}

void FieldReduceAdapter::Take(const FieldRecord& r, const Emit& emit) {
    switch (r.kind) {
    // Each station record starts a new set-up and replaces the one in force.
    case FieldRecordKind::Station: {
        haveStation_ = true;
        setup_ = ReduceEvent();
        setup_.Kind = ReduceEventKind::Station;
        setup_.Name = r.name;
        setup_.Code = r.code;
        setup_.StationKey = ++key_;
        // With neither coordinates nor --station, the set-up is emitted with HasCoords false.
        if (r.HasCoordinates()) {
            setup_.HasCoords = true;
            setup_.N = r.n.metres;
            setup_.E = r.e.metres;
            setup_.Z = r.z.set ? r.z.metres : 0.0;
        } else if (station_.given) {
            setup_.HasCoords = true;
            setup_.N = station_.n;
            setup_.E = station_.e;
            setup_.Z = station_.z;
            notices_.Add("a station without coordinates: reduced from --station", r.line, Where(r));
        }
        setup_.Height = r.ih.set ? r.ih.metres : 0.0;
        // A target height given on the station carries on to later observations.
        if (r.th.set) target_ = r.th.metres;
        // Written only when the coordinates came from the record itself and the record is not
        // marked borrowed; a set-up placed by --station yields no point of the file.
        emit(setup_, setup_.HasCoords && r.HasCoordinates() && !r.borrowed);
        return;
    }
    case FieldRecordKind::Backsight: {
        EnsureStation(r, emit);
        ReduceEvent ev;
        ev.Kind = ReduceEventKind::Backsight;
        ev.Name = r.name;
        ev.Code = r.code;
        ev.StationKey = key_;
        if (r.HasCoordinates()) {
            ev.HasCoords = true;
            ev.N = r.n.metres;
            ev.E = r.e.metres;
            ev.Z = r.z.set ? r.z.metres : 0.0;
        }
        if (r.ha.set) {
            ev.HasCircle = true;
            ev.Circle = r.ha.degrees * kRadiansPerDegree;
        }
        emit(ev, !r.borrowed);
        return;
    }
    case FieldRecordKind::Point: {
        // A coordinate point without coordinates is dropped without a notice.
        if (!r.HasCoordinates()) return;
        ReduceEvent ev;
        ev.Kind = ReduceEventKind::Point;
        ev.Name = r.name;
        ev.Code = r.code;
        ev.HasCoords = true;
        ev.N = r.n.metres;
        ev.E = r.e.metres;
        ev.Z = r.z.set ? r.z.metres : 0.0;
        emit(ev, true);
        return;
    }
    case FieldRecordKind::Observation: {
        EnsureStation(r, emit);
        // The same set-up is emitted again with the new height and keeps its key; it is not
        // written, so it yields no second point.
        if (r.ih.set && r.ih.metres != setup_.Height) {
            // The instrument height changed at this observation: the set-up
            // goes on from here with it.
            setup_.Height = r.ih.metres;
            emit(setup_, false);
        }
        if (r.th.set) target_ = r.th.metres;
        ReduceEvent ev;
        ev.Kind = ReduceEventKind::Observation;
        ev.Name = r.name;
        ev.Code = r.code;
        ev.StationKey = key_;
        ev.Height = target_;
        // Without both angles the observation goes on as Unknown and is not written; a notice is
        // given only when it carried a distance that is lost.
        if (!r.ha.set || !r.va.set) {
            if (r.sd.set || r.hd.set)
                notices_.Add("an observation without a horizontal and a vertical angle left out", r.line, Where(r));
            ev.Kind = ReduceEventKind::Unknown;
            emit(ev, false);
            return;
        }
        ev.Ha = r.ha.degrees * kRadiansPerDegree;
        ev.Za = ZenithRadians(r);
        if (r.sd.set) {
            ev.HasDistance = true;
            ev.Slope = r.sd.metres;
        } else if (r.hd.set && std::fabs(std::sin(ev.Za)) > 1e-12) {
            ev.HasDistance = true;
            ev.Slope = r.hd.metres / std::sin(ev.Za);
        }
        emit(ev, true);
        return;
    }
    // A note only carries a target height on to later observations.
    case FieldRecordKind::Note:
        if (r.th.set) target_ = r.th.metres;
        return;
    }
}

std::vector<ReducedPoint> ReduceFieldBytes(const FieldFormat& format, std::string_view bytes,
                                           const FieldReduceStation& station, const ReduceOptions& options,
                                           ReduceReport* report, std::vector<std::string>* notices) {
    struct Item {
        ReduceEvent event;
        bool write;
    };
    // All events are held first, because orientation needs the reducer to survey every event
    // before any is taken.
    std::vector<Item> events;
    FieldReduceAdapter adapter(station);
    const FieldFile file = ReadFieldBytes(format, bytes);
    for (const FieldRecord& r : file.records)
        adapter.Take(r, [&](const ReduceEvent& e, bool write) { events.push_back({e, write}); });
    Reducer reducer(options);
    if (options.Orient)
        for (const Item& i : events) reducer.Survey(i.event);
    std::vector<ReducedPoint> points;
    ReducedPoint p;
    std::size_t unwritten = 0;
    for (const Item& i : events) {
        // Take returns false for an event that yields no point.
        if (!reducer.Take(i.event, p)) continue;
        if (i.write) points.push_back(p);
        else ++unwritten;
    }
    if (report) {
        *report = reducer.Report();
        report->Points -= unwritten;
    }
    if (notices) {
        *notices = file.notices;
        for (const std::string& n : adapter.Notices()) notices->push_back(n);
    }
    return points;
}
