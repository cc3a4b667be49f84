// The program's own CSV rule, as every CSV file was read before header
// lines, quoted line ends, byte order marks and semicolon files were
// understood: items end at a comma or an unquoted blank, a quoted item runs
// to its closing quote ("" for a quote, an unclosed one takes the rest of
// the line), the first five items are PT, N, E, Z, CODE, trimmed and cut to
// their widths (8, 11, 11, 11, 8), an empty N, E or Z is "0.000", and the
// job keeps the complete rows. A file whose first line is a record in that
// form must still import to these bytes; tests and fuzz targets hold the
// CSV import to it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "records/CoordLine.h"
#include "records/JobText.h"

namespace former_csv {

inline bool IsBlank(char c) { return static_cast<unsigned char>(c) >= 1 && static_cast<unsigned char>(c) <= 32; }

// The items of one line, doubled quotes resolved.
inline std::vector<std::string> Items(std::string_view text) {
    std::vector<std::string> items;
    const std::size_t n = text.size();
    std::size_t i = 0;
    while (i < n && IsBlank(text[i])) ++i;
    while (i < n) {
        std::string item;
        if (text[i] == '"') {
            ++i;
            while (i < n) {
                if (text[i] == '"') {
                    if (i + 1 < n && text[i + 1] == '"') {
                        item += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += text[i++];
            }
        } else {
            while (i < n && text[i] != ',' && !IsBlank(text[i])) item += text[i++];
        }
        items.push_back(item);
        while (i < n && IsBlank(text[i])) ++i;
        if (i < n && text[i] == ',') {
            ++i;
            while (i < n && IsBlank(text[i])) ++i;
        }
    }
    return items;
}

// The job file (CR LF after each line) the rule makes of a file's bytes.
inline std::string Job(const std::string& bytes) {
    static const std::size_t kWidth[5] = {8, 11, 11, 11, 8};
    std::string job;
    for (const std::string& line : SplitTextLines(bytes)) {
        const std::vector<std::string> items = Items(line);
        std::string field[5];
        for (std::size_t k = 0; k < 5 && k < items.size(); ++k)
            field[k] = TrimText(TrimText(items[k]).substr(0, kWidth[k]));
        for (int k = 1; k <= 3; ++k)
            if (field[k].empty()) field[k] = "0.000";
        RecordView r;
        for (int k = 0; k < 5; ++k) r.f[k] = field[k];
        if (AppendRebuiltLine(job, r)) job += "\r\n";
    }
    return job;
}

} // namespace former_csv
