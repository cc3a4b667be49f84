// GIS exchange: the job's points to and from GeoPackage, Shapefile, GeoJSON,
// KML and GPX (and, for import, any point layer GDAL reads), with a
// coordinate system, through GDAL/OGR and PROJ.
//
// A point is written with X = E, Y = N, Z = Z (surveyors write N before E;
// GIS puts the easting first) and the attributes PT and CODE (the job's
// code page 936 text as UTF-8) and SEQ (the record's line number). Reading
// back takes N from Y, E from X and Z from Z, written with three decimals,
// so a GeoPackage export of a job whose coordinates have three decimals
// imports as the same job byte for byte.
//
// Plain C++ against GDAL; nothing here uses Qt. GDAL's own messages never
// reach the terminal: each failure comes back as one text for the caller to
// show with the file's name.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "interchange/CodeLines.h"
#include "records/JobText.h"

#include "interchange/gis/GisFormats.h"

// Checks a coordinate system as the user wrote it: "local", EPSG:NNNN, a
// PROJ string or WKT (no file or network look-ups). Sets `description` to
// the system's name and code ("WGS 84 / UTM zone 33N (EPSG:32633)", or
// "local" for none). False with `error` set when GDAL/PROJ cannot read it.
bool DescribeCrs(const std::string& crs, std::string& description, std::string& error);

// The EPSG systems PROJ knows (projected, geographic 2D and compound),
// sorted by name; deprecated ones left out.
std::vector<CrsEntry> ListCrsEntries();

// ---------------------------------------------------------------------------
// Export.

struct GisExportOptions {
    GisFormat format = GisFormat::GeoPackage;
    std::string crs = kLocalCrs; // as DescribeCrs reads it
    std::string layerName;       // the job's name; "points" when empty
    // Lines from field codes (interchange/CodeLines.h): a second layer
    // <layer>_lines of 3D line strings with the attributes CODE (the base
    // code) and LAYER; for a Shapefile the second file <name>_lines.shp;
    // GeoJSON, which holds one layer, has them among its points. GPX has no
    // place for them.
    bool lines = false;
    const CodeTable* codeTable = nullptr; // may be null
};

// A record that was left out, and why ("N is not a number").
struct GisSkippedRecord {
    long long seq;
    std::string pt;
    std::string reason;
};

// Writes one export file. Open() makes the file in a temporary folder
// beside the target, Add() appends one record per coordinate line, Commit()
// closes it and renames it (for a Shapefile each of its files) into place.
// Destroying an exporter that was not committed removes what it wrote and
// leaves the target as it was.
class GisExporter {
public:
    GisExporter();
    ~GisExporter();
    GisExporter(const GisExporter&) = delete;
    GisExporter& operator=(const GisExporter&) = delete;

    // False with `error` when the system is not valid, KML or GPX is asked
    // for without one (local), or the file cannot be created.
    bool Open(const std::string& path, const GisExportOptions& options, std::string& error);
    // One coordinate line of the job as the record table rebuilds it and
    // its 1-based position. A line that is not a complete row is passed
    // over; a record whose N, E or Z is not a number (or cannot be
    // transformed to WGS 84) is left out and listed in Skipped(). False
    // only when writing fails.
    bool Add(const std::string& coordLine, long long seq, std::string& error);
    bool Commit(std::string& error);

    long long Written() const;
    const std::vector<GisSkippedRecord>& Skipped() const;
    // Records whose PT or CODE held bytes that are not code page 936 text;
    // they were written with U+FFFD in their place.
    const std::vector<GisSkippedRecord>& Replaced() const;
    // What the user should know about the file written (a GeoJSON of
    // local coordinates reads as WGS 84 elsewhere).
    const std::vector<std::string>& Notices() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// ---------------------------------------------------------------------------
// Import.

struct GisImportOptions {
    std::string layer; // empty: the first layer holding points
    std::string crs;   // empty or "local": keep the source's coordinates
};

struct GisImportReport {
    std::string layer;             // the layer read
    std::string sourceCrs;         // its system as DescribeCrs names it
    long long points = 0;          // coordinate lines handed out
    std::vector<std::string> notices; // what was passed over, other layers
};

// The layers GDAL finds in a file. False with `error` when it cannot open
// the file as vector data.
bool ListGisLayers(const std::string& path, std::vector<GisLayerInfo>& layers, std::string& error);

// Reads the point features of one layer of a file GDAL reads as vector data
// (GeoPackage, Shapefile, GeoJSON, KML, GPX, DXF, CSV with X/Y columns ...)
// and hands one coordinate line per point to `sink`, in the layer's order:
// PT from the feature's field PT, else its field name (each feature on its
// own), CODE from CODE, description (a Shapefile's "descriptio") or desc,
// both turned into code page 936; N from Y, E from X, Z from Z (a GPX
// <ele>; 0 without one), three decimals. A point without a name gets the
// next number above the largest all-digit name of the layer. A MultiPoint
// gives one record a point, named name-1, name-2, ... when it has a name.
// Features that are not points (named by their ids), and DXF text labels,
// are passed over and counted in the notices. A PT or CODE longer than 8 bytes, a
// coordinate longer than 11 characters, or a text that has no code page
// 936 form refuses the whole import, naming the feature; lines already
// given to `sink` are then to be dropped.
bool ImportGisFile(const std::string& path, const GisImportOptions& options,
                   const std::function<void(const std::string& coordLine)>& sink, GisImportReport& report,
                   std::string& error);

// ---------------------------------------------------------------------------
// The export format table (interchange/FormatRegistry.h): what the GIS
// module gives the table's entries for the GIS export formats.

struct ExportSettings;
class FileExporter;

// The writer of GIS format `key`, taking ExportSettings::crs (empty:
// local) and ::layer.
std::unique_ptr<FileExporter> MakeGisFileExporter(const std::string& key, const ExportSettings& settings);

