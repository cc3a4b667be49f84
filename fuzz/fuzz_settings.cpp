// libFuzzer target: the settings file readers and editors on any file, in
// memory (the text-level functions the file operations wrap).
//
// The first byte picks the section under test (even: the user format, odd:
// the port section); the rest is the file.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "interchange/Settings.h"

namespace {

void Check(bool ok) {
    if (!ok) std::abort();
}

PortSettings StoredPort() {
    PortSettings want;
    want.port = "ttyUSB0";
    want.baudRate = BaudRate::Br4800;
    return want;
}

// Any file reads as a sound format or none; a saved format always loads
// back (its title is not blank), saving twice gives the same file, and the
// user format survives a later port store.
void UserFormat(const std::string& file) {
    USER_DEF_FORMAT fmt = DefaultUserDefFormat();
    if (ParseUserDefFormat(file, fmt)) {
        for (int k : fmt.FieldOrder) Check(k >= 0 && k <= 4);
        Check(fmt.AddSeqNumber == 0 || fmt.AddSeqNumber == 1);
        Check(fmt.DefFileExt.size() <= 3);
        Check(fmt.DefFileExt.find_first_of(std::string("/\\\0", 3)) == std::string::npos);
    }
    const USER_DEF_FORMAT mine = DefaultUserDefFormat();
    const std::string saved = ReplaceUserDefFormat(file, mine);
    USER_DEF_FORMAT back;
    Check(ParseUserDefFormat(saved, back));
    Check(back.DefName == mine.DefName && back.DefFileExt == mine.DefFileExt);
    Check(ReplaceUserDefFormat(saved, mine) == saved);

    const PortSettings want = StoredPort();
    const std::string stored = WritePortSection(saved, want);
    PortSettings got;
    ReadPortSection(stored, got);
    Check(got == want);
    USER_DEF_FORMAT after;
    Check(ParseUserDefFormat(stored, after) && after.DefName == mine.DefName);
}

// Any file's port section reads without harm; the section written reads
// back as written, and writing it again changes nothing.
void PortSection(const std::string& file) {
    PortSettings port;
    ReadPortSection(file, port);
    PortSettings want = StoredPort();
    if (port.baudRate == BaudRate::Custom) {
        want.baudRate = BaudRate::Custom; // the CustomBaudRate key as well
        want.customBaudRate = 250000;
    }
    const std::string stored = WritePortSection(file, want);
    PortSettings got;
    ReadPortSection(stored, got);
    Check(got == want);
    Check(WritePortSection(stored, want) == stored);
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    const std::string file(reinterpret_cast<const char*>(data + 1), size - 1);
    if (data[0] % 2 == 0) UserFormat(file);
    else PortSection(file);
    return 0;
}
