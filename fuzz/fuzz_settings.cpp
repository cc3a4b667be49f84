// libFuzzer target: the settings file readers and editors on any file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "interchange/Settings.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string file(reinterpret_cast<const char*>(data), size);

    USER_DEF_FORMAT fmt = DefaultUserDefFormat();
    if (ParseUserDefFormat(file, fmt)) {
        for (int k : fmt.FieldOrder) Check(k >= 0 && k <= 4);
        Check(fmt.AddSeqNumber == 0 || fmt.AddSeqNumber == 1);
        Check(fmt.DefFileExt.size() <= 3);
        Check(fmt.DefFileExt.find_first_of(std::string("/\\\0", 3)) == std::string::npos);
    }

    // A saved format always loads back (when its title is not blank), and
    // saving twice gives the same file.
    USER_DEF_FORMAT mine = DefaultUserDefFormat();
    const std::string saved = ReplaceUserDefFormat(file, mine);
    USER_DEF_FORMAT back;
    Check(ParseUserDefFormat(saved, back));
    Check(back.DefName == mine.DefName && back.DefFileExt == mine.DefFileExt);
    Check(ReplaceUserDefFormat(saved, mine) == saved);

    // The port section written reads back as written, and the user format
    // survives the port store.
    PortSettings port;
    ReadPortSection(file, port);
    PortSettings want;
    want.port = "ttyUSB0";
    want.baudRate = BaudRate::Br4800;
    const std::string stored = WritePortSection(saved, want);
    PortSettings got;
    ReadPortSection(stored, got);
    Check(got == want);
    USER_DEF_FORMAT after;
    Check(ParseUserDefFormat(stored, after) && after.DefName == mine.DefName);
    return 0;
}
