// The spatial index of a GeoPackage point layer, written in one pass.
//
// GeoPackage keeps its spatial index in an SQLite R*Tree ("rtree_<table>_
// <column>"). Filling it one row at a time, as GDAL does, costs most of the
// time of a large export (about 10 s for a million points): every insert
// searches the tree and splits nodes. Here the tree is packed instead: the
// points are sorted along a Hilbert curve, leaves are filled in that order,
// and each level above is built from the one below, then the nodes are
// written straight into the R*Tree's own tables in the layout SQLite's
// rtree module reads (its _node, _rowid and _parent tables). The triggers
// and the gpkg_extensions row are the GeoPackage standard's, so later edits
// keep the index up to date as with any other GeoPackage.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

// SQLite's rounding of a coordinate to the R*Tree's 32-bit floats: the
// lower bound never above the value, the upper never below.
float RtreeRoundDown(double value);
float RtreeRoundUp(double value);

// Collects a point layer's points (32 bytes each) and writes its index.
class GpkgPointIndex {
public:
    void Add(std::int64_t fid, double x, double y);

    // Adds the spatial index of the point layer `table` (geometry column
    // `geometry`, key `fid`) to the GeoPackage at `path`, which must not
    // have one. The points collected are used up. False with `error` when
    // SQLite fails; the file is then left without the index.
    bool Write(const std::string& path, const std::string& table, const std::string& geometry,
               const std::string& fid, std::string& error);

    struct Entry {
        std::int64_t fid;
        float minX, maxX, minY, maxY;
        std::uint32_t order; // position along the Hilbert curve
    };

private:
    std::vector<Entry> entries_;
};
