#include "interchange/gis/GpkgRtree.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include <sqlite3.h>

namespace {

// SQLite's rtree module nudges a double that does not fit a float by one
// part in 2^23 before rounding it, and so must we: a bound that differs
// from the one SQLite would store could leave a point outside its leaf box.
constexpr double kRoundTowards = 1.0 - 1.0 / 8388608.0;
constexpr double kRoundAway = 1.0 + 1.0 / 8388608.0;

// One cell of a node: a feature's key (leaf) or a child node's number, and
// the box around it.
struct Box {
    float minX, maxX, minY, maxY;
};

void Extend(Box& into, const Box& b) {
    into.minX = std::min(into.minX, b.minX);
    into.maxX = std::max(into.maxX, b.maxX);
    into.minY = std::min(into.minY, b.minY);
    into.maxY = std::max(into.maxY, b.maxY);
}

// Position along a Hilbert curve over a 65536 x 65536 grid: points close on
// the curve are close on the ground, so consecutive points make compact
// leaves.
std::uint32_t HilbertIndex(std::uint32_t x, std::uint32_t y) {
    std::uint32_t d = 0;
    for (std::uint32_t s = 1u << 15; s > 0; s >>= 1) {
        const std::uint32_t rx = (x & s) ? 1 : 0;
        const std::uint32_t ry = (y & s) ? 1 : 0;
        d += s * s * ((3 * rx) ^ ry);
        if (ry == 0) {
            if (rx == 1) {
                x = 0xFFFF - x;
                y = 0xFFFF - y;
            }
            std::swap(x, y);
        }
    }
    return d;
}

void PutBE16(unsigned char* p, unsigned v) {
    p[0] = static_cast<unsigned char>(v >> 8);
    p[1] = static_cast<unsigned char>(v);
}

void PutBE64(unsigned char* p, std::int64_t value) {
    std::uint64_t v = static_cast<std::uint64_t>(value);
    for (int i = 7; i >= 0; --i, v >>= 8) p[i] = static_cast<unsigned char>(v);
}

void PutFloatBE(unsigned char* p, float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, sizeof bits);
    for (int i = 3; i >= 0; --i, bits >>= 8) p[i] = static_cast<unsigned char>(bits);
}

// A double-quoted SQL identifier.
std::string Quote(const std::string& name) {
    std::string q = "\"";
    for (char c : name) {
        if (c == '"') q += '"';
        q += c;
    }
    return q + "\"";
}

struct DbClose {
    void operator()(sqlite3* db) const { sqlite3_close(db); }
};
struct StmtFinalize {
    void operator()(sqlite3_stmt* s) const { sqlite3_finalize(s); }
};
using Stmt = std::unique_ptr<sqlite3_stmt, StmtFinalize>;

class Db {
public:
    bool Open(const std::string& path, std::string& error) {
        sqlite3* raw = nullptr;
        int rc = sqlite3_open_v2(path.c_str(), &raw, SQLITE_OPEN_READWRITE, nullptr);
        db_.reset(raw);
        return Check(rc, error);
    }
    bool Exec(const std::string& sql, std::string& error) {
        return Check(sqlite3_exec(db_.get(), sql.c_str(), nullptr, nullptr, nullptr), error);
    }
    bool Prepare(const std::string& sql, Stmt& stmt, std::string& error) {
        sqlite3_stmt* raw = nullptr;
        int rc = sqlite3_prepare_v2(db_.get(), sql.c_str(), -1, &raw, nullptr);
        stmt.reset(raw);
        return Check(rc, error);
    }
    // Runs a prepared statement that returns no rows, then resets it.
    bool Step(const Stmt& stmt, std::string& error) {
        int rc = sqlite3_step(stmt.get());
        sqlite3_reset(stmt.get());
        return Check(rc == SQLITE_DONE ? SQLITE_OK : rc, error);
    }
    bool Check(int rc, std::string& error) {
        if (rc == SQLITE_OK) return true;
        error = std::string("spatial index: ") + (db_ ? sqlite3_errmsg(db_.get()) : sqlite3_errstr(rc));
        return false;
    }
    sqlite3* get() const { return db_.get(); }

private:
    std::unique_ptr<sqlite3, DbClose> db_;
};

} // namespace

float RtreeRoundDown(double value) {
    float f = static_cast<float>(value);
    if (f > value) f = static_cast<float>(value * (value < 0 ? kRoundAway : kRoundTowards));
    return f;
}

float RtreeRoundUp(double value) {
    float f = static_cast<float>(value);
    if (f < value) f = static_cast<float>(value * (value < 0 ? kRoundTowards : kRoundAway));
    return f;
}

void GpkgPointIndex::Add(std::int64_t fid, double x, double y) {
    entries_.push_back({fid, RtreeRoundDown(x), RtreeRoundUp(x), RtreeRoundDown(y), RtreeRoundUp(y), 0});
}

bool GpkgPointIndex::Write(const std::string& path, const std::string& table, const std::string& geometry,
                           const std::string& fid, std::string& error) {
    std::vector<Entry> entries;
    entries.swap(entries_);
    Db db;
    // The caller flushes the file to the disk before it is renamed into
    // place; until then nothing here needs SQLite's own syncs.
    if (!db.Open(path, error) || !db.Exec("PRAGMA synchronous=OFF; BEGIN", error)) return false;

    const std::string rtree = "rtree_" + table + "_" + geometry;
    const std::string t = Quote(table), g = Quote(geometry), f = Quote(fid), r = Quote(rtree);
    if (!db.Exec("CREATE VIRTUAL TABLE " + r + " USING rtree(id, minx, maxx, miny, maxy)", error)) return false;

    // The node size the rtree module chose for this file's page size; it
    // reads it back from the root node whenever it opens the table.
    int nodeSize = 0;
    {
        Stmt s;
        if (!db.Prepare("SELECT length(data) FROM " + Quote(rtree + "_node") + " WHERE nodeno = 1", s, error))
            return false;
        if (sqlite3_step(s.get()) == SQLITE_ROW) nodeSize = sqlite3_column_int(s.get(), 0);
    }
    constexpr int kCellSize = 8 + 4 * 4; // key, then minX maxX minY maxY
    const std::size_t maxCells = nodeSize > 4 ? static_cast<std::size_t>((nodeSize - 4) / kCellSize) : 0;
    if (maxCells < 2) {
        error = "spatial index: unexpected R*Tree node size";
        return false;
    }

    if (!entries.empty()) {
        Box extent{entries[0].minX, entries[0].maxX, entries[0].minY, entries[0].maxY};
        for (const Entry& e : entries) Extend(extent, {e.minX, e.maxX, e.minY, e.maxY});
        const double w = static_cast<double>(extent.maxX) - extent.minX;
        const double h = static_cast<double>(extent.maxY) - extent.minY;
        const double sx = w > 0 ? 65535.0 / w : 0.0, sy = h > 0 ? 65535.0 / h : 0.0;
        for (Entry& e : entries) {
            const auto gx = static_cast<std::uint32_t>((static_cast<double>(e.minX) - extent.minX) * sx);
            const auto gy = static_cast<std::uint32_t>((static_cast<double>(e.minY) - extent.minY) * sy);
            e.order = HilbertIndex(std::min(gx, 65535u), std::min(gy, 65535u));
        }
        std::sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) { return a.order < b.order; });

        // Level 0 are the leaves, each up to maxCells points in curve order;
        // a node of level k + 1 holds up to maxCells nodes of level k. Nodes
        // are numbered from the root (1) down, level by level, so every
        // node's number is known before its parent is written.
        std::vector<std::size_t> nodes{(entries.size() + maxCells - 1) / maxCells};
        while (nodes.back() > 1) nodes.push_back((nodes.back() + maxCells - 1) / maxCells);
        const std::size_t depth = nodes.size() - 1;
        std::vector<std::int64_t> firstNode(nodes.size());
        std::int64_t next = 1;
        for (std::size_t k = nodes.size(); k-- > 0;) {
            firstNode[k] = next;
            next += static_cast<std::int64_t>(nodes[k]);
        }

        Stmt node, rowid, parent;
        if (!db.Exec("DELETE FROM " + Quote(rtree + "_node"), error) ||
            !db.Prepare("INSERT INTO " + Quote(rtree + "_node") + "(nodeno, data) VALUES (?, ?)", node, error) ||
            !db.Prepare("INSERT INTO " + Quote(rtree + "_rowid") + "(rowid, nodeno) VALUES (?, ?)", rowid, error) ||
            !db.Prepare("INSERT INTO " + Quote(rtree + "_parent") + "(nodeno, parentnode) VALUES (?, ?)", parent,
                        error))
            return false;
        std::vector<unsigned char> data(static_cast<std::size_t>(nodeSize));
        // The cells of the level being written: keys and boxes (for level 0
        // read from `entries`), and the boxes of its nodes for the next.
        std::vector<std::int64_t> keys;
        std::vector<Box> boxes, nodeBoxes;
        for (std::size_t k = 0; k <= depth; ++k) {
            const std::size_t cells = k == 0 ? entries.size() : boxes.size();
            nodeBoxes.clear();
            for (std::size_t n = 0; n < nodes[k]; ++n) {
                const std::int64_t nodeNo = firstNode[k] + static_cast<std::int64_t>(n);
                const std::size_t first = n * maxCells;
                const std::size_t count = std::min(maxCells, cells - first);
                std::fill(data.begin(), data.end(), 0);
                PutBE16(&data[0], k == depth ? static_cast<unsigned>(depth) : 0); // the root holds the depth
                PutBE16(&data[2], static_cast<unsigned>(count));
                Box around{};
                for (std::size_t c = 0; c < count; ++c) {
                    const std::size_t i = first + c;
                    const std::int64_t key = k == 0 ? entries[i].fid : keys[i];
                    const Box b = k == 0 ? Box{entries[i].minX, entries[i].maxX, entries[i].minY, entries[i].maxY}
                                         : boxes[i];
                    if (c == 0) around = b;
                    else Extend(around, b);
                    unsigned char* cell = &data[4 + c * kCellSize];
                    PutBE64(cell, key);
                    PutFloatBE(cell + 8, b.minX);
                    PutFloatBE(cell + 12, b.maxX);
                    PutFloatBE(cell + 16, b.minY);
                    PutFloatBE(cell + 20, b.maxY);
                    if (k == 0) {
                        sqlite3_bind_int64(rowid.get(), 1, key);
                        sqlite3_bind_int64(rowid.get(), 2, nodeNo);
                        if (!db.Step(rowid, error)) return false;
                    }
                }
                nodeBoxes.push_back(around);
                sqlite3_bind_int64(node.get(), 1, nodeNo);
                sqlite3_bind_blob(node.get(), 2, data.data(), nodeSize, SQLITE_TRANSIENT);
                if (!db.Step(node, error)) return false;
                if (k < depth) {
                    sqlite3_bind_int64(parent.get(), 1, nodeNo);
                    sqlite3_bind_int64(parent.get(), 2, firstNode[k + 1] + static_cast<std::int64_t>(n / maxCells));
                    if (!db.Step(parent, error)) return false;
                }
            }
            if (k == 0) std::vector<Entry>().swap(entries);
            boxes.swap(nodeBoxes);
            keys.resize(boxes.size());
            for (std::size_t i = 0; i < keys.size(); ++i) keys[i] = firstNode[k] + static_cast<std::int64_t>(i);
        }
    }

    // The GeoPackage RTree Spatial Indexes extension: its triggers, as the
    // standard words them, and its registration.
    const std::string set = "INSERT OR REPLACE INTO " + r + " VALUES (NEW." + f + ",ST_MinX(NEW." + g +
                            "), ST_MaxX(NEW." + g + "),ST_MinY(NEW." + g + "), ST_MaxY(NEW." + g + "));";
    const std::string hasGeometry = "(NEW." + g + " NOTNULL AND NOT ST_IsEmpty(NEW." + g + "))";
    const std::string noGeometry = "(NEW." + g + " ISNULL OR ST_IsEmpty(NEW." + g + "))";
    const std::string sameFid = " WHEN OLD." + f + " = NEW." + f + " AND ";
    const std::string newFid = " WHEN OLD." + f + " != NEW." + f + " AND ";
    const std::string removeOld = "DELETE FROM " + r + " WHERE id = OLD." + f + ";";
    auto trigger = [&](const char* name, const std::string& when, const std::string& body) {
        return "CREATE TRIGGER " + Quote(rtree + name) + when + " BEGIN " + body + " END;";
    };
    const std::string sql =
        trigger("_insert", " AFTER INSERT ON " + t + " WHEN (new." + g + " NOT NULL AND NOT ST_IsEmpty(NEW." + g + "))",
                set) +
        trigger("_update1", " AFTER UPDATE OF " + g + " ON " + t + sameFid + hasGeometry, set) +
        trigger("_update2", " AFTER UPDATE OF " + g + " ON " + t + sameFid + noGeometry, removeOld) +
        trigger("_update3", " AFTER UPDATE ON " + t + newFid + hasGeometry, removeOld + " " + set) +
        trigger("_update4", " AFTER UPDATE ON " + t + newFid + noGeometry,
                "DELETE FROM " + r + " WHERE id IN (OLD." + f + ", NEW." + f + ");") +
        trigger("_delete", " AFTER DELETE ON " + t + " WHEN old." + g + " NOT NULL", removeOld) +
        "CREATE TABLE IF NOT EXISTS gpkg_extensions (table_name TEXT,column_name TEXT,extension_name TEXT NOT "
        "NULL,definition TEXT NOT NULL,scope TEXT NOT NULL,CONSTRAINT ge_tce UNIQUE (table_name, column_name, "
        "extension_name));";
    if (!db.Exec(sql, error)) return false;
    Stmt ext;
    if (!db.Prepare("INSERT INTO gpkg_extensions VALUES (?, ?, 'gpkg_rtree_index', "
                    "'http://www.geopackage.org/spec120/#extension_rtree', 'write-only')",
                    ext, error))
        return false;
    sqlite3_bind_text(ext.get(), 1, table.c_str(), -1, SQLITE_TRANSIENT);
    sqlite3_bind_text(ext.get(), 2, geometry.c_str(), -1, SQLITE_TRANSIENT);
    return db.Step(ext, error) && db.Exec("COMMIT", error);
}
