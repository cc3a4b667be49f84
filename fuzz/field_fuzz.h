// The checks every field file reader's fuzz target makes: the reader takes
// any bytes; read in two pieces split anywhere it gives what it gives read
// whole; every record lists; and the job's import of it keeps every
// coordinate line in its columns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "fieldfiles/FieldFormats.h"
#include "job/FieldImport.h"
#include "records/JobText.h"
#include "records/CoordLine.h"

inline void FieldFuzzCheck(bool ok) {
    if (!ok) std::abort();
}

inline int FieldFuzzOne(const char* key, const std::uint8_t* data, std::size_t size) {
    const FieldFormat* format = FindFieldFormat(key);
    FieldFuzzCheck(format != nullptr);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    format->identify(bytes);

    std::string whole, pieces;
    {
        FieldFileReader reader(*format, [&](const FieldRecord& r) {
            AppendFieldListing(whole, r);
            whole += '\n';
        });
        reader.Feed(bytes);
        reader.Finish();
    }
    {
        // The split point comes from the input itself.
        const std::size_t cut = size ? data[0] % (size + 1) : 0;
        FieldFileReader reader(*format, [&](const FieldRecord& r) {
            AppendFieldListing(pieces, r);
            pieces += '\n';
        });
        reader.Feed(bytes.substr(0, cut));
        reader.Feed(bytes.substr(cut));
        reader.Finish();
    }
    FieldFuzzCheck(whole == pieces);

    for (int unit = 0; unit < 3; ++unit) {
        const std::string job = ImportFieldBytes(*format, bytes, unit);
        for (const std::string& line : SplitTextLines(job)) {
            FieldFuzzCheck(line.size() <= 54);
            FieldFuzzCheck(!CoordLinePT(line).empty());
            FieldFuzzCheck(CoordLineN(line).size() <= 11 && CoordLineE(line).size() <= 11 &&
                           CoordLineZ(line).size() <= 11);
        }
    }
    return 0;
}
