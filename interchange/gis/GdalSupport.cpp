/*
 * Wraps GDAL for the GIS exchange. EnsureGdal registers the drivers once. A GdalErrorTrap on the
 * stack catches GDAL's messages on its thread: its constructor pushes TrapAccess::Handler with the
 * trap as user data, and its destructor pops it, so traps nest and must end in reverse order.
 * ParseCrs, IdentifyAuthority, Wgs84 and DescribeSrs each hold a trap while they call OGR, so
 * nothing reaches the terminal. SrsPtr frees a system by dropping a reference, and IsUtf8 checks
 * text on its own.
 */
#include "interchange/gis/GdalSupport.h"

#include <mutex>

#include <cpl_conv.h>
#include <cpl_error.h>
#include <gdal.h>
#include <ogr_srs_api.h>

namespace gis {

struct TrapAccess {
    static void CPL_STDCALL Handler(CPLErr errClass, CPLErrorNum, const char* message) {
        // The user data is the trap whose handler is on top of this thread's stack, as pushed by
        // the GdalErrorTrap constructor.
        auto* trap = static_cast<GdalErrorTrap*>(CPLGetErrorHandlerUserData());
        if (!trap || errClass < CE_Failure) return; // warnings and debug output are dropped
        // Only the first failure is kept; later ones are ignored until Clear().
        if (trap->failure_.empty()) trap->failure_ = message ? message : "unknown GDAL error";
    }
};

void EnsureGdal() {
    static std::once_flag once;
    std::call_once(once, [] {
        // Messages printed while the drivers register are swallowed by this trap and then dropped.
        GdalErrorTrap quiet;
        GDALAllRegister();
    });
}

GdalErrorTrap::GdalErrorTrap() { CPLPushErrorHandlerEx(TrapAccess::Handler, this); }

GdalErrorTrap::~GdalErrorTrap() { CPLPopErrorHandler(); }

std::string GdalErrorTrap::Failure(const std::string& hide, const std::string& show) const {
    std::string text = failure_;
    if (!hide.empty()) {
        // The search goes on after the inserted `show`, so a `show` that contains `hide` cannot
        // loop. With hide "/tmp/.x/" and show "out/", "/tmp/.x/a.gpkg: no" becomes "out/a.gpkg:
        // no".
        for (std::size_t at = text.find(hide); at != std::string::npos; at = text.find(hide, at + show.size()))
            text.replace(at, hide.size(), show);
    }
    // One line without GDAL's closing full stop, like our other messages.
    while (!text.empty() && (text.back() == '.' || static_cast<unsigned char>(text.back()) <= 32)) text.pop_back();
    for (char& c : text)
        if (c == '\n') c = ' ';
    return text;
}

void SrsRelease::operator()(OGRSpatialReference* srs) const {
    // Release drops one reference instead of deleting, since OGR may share the object.
    if (srs) srs->Release();
}

namespace {

bool IsLocal(const std::string& text) {
    if (text.size() != 5) return false;
    static const char kWord[] = "local";
    // OR-ing 0x20 folds upper-case letters to lower case, so "LOCAL" and "Local" match.
    for (std::size_t i = 0; i < 5; ++i)
        if ((text[i] | 0x20) != kWord[i]) return false;
    return true;
}

} // namespace

bool ParseCrs(const std::string& given, SrsPtr& srs, std::string& error) {
    srs.reset();
    auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; };
    std::size_t begin = 0, end = given.size();
    while (begin < end && blank(given[begin])) ++begin;
    while (end > begin && blank(given[end - 1])) --end;
    const std::string text = given.substr(begin, end - begin);
    // "local" yields a null `srs` and success, not an error.
    if (IsLocal(text)) return true;
    if (text.empty()) {
        error = "no coordinate system given (EPSG:NNNN, a PROJ string, WKT or local)";
        return false;
    }
    EnsureGdal();
    GdalErrorTrap trap;
    SrsPtr parsed(new OGRSpatialReference());
    // The limitations flag keeps SetFromUserInput from reading files or going to the network.
    if (parsed->SetFromUserInput(text.c_str(), OGRSpatialReference::SET_FROM_USER_INPUT_LIMITATIONS_get()) !=
        OGRERR_NONE) {
        error = "not a coordinate system: " + text;
        if (trap.HasFailure()) error += " (" + trap.Failure() + ")";
        return false;
    }
    parsed->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    srs = std::move(parsed);
    return true;
}

bool IdentifyAuthority(SrsPtr& srs) {
    if (!srs) return false;
    GdalErrorTrap trap;
    // A system that already names an authority and code is kept unchanged.
    if (srs->GetAuthorityName(nullptr) && srs->GetAuthorityCode(nullptr)) return true;
    int count = 0;
    int* confidence = nullptr;
    OGRSpatialReferenceH* matches = srs->FindMatches(nullptr, &count, &confidence);
    // PROJ's confidence 70 and above: the same system, whatever its name.
    int best = -1, bestRank = -1;
    for (int i = 0; i < count; ++i) {
        const OGRSpatialReference* m = OGRSpatialReference::FromHandle(matches[i]);
        const char* authority = m->GetAuthorityName(nullptr);
        if (confidence[i] < 70 || !authority || !m->GetAuthorityCode(nullptr)) continue;
        // EPSG adds 2 and easting-first order adds 1. An EPSG easting-first match (3) beats an
        // EPSG northing-first one (2), which beats any other easting-first one (1). The strict >
        // keeps the earliest of equal ranks.
        const int rank = (std::string(authority) == "EPSG" ? 2 : 0) + (m->EPSGTreatsAsNorthingEasting() ? 0 : 1);
        if (rank > bestRank) {
            best = i;
            bestRank = rank;
        }
    }
    if (best >= 0) {
        // The match is cloned because the array holding it is freed below.
        srs.reset(OGRSpatialReference::FromHandle(matches[best])->Clone());
        srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    }
    OSRFreeSRSArray(matches);
    CPLFree(confidence);
    return best >= 0;
}

SrsPtr Wgs84() {
    EnsureGdal();
    GdalErrorTrap trap;
    SrsPtr srs(new OGRSpatialReference());
    srs->importFromEPSG(4326);
    srs->SetAxisMappingStrategy(OAMS_TRADITIONAL_GIS_ORDER);
    return srs;
}

std::string DescribeSrs(const OGRSpatialReference* srs) {
    if (!srs) return "local";
    GdalErrorTrap trap;
    std::string name = srs->GetName() ? srs->GetName() : "unnamed";
    // A local system whose name begins "Undefined", such as the GeoPackage export's "Undefined
    // Cartesian SRS", is shown simply as "local".
    if (srs->IsLocal()) return name.compare(0, 9, "Undefined") == 0 ? "local" : "local (" + name + ")";
    const char* authority = srs->GetAuthorityName(nullptr);
    const char* code = srs->GetAuthorityCode(nullptr);
    if (authority && code) return name + " (" + authority + ":" + code + ")";
    return name;
}

bool IsUtf8(const std::string& text) {
    std::size_t i = 0, n = text.size();
    while (i < n) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        std::size_t len;
        unsigned int cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            len = 2;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            len = 3;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            len = 4;
            cp = c & 0x07;
        } else {
            return false;
        }
        if (i + len > n) return false;
        for (std::size_t k = 1; k < len; ++k) {
            unsigned char cc = static_cast<unsigned char>(text[i + k]);
            if ((cc & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (cc & 0x3F);
        }
        static const unsigned int kMin[5] = {0, 0, 0x80, 0x800, 0x10000};
        // kMin, indexed by length, rejects overlong forms: C0 80 decodes to 0, below 0x80, so it
        // fails. Surrogate halves are rejected too.
        if (cp < kMin[len] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += len;
    }
    return true;
}

} // namespace gis
