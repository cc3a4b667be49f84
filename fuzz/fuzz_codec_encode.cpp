// Upload encoders over any coordinate line (lines can come from imported
// files, so every byte is possible): records keep their sizes, numbers their
// ten-character form, and a value the pre-check passes comes back from the
// bytes within half a thousandth.
#include "records/NumText.h"
#include "records/CoordLine.h"
#include "link/InstrumentCodec.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

bool ValidDigits(const std::string& d) {
    if (d.size() != 10) return false;
    int minus = 0;
    for (std::size_t i = 0; i < d.size(); ++i) {
        if (d[i] == '-') {
            ++minus;
            if (i + 1 >= 7 || d[i + 1] < '0' || d[i + 1] > '9') return false;
            for (std::size_t j = 0; j < i; ++j)
                if (d[j] != '0') return false;
        } else if (d[i] < '0' || d[i] > '9') {
            return false;
        }
    }
    return minus <= 1;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const int unit = data[0] % 3;
    const std::string line(reinterpret_cast<const char*>(data + 1), size - 1);

    if (LineToBinaryCoord(line, unit).size() != 32) std::abort();
    if (LineToTextCoord(line, unit).size() != 49) std::abort();
    const bool sendable = FindUnsendableLines(std::vector<std::string>{line}, unit).empty();

    // The whole input as one number text.
    if (!ValidDigits(FixedNumberText(line))) std::abort();
    if (EncodeNumber(line).size() != 5) std::abort();
    if (NumberFitsField(line)) {
        // Bytes 0..32 around the number are padding, as in a line's field.
        double want = ReadDecimal(TrimText(line));
        double got = ReadDecimal(DecodeNumber(EncodeNumber(line)));
        if (!(std::fabs(got - want) <= 0.0005 + 1e-9 * std::fabs(want))) std::abort();
    }

    // A line the pre-check passes decodes back to values within rounding.
    if (sendable) {
        std::string metres = unit > 0 ? LineFeetToMetres(line, unit) : line;
        std::string back = BinaryCoordToLine(LineToBinaryCoord(line, unit), 0);
        const std::string want[3] = {CoordLineN(metres), CoordLineE(metres), CoordLineZ(metres)};
        const std::string got[3] = {CoordLineN(back), CoordLineE(back), CoordLineZ(back)};
        for (int i = 0; i < 3; ++i) {
            double w = ReadDecimal(want[i]), g = ReadDecimal(got[i]);
            if (!(std::fabs(g - w) <= 0.0005 + 1e-9 * std::fabs(w))) std::abort();
        }
    }
    return 0;
}
