// The neutral record list every field file reader produces: coordinate
// points, station set-ups, backsights, observations and notes, each with
// the file's own values in the file's own units beside the values in
// metres and degrees that imports and reductions work with.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

enum class FieldRecordKind { Point, Station, Backsight, Observation, Note };

// "point", "station", "backsight", "observation", "note"
const char* FieldRecordKindName(FieldRecordKind kind);

enum class FieldAngleUnit {
    Gon,        // 400 gon to the circle
    Degree,     // decimal degrees
    DegreeDms,  // degrees, minutes and seconds written as DDD.MMSSs
    Mil,        // 6400 mil to the circle
};

enum class FieldLengthUnit {
    Metre,
    Foot,       // the international foot, 0.3048 m
    UsFoot,     // the US survey foot, 1200/3937 m
};

// "gon", "deg", "dms", "mil"; "m", "ft", "usft"
const char* FieldAngleUnitName(FieldAngleUnit unit);
const char* FieldLengthUnitName(FieldLengthUnit unit);

// Metres in one unit of length.
double MetresPerUnit(FieldLengthUnit unit);

// The number of a DDD.MMSSs angle as degrees.
double DmsToDegrees(double dms);

// An angle as the file holds it and in degrees.
struct FieldAngle {
    bool set = false;
    double shown = 0;   // the file's number (DDD.MMSSs for DegreeDms)
    double degrees = 0; // the same angle in decimal degrees
    FieldAngleUnit unit = FieldAngleUnit::Degree;
    int decimals = 4;   // decimals the file gives
    void Set(double value, FieldAngleUnit u, int d);
};

// A length (or coordinate) as the file holds it and in metres.
struct FieldLength {
    bool set = false;
    double shown = 0;  // the file's number
    double metres = 0; // the same in metres
    FieldLengthUnit unit = FieldLengthUnit::Metre;
    int decimals = 3;
    void Set(double value, FieldLengthUnit u, int d);
};

// How a file gives the vertical angle of an observation.
enum class FieldVertical {
    Zenith,    // 0 at the zenith, 90 degrees level
    Elevation, // 0 level, positive upwards
};

struct FieldRecord {
    FieldRecordKind kind = FieldRecordKind::Note;
    unsigned long long line = 0; // where it starts in the file, from 1
    std::string type;  // the file's own name of the record ("08TP", "SS", "11")
    std::string name;  // point name: the point, the station, the target sighted
    std::string code;  // point code or description
    std::string from;  // observations and backsights: the station's name, when the file gives it
    FieldLength n, e, z;     // coordinates
    FieldAngle ha;           // horizontal circle reading (backsight: its reading or azimuth)
    FieldAngle va;           // vertical angle, in `vertical`'s convention
    FieldVertical vertical = FieldVertical::Zenith;
    FieldLength sd, hd, vd;  // slope and horizontal distance, height difference
    FieldLength ih, th;      // instrument and target height
    FieldAngle azimuth;      // backsights: the azimuth set to the backsight
    std::string text;        // notes: their text
    // The coordinates are not this record's own but those of an earlier
    // record of the same point (a Nikon station): not a point of its own.
    bool borrowed = false;

    // Empties every field, keeping the strings' memory.
    void Clear();
    bool HasCoordinates() const { return n.set && e.set; }
};

// One line of the readable listing (without a line end): the line number,
// the kind, then each field the record holds, named, with its unit:
//   "12  observation  PT 1003  HA 123.45670 gon  ZA 89.12340 gon  SD 12.345 m"
void AppendFieldListing(std::string& out, const FieldRecord& r);
