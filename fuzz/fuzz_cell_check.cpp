// Pasted cell text through the leave-cell check and the key filter: never
// crashes, and an accepted number cell is rewritten to a text that itself
// passes the check unchanged.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "records/EditRules.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    const int col = data[0] % 5;
    const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
    for (unsigned char c : text) (void)CellCharAccepted(col, c);
    const CellLeaveResult r = CheckLeftCell(col, text);
    if (r.changed) {
        const CellLeaveResult again = CheckLeftCell(col, r.text);
        if (!again.accept) std::abort();
        if (again.changed && again.text != r.text) std::abort();
        if ((col == kColPT || col == kColCode) && r.text.size() > 8) std::abort();
    }
    return 0;
}
