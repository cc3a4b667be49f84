// Reduce: coordinates from observations.
//
// The reducer works on a neutral model of a measurement job, not on any one
// instrument's records: a reader turns its file into a stream of events
// (station set-ups, backsights, known points, observations, records it does
// not know) in the order the instrument stored them, and the reducer turns
// them into coordinate points, one at a time, with a report of what it did.
// Our own *.TSM records come in through RawReduceSource (job/RawReduce.h);
// other instruments' field files through their own adapters.
//
// Units of the model: lengths in metres, angles in radians, whatever the
// instrument showed. Horizontal angles are circle readings as the
// instrument oriented them at the backsight, so a reading is an azimuth
// (clockwise from grid north) once the set-up is oriented.
//
// A point from an observation:
//   HD = SD sin(ZA)
//   N  = Nstn + HD cos(HA)
//   E  = Estn + HD sin(HA)
//   Z  = Zstn + instrument height + SD cos(ZA) - target height
//        [+ (1 - K) HD^2 / (2R), R = 6 371 000 m, with a refraction K]
// A face-two reading (ZA beyond 180 degrees) gives a negative HD and so the
// same point as face one.
//
// Memory does not grow with the job: the reducer keeps the set-ups in force
// (one per station key), a line of report per set-up and at most
// kReduceNamesShown names per reason for leaving a record out.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

enum class ReduceEventKind {
    Station,     // a set-up: the instrument's point and height, a station key
    Backsight,   // the backsight of a set-up, tied to it by the station key
    Point,       // a point given by its coordinates (known or recorded)
    Observation, // an observation from a set-up, tied to it by the station key
    Unknown,     // a record of no kind the reader knows: counted, never read
};

struct ReduceEvent {
    ReduceEventKind Kind = ReduceEventKind::Unknown;
    std::string Name; // point name (Station: the station's point)
    std::string Code; // point code, may be empty

    // Station, Backsight, Point: the coordinates when the record has them.
    // A station without coordinates computes nothing; a backsight without
    // them gives no point and no orientation check.
    bool HasCoords = false;
    double N = 0, E = 0, Z = 0;

    // Station: the instrument height. Observation: the target height.
    double Height = 0;

    // Station: the key that ties its backsights and observations to it (our
    // records' link byte; a reader without one numbers its set-ups).
    // Backsight, Observation: the key of their set-up, which is the last
    // Station event with the same key before them.
    std::uint32_t StationKey = 0;

    // Backsight: the circle reading the instrument was set to on the
    // backsight point, when the record holds it (radians). It serves the
    // orientation check as an observation to the backsight point would.
    bool HasCircle = false;
    double Circle = 0;

    // Observation: horizontal circle reading and zenith angle (radians) and
    // the slope distance (metres) when one was measured. An observation
    // without a distance gives no point.
    double Ha = 0, Za = 0;
    bool HasDistance = false;
    double Slope = 0;
};

struct ReduceOptions {
    // Rotate each set-up's observations by its orientation difference.
    // Needs the events twice: Survey() on all of them, then Take().
    bool Orient = false;
    // Earth's curvature and refraction in the heights, with coefficient K.
    bool Refraction = false;
    double RefractionK = 0.13;
};

// The earth radius of the curvature and refraction term, metres.
constexpr double kReduceEarthRadius = 6371000.0;
// How many point names the report keeps per reason for leaving out.
constexpr std::size_t kReduceNamesShown = 20;

// One coordinate point of the result, in metres.
struct ReducedPoint {
    std::string Name;
    std::string Code;
    double N = 0, E = 0, Z = 0;
};

// One set-up (Station event) of the report, in stream order.
struct ReduceStationReport {
    std::string Name;
    std::size_t Points = 0;      // points computed from its observations
    bool HasOrientation = false; // a backsight with coordinates was observed
    double OrientationSeconds = 0; // computed azimuth - measured HA, seconds
    bool Rotated = false;        // its observations were turned by it
    bool HasCoords = true;       // false: the set-up computed nothing
};

// Events left out for one reason: how many, and the first names.
struct ReduceLeftOut {
    std::size_t Count = 0;
    std::vector<std::string> Names; // at most kReduceNamesShown
    void Add(const std::string& name);
};

struct ReduceReport {
    std::vector<ReduceStationReport> Stations;
    std::size_t Points = 0;         // all points written
    ReduceLeftOut WithoutStation;   // observation whose key matches no set-up before it
    ReduceLeftOut WithoutDistance;  // observation without a distance
    ReduceLeftOut StationNoCoords;  // observation from a set-up without coordinates
    std::size_t UnknownKinds = 0;   // records of no known kind
};

// The report as lines of text, each ended by "\n": one line per set-up,
// then the points written and what was left out, with reasons.
std::string ReduceReportText(const ReduceReport& report);

class Reducer {
public:
    explicit Reducer(const ReduceOptions& options = {});

    // First pass, only with Orient: every event in stream order, before the
    // first Take(). Finds each set-up's orientation difference.
    void Survey(const ReduceEvent& event);

    // Takes the next event in stream order. Returns true and fills `point`
    // when the event gives a coordinate point: a Station, Backsight or
    // Point with coordinates as recorded, or an Observation with a distance
    // from a set-up with coordinates, computed.
    bool Take(const ReduceEvent& event, ReducedPoint& point);

    // After the last event.
    const ReduceReport& Report() const { return report_; }

private:
    struct Setup {
        std::size_t Index = 0; // in report_.Stations
        bool HasCoords = false;
        double N = 0, E = 0, Z = 0, Height = 0;
        // The backsight whose observation orients the set-up.
        bool HasBacksight = false;
        std::string BacksightName;
        double BacksightN = 0, BacksightE = 0;
        bool Oriented = false;  // the check has been made
        double Rotation = 0;    // radians added to each HA (Orient)
    };
    struct Pass {
        std::unordered_map<std::uint32_t, Setup> Setups;
        std::size_t Count = 0; // Station events seen
    };
    // The bookkeeping both passes share: set-ups by key and the orientation
    // check. Returns the set-up of a Backsight or Observation, or null.
    Setup* Track(Pass& pass, const ReduceEvent& event, std::vector<double>* differences);
    // Puts a set-up's orientation difference (radians) into the report.
    ReduceStationReport& Noted(std::size_t index, double difference);

    ReduceOptions options_;
    Pass survey_;
    Pass take_;
    std::vector<double> surveyed_; // per set-up: difference (radians), or NaN
    std::vector<double> found_;    // the same, found during Take()
    ReduceReport report_;
};

// Reduces events held in memory (both passes when Orient is set); the
// points in stream order.
std::vector<ReducedPoint> ReduceEvents(const std::vector<ReduceEvent>& events, const ReduceOptions& options,
                                       ReduceReport& report);

// The coordinate line of a point: metres with three decimals for unit 0;
// for 1 (international feet) or 2 (US survey feet) times the download's
// foot factor with two decimals. Control bytes in the name and code (bytes
// below 32) are written as "_", so a point is always one line.
std::string ReducedPointLine(const ReducedPoint& point, int unit);
