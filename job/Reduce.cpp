/*
 * Turns a stream of survey events into coordinate points and a report for each set-up, and formats
 * that report and the point lines. Track keeps the set-ups by station key and makes the
 * orientation check. It runs in both passes, each with its own Pass, so a set-up gets the same
 * Index in Survey and in Take. That Index addresses surveyed_, found_ and report_.Stations alike.
 * Survey fills surveyed_ with each set-up's difference; Take then copies recorded points, computes
 * observed ones and fills the report. With Orient set, every Survey call must come before the
 * first Take, which is what ReduceEvents does.
 */
#include "job/Reduce.h"

#include <cmath>
#include <limits>

#include "records/NumText.h"
#include "records/CoordLine.h"
#include "link/InstrumentCodec.h"

namespace {

constexpr double kPi = 3.14159265358979323846;
// Arc-seconds per radian: 180 × 3600 = 648000 seconds in pi radians, about 206265. A difference of
// 1e-5 rad reports as about 2.1 seconds.
constexpr double kSecondsPerRadian = 648000.0 / kPi;

// An angle brought into (-pi, pi].
double Wrapped(double a) {
    // std::remainder gives a value in [-pi, pi]; the endpoint -pi is then moved to pi. Example:
    // 3pi/2 becomes -pi/2.
    a = std::remainder(a, 2 * kPi);
    if (a <= -kPi) a += 2 * kPi;
    return a;
}

std::string Plural(std::size_t n, const char* one, const char* many) {
    // Example: 1 gives "1 point", 0 gives "0 points".
    return std::to_string(n) + " " + (n == 1 ? one : many);
}

// Appends ": a, b" for the names kept. When Count is larger than the names kept it adds " and N
// more": 23 left out with 20 names kept ends " and 3 more". Nothing is appended when no name was
// kept.
void AppendNames(std::string& out, const ReduceLeftOut& left) {
    if (left.Names.empty()) return;
    out += ":";
    for (std::size_t i = 0; i < left.Names.size(); ++i) {
        out += i ? ", " : " ";
        out += left.Names[i];
    }
    if (left.Count > left.Names.size()) out += " and " + std::to_string(left.Count - left.Names.size()) + " more";
}

// FormatCoordFixed's text (rounded half away from zero on the exact
// decimal expansion, no sign on a value that rounds to zero), made from the
// nearest whole count of the last decimal when the value lies clearly away
// from a half: then the product's rounding error cannot change which way it
// goes. Ties and huge values go the exact way.
std::string Fixed(double v, int decimals) {
    // Only 3 (metres) and 2 (feet) come from CoordText; any other count is scaled as 2.
    const double scale = decimals == 3 ? 1000.0 : 100.0;
    const double scaled = v * scale;
    // The negated test also sends NaN and infinities to the exact formatter. Below 1e12 the count
    // fits in long long, and a double still holds whole numbers exactly there.
    if (!(std::fabs(scaled) < 1e12)) return FormatCoordFixed(v, decimals);
    const double below = std::floor(scaled);
    const double frac = scaled - below;
    // A fraction within 1e-4 of a half is too close to trust the product: 1.2345 × 1000 may land
    // just below or just above 1234.5.
    if (std::fabs(frac - 0.5) < 1e-4) return FormatCoordFixed(v, decimals);
    // For negatives, floor plus this test rounds half away from zero. Example: v = -1.2346 with 3
    // decimals gives scaled -1234.6, below -1235, frac 0.4, so t = -1235 and the text is "-1.235".
    // v = -0.0004 gives t = 0, and so "0.000" with no sign.
    const long long t = static_cast<long long>(frac > 0.5 ? below + 1 : below);
    char buf[32];
    char* const end = buf + sizeof buf;
    char* p = end;
    // Digits are written right to left from the magnitude; the sign is added last, only when t
    // itself is negative.
    unsigned long long u = t < 0 ? 0ULL - static_cast<unsigned long long>(t) : static_cast<unsigned long long>(t);
    for (int i = 0; i < decimals; ++i) {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    }
    *--p = '.';
    // The do-while writes at least one digit before the point: t = 42 with 3 decimals gives
    // "0.042".
    do {
        *--p = static_cast<char>('0' + u % 10);
        u /= 10;
    } while (u);
    if (t < 0) *--p = '-';
    return std::string(p, static_cast<std::size_t>(end - p));
}

std::string CoordText(double metres, int unit) {
    if (unit == 0) return Fixed(metres, 3);
    // Any nonzero unit is taken as feet: metres times FeetPerMetre(unit), multiplied in long
    // double and then rounded to two decimals.
    long double product = static_cast<long double>(metres) * FeetPerMetre(unit);
    return Fixed(static_cast<double>(product), 2);
}

} // namespace

// Count takes every name, but only the first kReduceNamesShown are kept, so memory stays bounded.
void ReduceLeftOut::Add(const std::string& name) {
    ++Count;
    if (Names.size() < kReduceNamesShown) Names.push_back(name);
}

Reducer::Reducer(const ReduceOptions& options) : options_(options) {}

Reducer::Setup* Reducer::Track(Pass& pass, const ReduceEvent& event, std::vector<double>* differences) {
    switch (event.Kind) {
    case ReduceEventKind::Station: {
        Setup setup;
        // Index numbers the Station events of this pass in stream order. The NaN pushed below
        // keeps one differences slot per set-up, at that same Index.
        setup.Index = pass.Count++;
        setup.HasCoords = event.HasCoords;
        setup.N = event.N;
        setup.E = event.E;
        setup.Z = event.Z;
        setup.Height = event.Height;
        if (differences) differences->push_back(std::numeric_limits<double>::quiet_NaN());
        // A later Station with the same key replaces the earlier set-up, so the backsights and
        // observations that follow tie to the newest one. The earlier set-up's report line and
        // differences slot remain.
        Setup& slot = pass.Setups[event.StationKey];
        slot = setup;
        return &slot;
    }
    case ReduceEventKind::Backsight:
    case ReduceEventKind::Observation: {
        auto it = pass.Setups.find(event.StationKey);
        // An unknown key gives null, which Take counts as WithoutStation.
        if (it == pass.Setups.end()) return nullptr;
        Setup& setup = it->second;
        // The check is made at most once per set-up. A set-up without coordinates has no azimuth
        // to compare.
        if (setup.Oriented || !setup.HasCoords) return &setup;
        // The check: the azimuth from the station to the backsight point
        // against the circle reading on it, from the backsight record itself
        // or from the first observation of that point.
        bool measured = false;
        double reading = 0;
        if (event.Kind == ReduceEventKind::Backsight) {
            // No point from a backsight without coordinates: HasBacksight stays false, but a later
            // Backsight record with coordinates can still set it.
            if (!event.HasCoords) return &setup;
            setup.HasBacksight = true;
            setup.BacksightName = event.Name;
            setup.BacksightN = event.N;
            setup.BacksightE = event.E;
            if (event.HasCircle) {
                measured = true;
                reading = event.Circle;
            }
        } else if (setup.HasBacksight && event.Name == setup.BacksightName) {
            measured = true;
            reading = event.Ha;
        }
        if (!measured) return &setup;
        double dn = setup.BacksightN - setup.N;
        double de = setup.BacksightE - setup.E;
        if (dn == 0 && de == 0) return &setup; // a backsight on the station has no direction
        setup.Oriented = true;
        // Difference = grid azimuth − circle reading, wrapped; atan2(de, dn) measures clockwise
        // from north. Example: station (0,0) and backsight N 0, E 100 give azimuth pi/2. A reading
        // of pi/2 − 1e-5 then gives +1e-5 rad, which reports as about +2.1 seconds.
        if (differences) (*differences)[setup.Index] = Wrapped(std::atan2(de, dn) - reading);
        return &setup;
    }
    case ReduceEventKind::Point:
    case ReduceEventKind::Unknown:
        return nullptr;
    }
    return nullptr;
}

// report_.Stations[index] must already exist. Take pushes a line at each Station before any event
// can refer to that set-up.
ReduceStationReport& Reducer::Noted(std::size_t index, double difference) {
    ReduceStationReport& line = report_.Stations[index];
    line.HasOrientation = true;
    line.OrientationSeconds = difference * kSecondsPerRadian;
    return line;
}

void Reducer::Survey(const ReduceEvent& event) { Track(survey_, event, &surveyed_); }

bool Reducer::Take(const ReduceEvent& event, ReducedPoint& point) {
    // take_ numbers the set-ups as survey_ did, provided the same events come in the same order.
    Setup* setup = Track(take_, event, &found_);
    // Copies a recorded point only when the event has coordinates. It counts in the report's total
    // but against no set-up.
    auto recorded = [&]() {
        if (!event.HasCoords) return false;
        point.Name = event.Name;
        point.Code = event.Code;
        point.N = event.N;
        point.E = event.E;
        point.Z = event.Z;
        ++report_.Points;
        return true;
    };
    switch (event.Kind) {
    case ReduceEventKind::Station: {
        ReduceStationReport line;
        line.Name = event.Name;
        line.HasCoords = event.HasCoords;
        report_.Stations.push_back(line);
        // With a first pass the difference is known before the set-up's
        // first observation, and turns them all.
        if (options_.Orient && setup->Index < surveyed_.size() && !std::isnan(surveyed_[setup->Index])) {
            setup->Rotation = surveyed_[setup->Index];
            Noted(setup->Index, setup->Rotation).Rotated = true;
        }
        return recorded();
    }
    case ReduceEventKind::Backsight:
        // Without Orient, the difference found so far in this pass is only reported, never
        // applied. Later events of the same set-up may note the same value again.
        if (!options_.Orient && setup && !std::isnan(found_[setup->Index])) Noted(setup->Index, found_[setup->Index]);
        return recorded();
    case ReduceEventKind::Point:
        return recorded();
    case ReduceEventKind::Unknown:
        ++report_.UnknownKinds;
        return false;
    case ReduceEventKind::Observation:
        if (!options_.Orient && setup && !std::isnan(found_[setup->Index])) Noted(setup->Index, found_[setup->Index]);
        break;
    }
    // The order of these checks decides which one reason is counted: an observation with neither a
    // distance nor a set-up counts only as WithoutDistance.
    if (!event.HasDistance) {
        report_.WithoutDistance.Add(event.Name);
        return false;
    }
    if (!setup) {
        report_.WithoutStation.Add(event.Name);
        return false;
    }
    if (!setup->HasCoords) {
        report_.StationNoCoords.Add(event.Name);
        return false;
    }
    // Rotation is zero unless Orient supplied one at the Station.
    double ha = event.Ha + setup->Rotation;
    double hd = event.Slope * std::sin(event.Za);
    double dz = event.Slope * std::cos(event.Za);
    // Curvature and refraction: (1 − K) hd² / (2R). Example: hd = 1000 m and K = 0.13 give 0.87 ×
    // 1e6 / 12 742 000 ≈ 0.068 m added to dz.
    if (options_.Refraction) dz += (1 - options_.RefractionK) * hd * hd / (2 * kReduceEarthRadius);
    point.Name = event.Name;
    point.Code = event.Code;
    point.N = setup->N + hd * std::cos(ha);
    point.E = setup->E + hd * std::sin(ha);
    point.Z = setup->Z + setup->Height + dz - event.Height;
    // This line exists because Take pushed it at the set-up's Station, at the same Index.
    ++report_.Stations[setup->Index].Points;
    ++report_.Points;
    return true;
}

std::string ReduceReportText(const ReduceReport& report) {
    std::string out;
    for (const ReduceStationReport& s : report.Stations) {
        out += "Station " + s.Name + ": ";
        if (!s.HasCoords) {
            out += "no coordinates, no points computed\n";
            continue;
        }
        out += Plural(s.Points, "point", "points") + " computed, ";
        if (s.HasOrientation) {
            std::string seconds = FormatFixed(s.OrientationSeconds, 1);
            // Anything FormatFixed does not start with '-' gets an explicit '+'.
            if (seconds[0] != '-') seconds = "+" + seconds;
            out += "orientation difference " + seconds + "\"";
            if (s.Rotated) out += ", observations turned by it";
        } else {
            out += "no orientation check";
        }
        out += "\n";
    }
    out += Plural(report.Points, "point", "points") + " written\n";
    if (report.WithoutStation.Count) {
        out += "Left out: " +
               Plural(report.WithoutStation.Count, "observation", "observations") +
               " with no station set up before it";
        AppendNames(out, report.WithoutStation);
        out += "\n";
    }
    if (report.WithoutDistance.Count) {
        out += "Left out: " + Plural(report.WithoutDistance.Count, "angle observation", "angle observations") +
               " without a distance";
        AppendNames(out, report.WithoutDistance);
        out += "\n";
    }
    if (report.StationNoCoords.Count) {
        out += "Left out: " + Plural(report.StationNoCoords.Count, "observation", "observations") +
               " from a station without coordinates";
        AppendNames(out, report.StationNoCoords);
        out += "\n";
    }
    if (report.UnknownKinds)
        out += "Left out: " + Plural(report.UnknownKinds, "record", "records") + " of no known kind\n";
    return out;
}

std::vector<ReducedPoint> ReduceEvents(const std::vector<ReduceEvent>& events, const ReduceOptions& options,
                                       ReduceReport& report) {
    // One ReducedPoint is reused for every event; Take sets all five fields whenever it returns
    // true. The report is copied out before the reducer goes out of scope.
    Reducer reducer(options);
    // With Orient the events are walked twice, with Survey over all of them before any Take.
    if (options.Orient)
        for (const ReduceEvent& e : events) reducer.Survey(e);
    std::vector<ReducedPoint> points;
    ReducedPoint point;
    for (const ReduceEvent& e : events)
        if (reducer.Take(e, point)) points.push_back(point);
    report = reducer.Report();
    return points;
}

std::string ReducedPointLine(const ReducedPoint& point, int unit) {
    // A control byte in a name or code (a CR or LF would end the job's line
    // there) becomes "_": the job keeps one line a point.
    auto plain = [](std::string text) {
        // The unsigned cast keeps bytes 0x80 and above (UTF-8 text) unchanged; as signed chars
        // they would compare below 0x20. DEL (0x7F) is not replaced.
        for (char& c : text)
            if (static_cast<unsigned char>(c) < 0x20) c = '_';
        return text;
    };
    return MakeCoordLine(plain(point.Name), plain(point.Code), CoordText(point.N, unit), CoordText(point.E, unit),
                         CoordText(point.Z, unit));
}
