// Import of the point features of a GIS layer as coordinate lines.
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include <cpl_vsi.h>
#include <gdal_priv.h>
#include <ogr_feature.h>
#include <ogr_geometry.h>
#include <ogrsf_frmts.h>

#include "interchange/TextCp936.h"
#include "interchange/gis/GdalSupport.h"
#include "interchange/gis/GisExchange.h"
#include "records/NumText.h"
#include "records/CoordLine.h"

namespace {

struct DatasetClose {
    void operator()(GDALDataset* ds) const {
        if (ds) GDALClose(ds);
    }
};
using DatasetPtr = std::unique_ptr<GDALDataset, DatasetClose>;

struct FeatureFree {
    void operator()(OGRFeature* f) const { OGRFeature::DestroyFeature(f); }
};
using FeaturePtr = std::unique_ptr<OGRFeature, FeatureFree>;

struct TransformFree {
    void operator()(OGRCoordinateTransformation* ct) const { OGRCoordinateTransformation::DestroyCT(ct); }
};

// CSV files become points through their X and Y columns (or E and N, as
// surveyors name them); Z when there is one. The columns stay fields as
// well: GDAL 3.6 crashes taking them out of a header that names X twice.
const char* const kCsvOpenOptions[] = {"X_POSSIBLE_NAMES=X,E,Easting", "Y_POSSIBLE_NAMES=Y,N,Northing",
                                       "Z_POSSIBLE_NAMES=Z,H,Height,Elevation", "KEEP_GEOM_COLUMNS=YES", nullptr};

// GDAL's message for a file it could not open, without the file's name
// (the caller puts it in front) when GDAL begins with it.
std::string OpenFailure(const gis::GdalErrorTrap& trap, const std::string& path) {
    if (!trap.HasFailure()) return "not a file GDAL reads as vector data";
    std::string text = trap.Failure();
    for (const std::string& quoted : {"`" + path + "' ", "'" + path + "' ", path + ": ", path + " "}) {
        if (text.compare(0, quoted.size(), quoted) == 0) return text.substr(quoted.size());
    }
    return text;
}

// What a text DXF file holds that GDAL 3.6's DXF reader cannot take: it
// never finishes a line that ends in a CR followed by a NUL byte or by the
// end of the file (the window would hang). A text DXF file holds no NUL
// byte, so one with a NUL in it is refused; one whose last byte is a CR is
// handed over with its last line end completed. A binary DXF is GDAL's to
// read: GDAL takes a file for one only when it begins with the whole
// sentinel, line end, 0x1A and NUL included; a text that merely begins with
// the words is read as text, and scanned as one here.
struct DxfTextScan {
    bool nul = false;
    bool endsInCr = false;
    unsigned long long size = 0;
};

DxfTextScan ScanTextDxf(const std::string& path) {
    DxfTextScan scan;
    VSILFILE* file = VSIFOpenL(path.c_str(), "rb");
    if (!file) return scan;
    static const char kBinarySentinel[] = "AutoCAD Binary DXF\r\n\x1a"; // and the NUL ending the literal
    std::vector<char> block(1 << 16);
    bool first = true;
    for (std::size_t n; !scan.nul && (n = VSIFReadL(block.data(), 1, block.size(), file)) > 0; first = false) {
        if (first && n >= sizeof kBinarySentinel && std::memcmp(block.data(), kBinarySentinel, sizeof kBinarySentinel) == 0)
            break;
        scan.nul = std::memchr(block.data(), 0, n) != nullptr;
        scan.endsInCr = block[n - 1] == '\r';
        scan.size += n;
    }
    VSIFCloseL(file);
    return scan;
}

// A copy of the file in GDAL's memory file system with a LF after its last
// byte. The name is unlinked once the file is open: the open file keeps the
// bytes until it is closed.
std::string CopyWithLineEnd(const std::string& path, unsigned long long size) {
    static int copies = 0;
    const std::string copy = "/vsimem/tslink-dxf-" + std::to_string(++copies) + ".dxf";
    auto* bytes = static_cast<GByte*>(VSIMalloc(static_cast<std::size_t>(size) + 1));
    VSILFILE* in = bytes ? VSIFOpenL(path.c_str(), "rb") : nullptr;
    const bool read = in && VSIFReadL(bytes, 1, static_cast<std::size_t>(size), in) == size;
    if (in) VSIFCloseL(in);
    if (!read) {
        VSIFree(bytes);
        return path;
    }
    bytes[size] = '\n';
    VSIFCloseL(VSIFileFromMemBuffer(copy.c_str(), bytes, size + 1, TRUE));
    return copy;
}

DatasetPtr OpenVector(const std::string& path, std::string& error) {
    gis::EnsureGdal();
    gis::GdalErrorTrap trap;
    VSIStatBufL stat;
    if (VSIStatExL(path.c_str(), &stat, VSI_STAT_EXISTS_FLAG) != 0) {
        error = std::strerror(ENOENT);
        return nullptr;
    }
    GDALDriverH driver = GDALIdentifyDriverEx(path.c_str(), GDAL_OF_VECTOR, nullptr, nullptr);
    const bool csv = driver && std::strcmp(GDALGetDriverShortName(driver), "CSV") == 0;
    std::string readPath = path;
    if (driver && std::strcmp(GDALGetDriverShortName(driver), "DXF") == 0) {
        const DxfTextScan scan = ScanTextDxf(path);
        if (scan.nul) {
            error = "a DXF text file with NUL bytes in it, which GDAL cannot read";
            return nullptr;
        }
        if (scan.endsInCr) readPath = CopyWithLineEnd(path, scan.size);
    }
    // The driver that claims the file is the one that reads it. Left to
    // itself, GDAL hands a file the claiming driver fails on to every other
    // driver in turn, and one of them may never finish it (a text with
    // "<kml" in it and a CR before NUL bytes, named .dxf, goes from the
    // KML reader to the DXF reader, past the check above).
    const char* const onlyDriver[] = {driver ? GDALGetDriverShortName(driver) : nullptr, nullptr};
    DatasetPtr ds(GDALDataset::Open(readPath.c_str(), GDAL_OF_VECTOR | GDAL_OF_READONLY | GDAL_OF_VERBOSE_ERROR,
                                    driver ? onlyDriver : nullptr, csv ? kCsvOpenOptions : nullptr, nullptr));
    if (readPath != path) VSIUnlink(readPath.c_str());
    if (!ds) error = OpenFailure(trap, readPath);
    return ds;
}

bool IsPointType(OGRwkbGeometryType type) {
    const OGRwkbGeometryType flat = wkbFlatten(type);
    return flat == wkbPoint || flat == wkbMultiPoint || flat == wkbUnknown;
}

bool EqualNoCase(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (std::tolower(static_cast<unsigned char>(*a)) != std::tolower(static_cast<unsigned char>(*b))) return false;
    return *a == *b;
}

// The first field of `names` the layer has (any case), or -1.
int FindField(OGRFeatureDefn* defn, std::initializer_list<const char*> names) {
    for (const char* name : names)
        for (int i = 0; i < defn->GetFieldCount(); ++i)
            if (EqualNoCase(defn->GetFieldDefn(i)->GetNameRef(), name)) return i;
    return -1;
}

std::string Decimal(long long value) {
    char buf[24];
    return std::string(buf, std::to_chars(buf, buf + sizeof buf, value).ptr);
}

// How a feature is named in messages: its FID and, when it has one, its
// name as the file holds it.
std::string FeatureName(const OGRFeature& f, const std::string& name) {
    std::string text = "feature " + Decimal(f.GetFID());
    if (!name.empty()) text += " \"" + name + "\"";
    return text;
}

// A text field as the job holds it: trimmed of bytes 0..32, in code page
// 936. False with `why` when it has no code page 936 form, holds a control
// character (it would break the job's line) or is longer than 8 bytes.
bool JobText(const char* fieldName, const std::string& utf8, std::string& out, std::string& why) {
    if (!Utf8ToCp936(utf8, out)) {
        why = std::string(fieldName) + " has characters code page 936 cannot hold";
        return false;
    }
    out = TrimText(out);
    for (char c : out) {
        if (static_cast<unsigned char>(c) < 32 || c == 127) {
            why = std::string(fieldName) + " holds a control character";
            return false;
        }
    }
    if (out.size() > 8) {
        why = std::string(fieldName) + " \"" + utf8 + "\" is longer than 8 bytes";
        return false;
    }
    return true;
}

// A feature's name as the file holds it: its PT field when that holds
// more than blanks, else its name field, else "". Each feature on its own:
// in a GeoJSON file one feature may have PT and the next only name.
std::string RawName(const OGRFeature& f, int ptField, int nameField) {
    for (int field : {ptField, nameField}) {
        if (field < 0 || !f.IsFieldSetAndNotNull(field)) continue;
        std::string text = f.GetFieldAsString(field);
        if (!TrimText(text).empty()) return text;
    }
    return std::string();
}

// The largest name made of digits only (up to 8 of them), 0 when none.
long long LargestNumberName(OGRLayer* layer, int ptField, int nameField) {
    long long largest = 0;
    if (ptField < 0 && nameField < 0) return largest;
    CPLStringList ignored;
    OGRFeatureDefn* defn = layer->GetLayerDefn();
    for (int i = 0; i < defn->GetFieldCount(); ++i)
        if (i != ptField && i != nameField) ignored.AddString(defn->GetFieldDefn(i)->GetNameRef());
    ignored.AddString("OGR_GEOMETRY");
    ignored.AddString("OGR_STYLE");
    layer->SetIgnoredFields(const_cast<const char**>(ignored.List()));
    layer->ResetReading();
    for (FeaturePtr f(layer->GetNextFeature()); f; f.reset(layer->GetNextFeature())) {
        const std::string name = TrimText(RawName(*f, ptField, nameField));
        if (name.empty() || name.size() > 8 || name.find_first_not_of("0123456789") != std::string::npos) continue;
        largest = std::max(largest, std::stoll(name));
    }
    layer->SetIgnoredFields(nullptr);
    layer->ResetReading();
    return largest;
}

// The points of a Point or MultiPoint geometry (empty ones left out);
// false for any other geometry.
bool PointsOf(const OGRGeometry& g, std::vector<const OGRPoint*>& points) {
    points.clear();
    const OGRwkbGeometryType flat = wkbFlatten(g.getGeometryType());
    if (flat == wkbPoint) {
        points.push_back(g.toPoint());
        return true;
    }
    if (flat != wkbMultiPoint) return false;
    for (const OGRPoint* p : *g.toMultiPoint())
        if (!p->IsEmpty()) points.push_back(p);
    return true;
}

// "feature 4 (Line String), feature 7 (Polygon)", the first 20 of them.
std::string ListLeftOut(const std::vector<std::string>& features) {
    constexpr std::size_t kShown = 20;
    std::string text;
    for (std::size_t i = 0; i < features.size() && i < kShown; ++i) text += (i ? ", " : "") + features[i];
    if (features.size() > kShown) text += ", and " + std::to_string(features.size() - kShown) + " more";
    return text;
}

// A feature the DXF driver made from a TEXT or MTEXT entity: a label, not
// a surveyed point.
bool IsTextLabel(const OGRFeature& f) {
    const char* style = f.GetStyleString();
    return style && std::strncmp(style, "LABEL(", 6) == 0;
}

} // namespace

bool ListGisLayers(const std::string& path, std::vector<GisLayerInfo>& layers, std::string& error) {
    layers.clear();
    DatasetPtr ds = OpenVector(path, error);
    if (!ds) return false;
    gis::GdalErrorTrap trap;
    for (OGRLayer* layer : ds->GetLayers()) layers.push_back({layer->GetName(), IsPointType(layer->GetGeomType())});
    return true;
}

bool ImportGisFile(const std::string& path, const GisImportOptions& options,
                   const std::function<void(const std::string& coordLine)>& sink, GisImportReport& report,
                   std::string& error) {
    report = GisImportReport();
    gis::SrsPtr target;
    if (!options.crs.empty() && !gis::ParseCrs(options.crs, target, error)) return false;
    DatasetPtr ds = OpenVector(path, error);
    if (!ds) return false;
    gis::GdalErrorTrap trap;

    // The layer: the one named, else the first that holds points.
    OGRLayer* layer = nullptr;
    std::vector<std::string> others;
    if (!options.layer.empty()) {
        layer = ds->GetLayerByName(options.layer.c_str());
        if (!layer) {
            error = "no layer \"" + options.layer + "\" (layers:";
            for (OGRLayer* l : ds->GetLayers()) error += std::string(" ") + l->GetName();
            error += ")";
            return false;
        }
    } else {
        for (OGRLayer* l : ds->GetLayers()) {
            if (!IsPointType(l->GetGeomType()) || l->GetFeatureCount(TRUE) == 0) continue;
            if (!layer) layer = l;
            else others.push_back(l->GetName());
        }
        if (!layer) {
            error = "no layer holds points";
            if (std::strcmp(ds->GetDriverName(), "CSV") == 0) error += " (a CSV file needs X and Y, or E and N, columns)";
            return false;
        }
    }
    report.layer = layer->GetName();
    if (!others.empty()) {
        std::string text = "took layer \"" + report.layer + "\"; other layers with points:";
        for (const std::string& o : others) text += " " + o;
        report.notices.push_back(text);
    }

    // An engineering system (a GeoPackage's "Undefined Cartesian SRS", a
    // site grid) has no place on the earth: local coordinates.
    const OGRSpatialReference* source = layer->GetSpatialRef();
    report.sourceCrs = gis::DescribeSrs(source);
    if (source && source->IsLocal()) source = nullptr;
    std::unique_ptr<OGRCoordinateTransformation, TransformFree> transform;
    if (target) {
        if (!source) {
            error = "the layer has no coordinate system to transform from";
            return false;
        }
        gis::SrsPtr from(source->Clone());
        from->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
        if (!from->IsSame(target.get())) {
            transform.reset(OGRCreateCoordinateTransformation(from.get(), target.get()));
            if (!transform) {
                error = "cannot transform " + report.sourceCrs + " to " + gis::DescribeSrs(target.get());
                if (trap.HasFailure()) error += ": " + trap.Failure();
                return false;
            }
        }
    }

    OGRFeatureDefn* defn = layer->GetLayerDefn();
    const int ptField = FindField(defn, {"PT"});
    const int nameField = FindField(defn, {"name"});
    // A Shapefile cuts field names to 10 characters: "descriptio".
    const int codeField = FindField(defn, {"CODE", "description", "descriptio", "desc"});
    // GPX keeps a waypoint's height in <ele>, which GDAL gives as a field
    // beside a 2D point.
    const int eleField = FindField(defn, {"ele"});
    long long nextNumber = LargestNumberName(layer, ptField, nameField);
    long long labels = 0, empty = 0;
    std::vector<std::string> notPoints; // "feature 4 (Line String)"
    std::vector<const OGRPoint*> points;
    std::string why;
    trap.Clear();
    for (FeaturePtr f(layer->GetNextFeature()); f; f.reset(layer->GetNextFeature())) {
        const std::string rawName = RawName(*f, ptField, nameField);
        const OGRGeometry* g = f->GetGeometryRef();
        if (!g || g->IsEmpty()) {
            ++empty;
            continue;
        }
        if (!PointsOf(*g, points)) {
            notPoints.push_back(FeatureName(*f, std::string()) + " (" + OGRGeometryTypeToName(g->getGeometryType()) +
                                ")");
            continue;
        }
        if (IsTextLabel(*f)) {
            ++labels;
            continue;
        }
        std::string code;
        if (codeField >= 0 && f->IsFieldSetAndNotNull(codeField) &&
            !JobText("CODE", f->GetFieldAsString(codeField), code, why)) {
            error = FeatureName(*f, rawName) + ": " + why;
            return false;
        }
        // The points of a MultiPoint that has a name are name-1, name-2, ...
        const bool numbered = points.size() > 1 && !TrimText(rawName).empty();
        for (std::size_t k = 0; k < points.size(); ++k) {
            const OGRPoint* p = points[k];
            double x = p->getX(), y = p->getY(), z = 0.0;
            if (p->Is3D()) z = p->getZ();
            else if (eleField >= 0 && f->IsFieldSetAndNotNull(eleField)) z = f->GetFieldAsDouble(eleField);
            if (transform && !transform->Transform(1, &x, &y, &z)) {
                error = FeatureName(*f, rawName) + ": cannot be transformed to " + gis::DescribeSrs(target.get());
                return false;
            }
            std::string coords[3];
            const double values[3] = {y, x, z};
            static const char* const kAxis[3] = {"N", "E", "Z"};
            for (int a = 0; a < 3; ++a) {
                if (!std::isfinite(values[a])) {
                    error = FeatureName(*f, rawName) + ": " + kAxis[a] + " is not a number";
                    return false;
                }
                coords[a] = FormatCoordFixed(values[a], 3);
                if (coords[a].size() > 11) {
                    error = FeatureName(*f, rawName) + ": " + kAxis[a] + " " + coords[a] +
                            " is longer than 11 characters";
                    return false;
                }
            }
            std::string pt;
            const std::string name = numbered ? TrimText(rawName) + "-" + Decimal(static_cast<long long>(k + 1)) : rawName;
            if (!JobText("PT", name, pt, why)) {
                error = FeatureName(*f, rawName) + ": " + why;
                return false;
            }
            if (pt.empty()) {
                if (++nextNumber > 99999999) {
                    error = FeatureName(*f, rawName) + ": no name, and the next number is longer than 8 digits";
                    return false;
                }
                pt = Decimal(nextNumber);
            }
            sink(MakeCoordLine(pt, code, coords[0], coords[1], coords[2]));
            ++report.points;
        }
    }
    if (trap.HasFailure()) {
        error = trap.Failure();
        return false;
    }
    // Three decimals of a degree are about 100 m: say so, as nothing else
    // would show it until the points are staked out.
    const OGRSpatialReference* written = target ? target.get() : source;
    if (report.points && written && written->IsGeographic())
        report.notices.push_back("the points are longitudes and latitudes in degrees, written with 3 decimals; "
                                 "choose a projected coordinate system to transform them into");
    if (!notPoints.empty())
        report.notices.push_back(Decimal(static_cast<long long>(notPoints.size())) +
                                 (notPoints.size() == 1 ? " feature that is not a point" : " features that are not points") +
                                 " left out: " + ListLeftOut(notPoints));
    if (labels) report.notices.push_back(Decimal(labels) + " text labels left out");
    if (empty) report.notices.push_back(Decimal(empty) + " features without a geometry left out");
    return true;
}
