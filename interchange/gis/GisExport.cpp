// Export of the job's points to a GIS file through OGR.
//
// The file is made in a temporary folder beside the target (same file
// system) and renamed into place once GDAL has closed it and it is on the
// disk, so a failure leaves an existing target as it was. A GeoPackage is
// written in one transaction; the other formats are written straight
// through. One feature and one point are reused for every record.
#include "interchange/gis/GisExchange.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <fcntl.h>
#include <system_error>
#include <unistd.h>

#include <gdal_priv.h>
#include <ogr_feature.h>
#include <ogr_geometry.h>
#include <ogrsf_frmts.h>

#include "interchange/TextCp936.h"
#include "interchange/gis/GdalSupport.h"
#include "interchange/gis/GpkgRtree.h"
#include "records/JobText.h"
#include "records/NumText.h"

namespace fs = std::filesystem;

namespace {

const char* DriverName(GisFormat format) {
    switch (format) {
    case GisFormat::GeoPackage: return "GPKG";
    case GisFormat::Shapefile: return "ESRI Shapefile";
    case GisFormat::GeoJson: return "GeoJSON";
    case GisFormat::Kml: return "KML";
    case GisFormat::Gpx: return "GPX";
    }
    return "";
}

// A job coordinate as a number: the whole text (bytes 0..32 around it
// allowed) one decimal, finite.
bool ReadCoordinate(const std::string& text, double& value) {
    std::size_t used = ScanDecimal(text.data(), text.size(), value);
    if (used == 0 || !std::isfinite(value)) return false;
    for (std::size_t i = used; i < text.size(); ++i)
        if (static_cast<unsigned char>(text[i]) > 32) return false;
    return true;
}

std::string Reason(int err) { return std::strerror(err); }

bool SyncFile(const fs::path& path, std::string& error) {
    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        error = Reason(errno);
        if (fd >= 0) ::close(fd);
        return false;
    }
    ::close(fd);
    return true;
}

bool EndsWithNoCase(const std::string& s, const char* suffix) {
    const std::size_t n = std::strlen(suffix);
    if (s.size() < n) return false;
    for (std::size_t i = 0; i < n; ++i)
        if (std::tolower(static_cast<unsigned char>(s[s.size() - n + i])) != suffix[i]) return false;
    return true;
}

} // namespace

struct GisExporter::Impl {
    GisExportOptions options;
    fs::path target;     // as the caller named it
    fs::path tempFolder; // beside the target
    fs::path tempFile;   // tempFolder / target's file name
    GDALDataset* dataset = nullptr;
    OGRLayer* layer = nullptr;
    OGRFeature* feature = nullptr;
    OGRPoint* point = nullptr; // owned by `feature`
    gis::SrsPtr srs;
    gis::SrsPtr wgs84;
    OGRCoordinateTransformation* toWgs84 = nullptr;
    bool transaction = false;
    // A GeoPackage's points, for its spatial index, and the names GDAL gave
    // the table and its columns.
    GpkgPointIndex index;
    std::string table, geometryColumn, fidColumn;
    int fieldPT = -1, fieldCode = -1, fieldSeq = -1;
    int fieldEle = -1; // GPX writes a waypoint's <ele> from this field, not from Z
    long long written = 0;
    std::vector<GisSkippedRecord> skipped, replaced;
    std::vector<std::string> notices;
    bool committed = false;
    std::unique_ptr<CodeLineBuilder> lines; // with options.lines

    ~Impl() { Discard(); }

    // The temporary folder's path replaced by the target's folder, so GDAL's
    // messages name the file the user asked for.
    std::string Message(const gis::GdalErrorTrap& trap, const char* fallback) const {
        if (!trap.HasFailure()) return fallback;
        fs::path shown = target.parent_path();
        return trap.Failure(tempFolder.string() + "/", shown.empty() ? std::string() : shown.string() + "/");
    }

    void CloseDataset() {
        if (feature) OGRFeature::DestroyFeature(feature);
        feature = nullptr;
        point = nullptr;
        if (dataset) GDALClose(dataset);
        dataset = nullptr;
        layer = nullptr;
        if (toWgs84) OGRCoordinateTransformation::DestroyCT(toWgs84);
        toWgs84 = nullptr;
    }

    void Discard() {
        gis::GdalErrorTrap trap;
        CloseDataset();
        if (!tempFolder.empty()) {
            std::error_code ec;
            fs::remove_all(tempFolder, ec);
            tempFolder.clear();
        }
    }

    bool WriteLines(std::string& error);

    bool CreateFields(std::string& error, const gis::GdalErrorTrap& trap) {
        const bool gpx = options.format == GisFormat::Gpx;
        const bool shp = options.format == GisFormat::Shapefile;
        // A PT or CODE of 8 code page 936 bytes is at most 24 bytes of UTF-8.
        OGRFieldDefn pt(gpx ? "name" : "PT", OFTString);
        OGRFieldDefn code(gpx ? "desc" : "CODE", OFTString);
        if (shp) {
            pt.SetWidth(24);
            code.SetWidth(24);
        }
        OGRFieldDefn seq("SEQ", OFTInteger64);
        if (layer->CreateField(&pt) != OGRERR_NONE || layer->CreateField(&code) != OGRERR_NONE ||
            layer->CreateField(&seq) != OGRERR_NONE) {
            error = Message(trap, "cannot create the attribute fields");
            return false;
        }
        OGRFeatureDefn* defn = layer->GetLayerDefn();
        fieldPT = defn->GetFieldIndex(pt.GetNameRef());
        fieldCode = defn->GetFieldIndex(code.GetNameRef());
        fieldSeq = defn->GetFieldIndex("SEQ");
        if (gpx) fieldEle = defn->GetFieldIndex("ele");
        if (fieldPT < 0 || fieldCode < 0 || fieldSeq < 0 || (gpx && fieldEle < 0)) {
            error = "cannot create the attribute fields";
            return false;
        }
        return true;
    }
};

GisExporter::GisExporter() : impl_(new Impl) {}
GisExporter::~GisExporter() = default;

long long GisExporter::Written() const { return impl_->written; }
const std::vector<GisSkippedRecord>& GisExporter::Skipped() const { return impl_->skipped; }
const std::vector<GisSkippedRecord>& GisExporter::Replaced() const { return impl_->replaced; }
const std::vector<std::string>& GisExporter::Notices() const { return impl_->notices; }

bool GisExporter::Open(const std::string& path, const GisExportOptions& options, std::string& error) {
    Impl& d = *impl_;
    d.Discard();
    d.options = options;
    d.target = path;
    const GisFormatInfo& info = GisFormatOf(options.format);
    if (d.target.filename().empty()) {
        error = "no file name";
        return false;
    }
    if (options.format == GisFormat::Shapefile && !EndsWithNoCase(path, ".shp")) {
        error = "a Shapefile's name must end in .shp";
        return false;
    }
    if (!gis::ParseCrs(options.crs, d.srs, error)) return false;
    // GeoJSON names its system only by an authority's code; a system PROJ
    // cannot name so would be written as none, and read as degrees.
    const bool coded = d.srs && d.srs->GetAuthorityName(nullptr) && d.srs->GetAuthorityCode(nullptr);
    if (d.srs && options.format == GisFormat::GeoJson && !gis::IdentifyAuthority(d.srs)) {
        std::string named = gis::DescribeSrs(d.srs.get());
        if (named == "unknown" || named == "unnamed") named = "the system given";
        error = "GeoJSON records a coordinate system only by an authority's code, and PROJ finds none for " + named +
                "; export to GeoPackage (gpkg) or Shapefile (shp), which keep any coordinate system";
        return false;
    }
    if (d.srs && options.format == GisFormat::GeoJson && !coded)
        d.notices.push_back("the coordinate system is recorded as " + gis::DescribeSrs(d.srs.get()) +
                            ", the system PROJ finds it to be");
    if (info.wgs84Only && !d.srs) {
        error = std::string(options.format == GisFormat::Kml ? "KML" : "GPX") +
                " holds WGS 84 longitudes and latitudes, so it needs the job's coordinate system; local "
                "coordinates cannot be placed on the earth";
        return false;
    }

    // GeoJSON without a "crs" member means WGS 84 longitude/latitude to
    // its readers (GDAL included); the driver has no way to say "local".
    if (!d.srs && options.format == GisFormat::GeoJson)
        d.notices.push_back("GeoJSON without a coordinate system is read as WGS 84 longitudes and latitudes by "
                            "GIS programs; give the job's system to record it");

    gis::EnsureGdal();
    gis::GdalErrorTrap trap;
    if (info.wgs84Only) {
        d.wgs84 = gis::Wgs84();
        d.toWgs84 = OGRCreateCoordinateTransformation(d.srs.get(), d.wgs84.get());
        if (!d.toWgs84) {
            error = "cannot transform " + gis::DescribeSrs(d.srs.get()) + " to WGS 84";
            if (trap.HasFailure()) error += ": " + trap.Failure();
            return false;
        }
    }
    GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(DriverName(options.format));
    if (!driver) {
        error = std::string("this GDAL has no ") + DriverName(options.format) + " driver";
        return false;
    }

    // The temporary folder lives beside the target so the final rename
    // stays on one file system.
    fs::path folder = d.target.parent_path();
    std::string tmpl = (folder.empty() ? std::string(".") : folder.string()) + "/.tslink-gis-XXXXXX";
    if (!::mkdtemp(tmpl.data())) {
        error = Reason(errno);
        return false;
    }
    d.tempFolder = tmpl;
    d.tempFile = d.tempFolder / d.target.filename();

    CPLStringList datasetOptions;
    CPLStringList layerOptions;
    switch (options.format) {
    case GisFormat::GeoPackage:
        // The index is written in one pass once the points are in (see
        // GpkgRtree.h); GDAL would fill it one point at a time.
        layerOptions.SetNameValue("SPATIAL_INDEX", "NO");
        break;
    case GisFormat::Shapefile: layerOptions.SetNameValue("ENCODING", "UTF-8"); break;
    case GisFormat::GeoJson:
        // 15 significant figures give every job number back as written
        // (a coordinate has at most 11 characters).
        layerOptions.SetNameValue("SIGNIFICANT_FIGURES", "15");
        break;
    case GisFormat::Kml:
        datasetOptions.SetNameValue("NameField", "PT");
        datasetOptions.SetNameValue("DescriptionField", "CODE");
        break;
    case GisFormat::Gpx: datasetOptions.SetNameValue("GPX_USE_EXTENSIONS", "YES"); break;
    }
    d.dataset = driver->Create(d.tempFile.c_str(), 0, 0, 0, GDT_Unknown, datasetOptions.List());
    if (!d.dataset) {
        error = d.Message(trap, "cannot create the file");
        d.Discard();
        return false;
    }
    std::string layerName = options.layerName.empty() ? std::string("points") : options.layerName;
    if (options.format == GisFormat::Gpx) layerName = "waypoints"; // the only point layer GPX has
    OGRSpatialReference* layerSrs = info.wgs84Only ? d.wgs84.get() : d.srs.get();
    // A GeoPackage layer without a system would be put in srs_id 0, the
    // undefined geographic system; local site coordinates are Cartesian,
    // srs_id -1, which GDAL picks for this one name.
    gis::SrsPtr undefinedCartesian;
    if (!layerSrs && options.format == GisFormat::GeoPackage) {
        undefinedCartesian.reset(new OGRSpatialReference());
        undefinedCartesian->SetLocalCS("Undefined Cartesian SRS");
        layerSrs = undefinedCartesian.get();
    }
    d.layer = d.dataset->CreateLayer(layerName.c_str(), layerSrs, wkbPoint25D, layerOptions.List());
    if (!d.layer) {
        error = d.Message(trap, "cannot create the layer");
        d.Discard();
        return false;
    }
    if (!d.CreateFields(error, trap)) {
        d.Discard();
        return false;
    }
    d.table = d.layer->GetName();
    d.geometryColumn = d.layer->GetGeometryColumn();
    d.fidColumn = d.layer->GetFIDColumn();
    d.feature = OGRFeature::CreateFeature(d.layer->GetLayerDefn());
    d.point = new OGRPoint(0, 0, 0);
    d.feature->SetGeometryDirectly(d.point);
    if (d.dataset->TestCapability(ODsCTransactions)) {
        if (d.dataset->StartTransaction() != OGRERR_NONE) {
            error = d.Message(trap, "cannot start writing");
            d.Discard();
            return false;
        }
        d.transaction = true;
    }
    if (options.lines && options.format != GisFormat::Gpx)
        d.lines = std::make_unique<CodeLineBuilder>(options.codeTable);
    return true;
}

bool GisExporter::Impl::WriteLines(std::string& error) {
    std::vector<CodeLine> drawn = lines->Finish(notices);
    lines.reset();
    gis::GdalErrorTrap trap;
    const bool geojson = options.format == GisFormat::GeoJson;
    GDALDataset* into = dataset;
    GDALDataset* own = nullptr; // a Shapefile's second file
    std::string name = (options.layerName.empty() ? std::string("points") : options.layerName) + "_lines";
    if (options.format == GisFormat::Shapefile) {
        GDALDriver* driver = GetGDALDriverManager()->GetDriverByName(DriverName(options.format));
        fs::path file = tempFile;
        file.replace_filename(file.stem().string() + "_lines.shp");
        name = file.stem().string();
        own = driver ? driver->Create(file.c_str(), 0, 0, 0, GDT_Unknown, nullptr) : nullptr;
        if (!own) {
            error = Message(trap, "cannot create the lines' file");
            return false;
        }
        into = own;
    }
    OGRLayer* target = layer; // GeoJSON: one layer for all
    int fieldLineCode = fieldCode, fieldLayer = -1;
    if (!geojson) {
        CPLStringList layerOptions;
        if (options.format == GisFormat::Shapefile) layerOptions.SetNameValue("ENCODING", "UTF-8");
        OGRSpatialReference* srs = layer->GetSpatialRef();
        target = into->CreateLayer(name.c_str(), srs, wkbLineString25D, layerOptions.List());
        OGRFieldDefn code("CODE", OFTString), layerField("LAYER", OFTString);
        if (options.format == GisFormat::Shapefile) {
            code.SetWidth(24);
            layerField.SetWidth(24);
        }
        if (!target || target->CreateField(&code) != OGRERR_NONE || target->CreateField(&layerField) != OGRERR_NONE) {
            error = Message(trap, "cannot create the lines' layer");
            if (own) GDALClose(own);
            return false;
        }
        fieldLineCode = target->GetLayerDefn()->GetFieldIndex("CODE");
        fieldLayer = target->GetLayerDefn()->GetFieldIndex("LAYER");
    }
    bool ok = true;
    for (const CodeLine& line : drawn) {
        OGRFeature* f = OGRFeature::CreateFeature(target->GetLayerDefn());
        auto* geometry = new OGRLineString();
        for (const CodeLineVertex& v : line.vertices) geometry->addPoint(v.ev, v.nv, v.zv);
        if (line.closed) geometry->addPoint(line.vertices[0].ev, line.vertices[0].nv, line.vertices[0].zv);
        f->SetGeometryDirectly(geometry);
        f->SetField(fieldLineCode, Cp936ToUtf8(line.code).c_str());
        if (fieldLayer >= 0) f->SetField(fieldLayer, Cp936ToUtf8(line.layer).c_str());
        ok = target->CreateFeature(f) == OGRERR_NONE;
        OGRFeature::DestroyFeature(f);
        if (!ok) break;
    }
    if (own) GDALClose(own);
    if (!ok || trap.HasFailure()) {
        error = Message(trap, "cannot write a line");
        return false;
    }
    return true;
}

bool GisExporter::Add(const std::string& coordLine, long long seq, std::string& error) {
    Impl& d = *impl_;
    if (!d.feature) {
        error = "the export file is not open";
        return false;
    }
    RecordView view = ReadRecordView(coordLine);
    if (!RebuildRecordView(view)) return true;
    const RecordRow row{std::string(view.f[0]), std::string(view.f[1]), std::string(view.f[2]),
                        std::string(view.f[3]), std::string(view.f[4])};

    double n = 0, e = 0, z = 0;
    const bool nOk = ReadCoordinate(row.n, n), eOk = ReadCoordinate(row.e, e), zOk = ReadCoordinate(row.z, z);
    if (!nOk || !eOk || !zOk) {
        std::string fields;
        int bad = 0;
        for (auto [ok, name] : {std::pair<bool, const char*>{nOk, "N"}, {eOk, "E"}, {zOk, "Z"}}) {
            if (ok) continue;
            if (bad++) fields += " and ";
            fields += name;
        }
        d.skipped.push_back({seq, row.pt, fields + (bad > 1 ? " are not numbers" : " is not a number")});
        return true;
    }
    double x = e, y = n;
    if (d.toWgs84) {
        gis::GdalErrorTrap trap;
        if (!d.toWgs84->Transform(1, &x, &y, &z) || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
            d.skipped.push_back({seq, row.pt, "cannot be transformed to WGS 84"});
            return true;
        }
        // A source already in longitude/latitude passes through unchecked;
        // KML and GPX readers take nothing beyond these bounds.
        if (std::fabs(x) > 180 || std::fabs(y) > 90) {
            d.skipped.push_back({seq, row.pt, "lies outside WGS 84's longitudes and latitudes"});
            return true;
        }
    }
    bool lossless = true;
    const std::string pt = Cp936ToUtf8(row.pt, &lossless);
    const std::string code = Cp936ToUtf8(row.code, &lossless);
    if (!lossless) d.replaced.push_back({seq, row.pt, "PT or CODE is not code page 936 text"});

    d.point->setX(x);
    d.point->setY(y);
    d.point->setZ(z);
    d.feature->SetField(d.fieldPT, pt.c_str());
    d.feature->SetField(d.fieldCode, code.c_str());
    d.feature->SetField(d.fieldSeq, static_cast<GIntBig>(seq));
    if (d.fieldEle >= 0) d.feature->SetField(d.fieldEle, z);
    d.feature->SetFID(OGRNullFID);
    gis::GdalErrorTrap trap;
    if (d.layer->CreateFeature(d.feature) != OGRERR_NONE) {
        error = d.Message(trap, "cannot write a point");
        return false;
    }
    if (d.options.format == GisFormat::GeoPackage) d.index.Add(d.feature->GetFID(), x, y);
    if (d.lines) d.lines->Add(row.pt, row.code, row.n, row.e, row.z, y, x, z);
    ++d.written;
    return true;
}

bool GisExporter::Commit(std::string& error) {
    Impl& d = *impl_;
    if (!d.dataset) {
        error = "the export file is not open";
        return false;
    }
    gis::GdalErrorTrap trap;
    if (d.transaction && d.dataset->CommitTransaction() != OGRERR_NONE) {
        error = d.Message(trap, "cannot finish writing");
        d.Discard();
        return false;
    }
    d.transaction = false;
    // The lines after the points, in a layer (or file) of their own.
    if (d.lines && !d.WriteLines(error)) {
        d.Discard();
        return false;
    }
    d.CloseDataset(); // writes what GDAL still holds (index, header, closing tags)
    if (trap.HasFailure()) {
        error = d.Message(trap, "cannot finish writing");
        d.Discard();
        return false;
    }

    if (d.options.format == GisFormat::GeoPackage &&
        !d.index.Write(d.tempFile.string(), d.table, d.geometryColumn, d.fidColumn, error)) {
        d.Discard();
        return false;
    }

    // Every file GDAL made, flushed to the disk before any is renamed.
    std::vector<fs::path> made;
    std::error_code ec;
    for (const fs::directory_entry& entry : fs::directory_iterator(d.tempFolder, ec)) made.push_back(entry.path());
    if (ec) {
        error = ec.message();
        d.Discard();
        return false;
    }
    for (const fs::path& p : made) {
        if (!SyncFile(p, error)) {
            d.Discard();
            return false;
        }
    }
    const fs::path folder = d.target.parent_path();
    if (d.options.format == GisFormat::Shapefile) {
        // Sidecars of an older Shapefile of that name that this one lacks
        // (a .prj when the job is now local, a stale spatial index): a new
        // export replaces or removes each of kShapefileParts.
        fs::path stem = d.target;
        for (const char* part : kShapefileParts) {
            fs::path name = d.target.filename();
            name.replace_extension(part);
            if (fs::exists(d.tempFolder / name, ec)) continue;
            fs::path old = stem;
            old.replace_extension(part);
            if (::unlink(old.c_str()) != 0 && errno != ENOENT) {
                error = old.string() + ": " + Reason(errno);
                d.Discard();
                return false;
            }
        }
    }
    for (const fs::path& p : made) {
        const fs::path to = folder / p.filename();
        if (::rename(p.c_str(), to.c_str()) != 0) {
            error = Reason(errno);
            d.Discard();
            return false;
        }
    }
    fs::remove_all(d.tempFolder, ec);
    d.tempFolder.clear();
    d.committed = true;
    return true;
}
