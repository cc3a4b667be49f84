// The settings file: location, the port section editor and the user-defined
// export format section.
#include <gtest/gtest.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>
#ifndef _WIN32
#include <sys/wait.h>
#include <unistd.h>
#endif

#include "interchange/Settings.h"
#include "records/FileIO.h"
#include "records/Utf8Path.h"
#include "tests/support/scratch_dir.h"

using namespace std::string_literals;

namespace {

const char kDefaultSection[] =
    "\r\n[UserDefFormat1]\r\nDefName=Format defined by user\r\nDefFileExt=dat\r\nDefOrderWord=012340\r\n";

// A scratch folder removed with everything in it at the end of the test.
class TempDir : public ScratchDir {
public:
    // The prefix starts the scratch folder's name, so a leftover folder shows which test made it.
    TempDir() : ScratchDir("tslink_settings_") {}
};

#ifdef _WIN32
// kSep is only used to build the expected path when the program folder is given without a trailing
// separator.
const char kSep[] = "\\";
#else
const char kSep[] = "/";
#endif

// EXPECT_TRUE is used rather than ASSERT_TRUE because gtest's ASSERT macros can only sit in
// functions returning void. On a failed read the failure is recorded and whatever bytes holds is
// returned, so the caller's comparison also fails.
std::string ReadAll(const std::string& path) {
    std::string bytes, error;
    EXPECT_TRUE(ReadWholeFile(path, bytes, error)) << error;
    return bytes;
}

// The ASSERT only leaves this helper, not the calling test. The test carries on with whatever file
// is on disk.
void WriteAll(const std::string& path, const std::string& bytes) {
    std::string error;
    ASSERT_TRUE(WriteFileAtomic(path, bytes, error)) << error;
}

// Writes one digit per FieldOrder entry and then AddSeqNumber, each as '0' plus the value.
// Example: FieldOrder 4,0,2,1,3 with AddSeqNumber 1 gives "402131", the same text as a
// DefOrderWord line.
std::string Order(const USER_DEF_FORMAT& f) {
    std::string s;
    for (int k : f.FieldOrder) s += static_cast<char>('0' + k);
    return s + static_cast<char>('0' + f.AddSeqNumber);
}

} // namespace

// ---------------------------------------------------------------------------
// Loading the user format from file texts.

struct LoadCase {
    // legend is printed with every failed check so the case can be found in the table.
    const char* legend;
    std::string file;
    // name, ext and order are only compared when ok is true.
    bool ok;
    std::string name, ext, order;
};

TEST(UserDefFormatLoad, TableOfFileTexts) {
    // From these cases, the loader needs the three keys right after the header and in this order.
    // It also needs a non-blank title and a six-digit order word (a 5 first or last, a letter, or
    // a length of 5 or 7 is refused). The header's case matters, while indentation and any of CR
    // LF, LF or CR line ends are accepted. The extension keeps at most three characters. An
    // extension holding a slash, backslash or NUL loads as empty while the load still succeeds.
    // Only the first section counts, even when it is broken.
    const std::vector<LoadCase> cases = {
        {"default section", kDefaultSection, true, "Format defined by user", "dat", "012340"},
        {"no section", "[ComPort1]\r\nPort=COM1\r\n", false, "", "", ""},
        {"empty file", "", false, "", "", ""},
        {"header alone", "[UserDefFormat1]\r\n", false, "", "", ""},
        {"two lines after header", "[UserDefFormat1]\r\nDefName=A\r\nDefFileExt=x\r\n", false, "", "", ""},
        {"blank line after header", "[UserDefFormat1]\r\n\r\nDefName=A\r\nDefFileExt=x\r\nDefOrderWord=012340\r\n",
         false, "", "", ""},
        {"keys out of order", "[UserDefFormat1]\r\nDefFileExt=x\r\nDefName=A\r\nDefOrderWord=012340\r\n", false, "",
         "", ""},
        {"empty extension", "[UserDefFormat1]\r\nDefName=A\r\nDefFileExt=\r\nDefOrderWord=012340\r\n", true, "A", "",
         "012340"},
        {"blank extension", "[UserDefFormat1]\r\nDefName=A\r\nDefFileExt=   \r\nDefOrderWord=012340\r\n", true, "A",
         "", "012340"},
        {"four-letter extension", "[UserDefFormat1]\r\nDefName=A\r\nDefFileExt=abcd\r\nDefOrderWord=012340\r\n", true,
         "A", "abc", "012340"},
        {"empty title", "[UserDefFormat1]\r\nDefName=\r\nDefFileExt=x\r\nDefOrderWord=012340\r\n", false, "", "", ""},
        {"blank title", "[UserDefFormat1]\r\nDefName=   \r\nDefFileExt=x\r\nDefOrderWord=012340\r\n", false, "", "",
         ""},
        {"title keeps blanks after '='", "[UserDefFormat1]\r\nDefName=  My fmt  \r\nDefFileExt=x\r\nDefOrderWord=012340",
         true, "  My fmt", "x", "012340"},
        {"order 012345", "[UserDefFormat1]\r\nDefName=A\r\nDefFileExt=x\r\nDefOrderWord=012345\r\n", false, "", "",
         ""},
        {"order 01234", "[UserDefFormat1]\r\nDefName=A\r\nDefFileExt=x\r\nDefOrderWord=01234\r\n", false, "", "", ""},
        {"order 01a340", "[UserDefFormat1]\r\nDefName=A\r\nDefFileExt=x\r\nDefOrderWord=01a340\r\n", false, "", "", ""},
        {"order 512340", "[UserDefFormat1]\r\nDefName=A\r\nDefFileExt=x\r\nDefOrderWord=512340\r\n", false, "", "", ""},
        {"order 0123401", "[UserDefFormat1]\r\nDefName=A\r\nDefFileExt=x\r\nDefOrderWord=0123401\r\n", false, "", "",
         ""},
        {"order 000001", "[UserDefFormat1]\r\nDefName=A\r\nDefFileExt=x\r\nDefOrderWord=000001\r\n", true, "A", "x",
         "000001"},
        {"order 402131", "[UserDefFormat1]\r\nDefName=A\r\nDefFileExt=x\r\nDefOrderWord=402131\r\n", true, "A", "x",
         "402131"},
        {"two sections: the first counts",
         "[UserDefFormat1]\r\nDefName=First\r\nDefFileExt=one\r\nDefOrderWord=111110\r\n[UserDefFormat1]\r\n"
         "DefName=Second\r\nDefFileExt=two\r\nDefOrderWord=222220\r\n",
         true, "First", "one", "111110"},
        {"first of two sections broken",
         "[UserDefFormat1]\r\nDefName=\r\nDefFileExt=one\r\nDefOrderWord=111110\r\n[UserDefFormat1]\r\n"
         "DefName=Second\r\nDefFileExt=two\r\nDefOrderWord=222220\r\n",
         false, "", "", ""},
        {"indented lines and lone LF", "  [UserDefFormat1]  \n\tDefName=B\n DefFileExt=txt \nDefOrderWord=432101 \n",
         true, "B", "txt", "432101"},
        {"lone CR line ends", "[UserDefFormat1]\rDefName=C\rDefFileExt=c\rDefOrderWord=000000", true, "C", "c",
         "000000"},
        {"header case matters", "[userdefformat1]\r\nDefName=A\r\nDefFileExt=x\r\nDefOrderWord=012340\r\n", false, "",
         "", ""},
        {"extension with a slash is not used",
         "[UserDefFormat1]\r\nDefName=A\r\nDefFileExt=../\r\nDefOrderWord=012340\r\n", true, "A", "", "012340"},
        {"extension with a backslash is not used",
         "[UserDefFormat1]\r\nDefName=A\r\nDefFileExt=a\\b\r\nDefOrderWord=012340\r\n", true, "A", "", "012340"},
        {"extension with a NUL is not used",
         "[UserDefFormat1]\r\nDefName=A\r\nDefFileExt=a\0b\r\nDefOrderWord=012340\r\n"s, true, "A",
         "", "012340"},
        {"port section around it",
         "[ComPort1]\r\nPort=COM2\r\n\r\n[UserDefFormat1]\r\nDefName=Mine\r\nDefFileExt=xyz\r\nDefOrderWord="
         "401231\r\n[Other]\r\nk=v\r\n",
         true, "Mine", "xyz", "401231"},
    };
    for (const LoadCase& c : cases) {
        // Starting from the default format means any field the parser leaves alone still holds a
        // defined value.
        USER_DEF_FORMAT f = DefaultUserDefFormat();
        bool ok = ParseUserDefFormat(c.file, f);
        EXPECT_EQ(ok, c.ok) << c.legend;
        // Fields are only compared when both the parser and the case report success. A wrong
        // result has already been reported above, and what a failed parse leaves in f is not
        // checked.
        if (!ok || !c.ok) continue;
        EXPECT_EQ(f.DefName, c.name) << c.legend;
        EXPECT_EQ(f.DefFileExt, c.ext) << c.legend;
        EXPECT_EQ(Order(f), c.order) << c.legend;
    }
}

// ---------------------------------------------------------------------------
// Saving the user format: file before -> file after.

struct SaveCase {
    const char* legend;
    std::string before;
    USER_DEF_FORMAT fmt;
    std::string after;
};

TEST(UserDefFormatSave, TableOfFileTexts) {
    // With FieldOrder 4,0,2,1,3 and AddSeqNumber 1 this format writes DefOrderWord=402131. The
    // empty extension shows that an empty DefFileExt= line is still written.
    USER_DEF_FORMAT mine = DefaultUserDefFormat();
    mine.DefName = "Mine";
    mine.DefFileExt = "";
    mine.FieldOrder[0] = 4;
    mine.FieldOrder[1] = 0;
    mine.FieldOrder[2] = 2;
    mine.FieldOrder[3] = 1;
    mine.FieldOrder[4] = 3;
    mine.AddSeqNumber = 1;
    const std::string port = "[ComPort1]\r\nPort=COM3\r\nBaudRate=4800\r\n";
    // The expected texts show the saving rules. Every UserDefFormat1 section is dropped, and so is
    // any line holding a key name, even under another header or indented. Blank lines go, and CR
    // or LF line ends become CR LF, including on the last line. The new section is then appended
    // as a blank line plus four lines. Saving a file that already holds the same section gives the
    // same bytes back.
    const std::vector<SaveCase> cases = {
        {"new file", "", DefaultUserDefFormat(), kDefaultSection},
        {"other order, empty extension", "", mine,
         "\r\n[UserDefFormat1]\r\nDefName=Mine\r\nDefFileExt=\r\nDefOrderWord=402131\r\n"},
        {"saved twice", kDefaultSection, DefaultUserDefFormat(), kDefaultSection},
        {"port section kept, blank lines dropped", "\r\n" + port + "\r\n\r\n", DefaultUserDefFormat(),
         port + kDefaultSection},
        {"old section in the middle",
         port + "\r\n[UserDefFormat1]\r\nDefName=Old\r\nDefFileExt=old\r\nDefOrderWord=000000\r\n[Other]\r\nk=v",
         mine, port + "[Other]\r\nk=v\r\n\r\n[UserDefFormat1]\r\nDefName=Mine\r\nDefFileExt=\r\nDefOrderWord=402131\r\n"},
        {"two sections: both removed",
         "[UserDefFormat1]\r\nDefName=First\r\nDefFileExt=one\r\nDefOrderWord=111110\r\n[UserDefFormat1]\r\n"
         "DefName=Second\r\nDefFileExt=two\r\nDefOrderWord=222220\r\n",
         DefaultUserDefFormat(), kDefaultSection},
        {"key lines removed wherever they stand", "[X]\r\na=1\r\nxDefName=y\r\n  DefOrderWord=9\r\nb=2\n",
         DefaultUserDefFormat(), std::string("[X]\r\na=1\r\nb=2\r\n") + kDefaultSection},
        {"lone CR and LF line ends become CR LF", "[X]\ra=1\nb=2", DefaultUserDefFormat(),
         std::string("[X]\r\na=1\r\nb=2\r\n") + kDefaultSection},
    };
    // ReplaceUserDefFormat works on text alone, so no file is touched here.
    for (const SaveCase& c : cases)
        EXPECT_EQ(ReplaceUserDefFormat(c.before, c.fmt), c.after) << c.legend;
}

// Saving writes the title and extension as given, and loading trims their trailing blanks: "Title
// " comes back as "Title" and "ab " as "ab". Five zero fields with AddSeqNumber 1 read back as
// "000001".
TEST(UserDefFormatSave, SavedFormatLoadsBackExceptTrailingBlanks) {
    USER_DEF_FORMAT f = DefaultUserDefFormat();
    f.DefName = "Title  ";
    f.DefFileExt = "ab ";
    f.FieldOrder[0] = 0;
    f.FieldOrder[1] = 0;
    f.FieldOrder[2] = 0;
    f.FieldOrder[3] = 0;
    f.FieldOrder[4] = 0;
    f.AddSeqNumber = 1;
    USER_DEF_FORMAT back = DefaultUserDefFormat();
    // ASSERT stops the test here, since back's fields mean nothing if the parse fails.
    ASSERT_TRUE(ParseUserDefFormat(ReplaceUserDefFormat("", f), back));
    EXPECT_EQ(back.DefName, "Title");
    EXPECT_EQ(back.DefFileExt, "ab");
    EXPECT_EQ(Order(back), "000001");
}

// The saver writes an empty title as "DefName=" without refusing it, while the loader rejects that
// same text.
TEST(UserDefFormatSave, EmptyTitleIsSavedButDoesNotLoad) {
    USER_DEF_FORMAT f = DefaultUserDefFormat();
    f.DefName = "";
    const std::string file = ReplaceUserDefFormat("", f);
    EXPECT_NE(file.find("\r\nDefName=\r\n"), std::string::npos);
    USER_DEF_FORMAT back;
    EXPECT_FALSE(ParseUserDefFormat(file, back));
}

// ---------------------------------------------------------------------------
// Files on disk.

TEST(UserDefFormatFile, NoFileLoadsNothingAndSaveCreatesIt) {
    TempDir dir;
    const std::string path = dir.file("Commpara");
    USER_DEF_FORMAT f;
    std::string error;
    // A missing file makes the load return false with an empty error. A caller can tell this apart
    // from a real read failure, which fills error.
    EXPECT_FALSE(LoadUserDefFormat(path, f, error));
    EXPECT_EQ(error, "");
    ASSERT_TRUE(SaveUserDefFormat(path, DefaultUserDefFormat(), error)) << error;
    // Saving into a file that does not exist yet writes exactly the new-file text, starting with a
    // blank line.
    EXPECT_EQ(ReadAll(path), kDefaultSection);
    ASSERT_TRUE(LoadUserDefFormat(path, f, error));
    EXPECT_EQ(f.DefName, "Format defined by user");
}

TEST(UserDefFormatFile, SaveIntoMissingFolderCreatesIt) {
    TempDir dir;
    // Neither a nor tslink exists, so the save must create both folders before writing.
    const std::string path = dir.path() + "/a/tslink/Commpara";
    std::string error;
    ASSERT_TRUE(SaveUserDefFormat(path, DefaultUserDefFormat(), error)) << error;
    EXPECT_EQ(ReadAll(path), kDefaultSection);
}

TEST(UserDefFormatFile, UnreadableFileIsAnErrorAndStaysUnchanged) {
    TempDir dir;
    // A folder where the file should be cannot be read as a file nor replaced.
    const std::string path = dir.file("Commpara");
    // A folder standing at the file's path cannot be replaced by a file. The save must report an
    // error and leave the folder where it was.
    ASSERT_TRUE(std::filesystem::create_directory(PathFromUtf8(path)));
    USER_DEF_FORMAT f;
    std::string error;
    EXPECT_FALSE(SaveUserDefFormat(path, DefaultUserDefFormat(), error));
    EXPECT_NE(error, "");
    EXPECT_TRUE(std::filesystem::is_directory(PathFromUtf8(path)));
}

TEST(UserDefFormatFile, FailedWriteLeavesOldFile) {
    TempDir dir;
    const std::string path = dir.file("Commpara");
    const std::string old = "[ComPort1]\r\nPort=COM2\r\n";
    WriteAll(path, old);
    // The rename hook is a captureless lambda, so it converts to a plain function. It fails with
    // EACCES, as a refused replacement of the target would.
    static FileWriteOps failing;
    // Copying the current operations first means only rename differs from what the save normally
    // uses.
    failing = CurrentFileWriteOps();
    failing.rename = [](const char*, const char*) -> int {
        errno = EACCES;
        return -1;
    };
    SetFileWriteOps(&failing);
    std::string error;
    bool ok = SaveUserDefFormat(path, DefaultUserDefFormat(), error);
    // The hooks are handed nullptr again right after the save and before any check, so no later
    // file write in this test program goes through the failing rename.
    SetFileWriteOps(nullptr);
    EXPECT_FALSE(ok);
    EXPECT_NE(error, "");
    // The failed rename must leave the earlier bytes in place, not a partial or empty file.
    EXPECT_EQ(ReadAll(path), old);
}

// ---------------------------------------------------------------------------
// Port section.

struct PortReadCase {
    const char* legend;
    std::string file;
    PortSettings expected;
};

TEST(PortSection, ReadTableOfFileTexts) {
    // Builds a default PortSettings and applies one change to it. Each expected value therefore
    // differs from the defaults only where the case names it.
    auto with = [](auto change) {
        PortSettings s;
        change(s);
        return s;
    };
    // From these cases, the section name and key names match in any case, values are trimmed, and
    // Parity accepts lower case. Unknown baud, stop bits, data bits or parity values leave the
    // current value, while an unknown flow control reads as Custom. CustomBaudRate is only taken
    // when BaudRate is Custom. Only the first ComPort1 section and the first copy of a key are
    // read.
    const std::vector<PortReadCase> cases = {
        {"no section leaves defaults", "[Other]\r\nPort=COM9\r\n", PortSettings()},
        {"all keys",
         "[ComPort1]\r\nPort=ttyUSB0\r\nBaudRate=19200\r\nStopBits=2\r\nDataBits=7\r\nParity=Odd\r\n"
         "FlowControl=Hardware\r\n",
         with([](PortSettings& s) {
             s.port = "ttyUSB0";
             s.baudRate = BaudRate::Br19200;
             s.stopBits = StopBits::Two;
             s.dataBits = 7;
             s.parity = Parity::Odd;
             s.flowControl = FlowControl::Hardware;
         })},
        {"unknown baud rate reads 9600", "[ComPort1]\r\nBaudRate=fast\r\n", PortSettings()},
        {"lower-case even reads Even", "[ComPort1]\r\nParity=even\r\n",
         with([](PortSettings& s) { s.parity = Parity::Even; })},
        {"unknown values", "[ComPort1]\r\nStopBits=3\r\nDataBits=9\r\nParity=x\r\nFlowControl=xon\r\n",
         with([](PortSettings& s) { s.flowControl = FlowControl::Custom; })},
        {"section and keys any case, blanks around", "[comport1]\r\n port = COM4 \r\nbaudrate=1200\r\nSTOPBITS=1.5\r\n",
         with([](PortSettings& s) {
             s.port = "COM4";
             s.baudRate = BaudRate::Br1200;
             s.stopBits = StopBits::OnePointFive;
         })},
        {"custom rate with its value", "[ComPort1]\r\nBaudRate=custom\r\nCustomBaudRate=250000\r\n",
         with([](PortSettings& s) {
             s.baudRate = BaudRate::Custom;
             s.customBaudRate = 250000;
         })},
        {"custom rate without its value", "[ComPort1]\r\nBaudRate=Custom\r\n",
         with([](PortSettings& s) { s.baudRate = BaudRate::Custom; })},
        {"custom value ignored when rate is not custom", "[ComPort1]\r\nBaudRate=600\r\nCustomBaudRate=5\r\n",
         with([](PortSettings& s) { s.baudRate = BaudRate::Br600; })},
        {"first section and first key count",
         "[ComPort1]\r\nPort=A\r\nPort=B\r\n[X]\r\nBaudRate=600\r\n[ComPort1]\r\nBaudRate=1200\r\n",
         with([](PortSettings& s) { s.port = "A"; })},
        {"keys of other sections not read", "[X]\r\nPort=COM7\r\n[ComPort1]\r\n",
         PortSettings()},
    };
    for (const PortReadCase& c : cases) {
        // A fresh default PortSettings per case, so values from earlier cases cannot leak in.
        PortSettings s;
        ReadPortSection(c.file, s);
        // The comparison uses operator==, and the message adds the port and baud rate as text to
        // show what was actually read.
        EXPECT_TRUE(s == c.expected) << c.legend << ": port " << s.port << " baud " << BaudRateText(s.baudRate);
    }
}

// ReadPortSection only overwrites fields whose keys are present. Port and baud keep the values set
// here while Parity becomes Mark.
TEST(PortSection, MissingKeyKeepsCurrentValue) {
    PortSettings s;
    s.port = "ttyS1";
    s.baudRate = BaudRate::Br2400;
    ReadPortSection("[ComPort1]\r\nParity=Mark\r\n", s);
    EXPECT_EQ(s.port, "ttyS1");
    EXPECT_EQ(s.baudRate, BaudRate::Br2400);
    EXPECT_EQ(s.parity, Parity::Mark);
}

struct PortWriteCase {
    const char* legend;
    std::string before;
    std::string after;
};

TEST(PortSection, WriteTableOfFileTexts) {
    // Only port and baud differ from the defaults, so the other keys are written with their
    // default values.
    PortSettings s;
    s.port = "ttyUSB0";
    s.baudRate = BaudRate::Br4800;
    // The order in which a new section lists its keys. No CustomBaudRate line appears because the
    // rate is not Custom.
    const std::string keys =
        "Port=ttyUSB0\r\nBaudRate=4800\r\nStopBits=1\r\nDataBits=8\r\nParity=None\r\nFlowControl=None\r\n";
    const std::string user = std::string(kDefaultSection);
    // A new file gets the section with no leading blank line. Existing content gets a blank line
    // and then the section appended. An existing section is edited in place: the header's case,
    // comments and unknown keys stay, and known keys get their written spelling (port becomes
    // Port). Missing keys follow the section's last non-blank line in the fixed order. Keys under
    // other headers, like Port under [Z], are untouched.
    const std::vector<PortWriteCase> cases = {
        {"new file", "", "[ComPort1]\r\n" + keys},
        {"appended after the user section", user, user + "\r\n[ComPort1]\r\n" + keys},
        {"keys updated in place, others kept",
         "; note\r\n[comport1]\r\nFlowControl=Hardware\r\nExtra=1\r\nport=COM1\r\n\r\n[Z]\r\nPort=keep\r\n",
         "; note\r\n[comport1]\r\nFlowControl=None\r\nExtra=1\r\nPort=ttyUSB0\r\nBaudRate=4800\r\nStopBits=1\r\n"
         "DataBits=8\r\nParity=None\r\n\r\n[Z]\r\nPort=keep\r\n"},
        {"section before the user section", "[ComPort1]\r\nPort=COM1\r\n" + user,
         "[ComPort1]\r\n" + keys + user},
        {"custom value kept when rate is not custom",
         "[ComPort1]\r\nPort=x\r\nBaudRate=Custom\r\nCustomBaudRate=1234\r\n",
         "[ComPort1]\r\nPort=ttyUSB0\r\nBaudRate=4800\r\nCustomBaudRate=1234\r\nStopBits=1\r\nDataBits=8\r\n"
         "Parity=None\r\nFlowControl=None\r\n"},
    };
    for (const PortWriteCase& c : cases) EXPECT_EQ(WritePortSection(c.before, s), c.after) << c.legend;

    // A Custom rate writes its value on a CustomBaudRate line right after BaudRate. Port=COM1 here
    // is the default port.
    PortSettings custom;
    custom.baudRate = BaudRate::Custom;
    custom.customBaudRate = 250000;
    EXPECT_EQ(WritePortSection("", custom),
              "[ComPort1]\r\nPort=COM1\r\nBaudRate=Custom\r\nCustomBaudRate=250000\r\nStopBits=1\r\nDataBits=8\r\n"
              "Parity=None\r\nFlowControl=None\r\n");
}

// Every field is set away from its default, including a port path with slashes, so writing and
// reading back must carry each field through.
TEST(PortSection, WrittenSettingsReadBack) {
    PortSettings s;
    s.port = "/dev/pts/3";
    s.baudRate = BaudRate::Br19200;
    s.stopBits = StopBits::Two;
    s.dataBits = 5;
    s.parity = Parity::Space;
    s.flowControl = FlowControl::Software;
    PortSettings back;
    ReadPortSection(WritePortSection("", s), back);
    EXPECT_TRUE(back == s);
}

TEST(SettingsFile, PortAndUserSectionsSurviveEachOther) {
    TempDir dir;
    const std::string path = dir.file("Commpara");
    PortSettings s;
    s.port = "ttyUSB1";
    s.baudRate = BaudRate::Br1200;
    std::string error;
    // The file does not exist yet, so StorePortSettings creates it holding only the port section.
    ASSERT_TRUE(StorePortSettings(path, s, error)) << error;
    USER_DEF_FORMAT mine = DefaultUserDefFormat();
    mine.DefName = "Mine";
    ASSERT_TRUE(SaveUserDefFormat(path, mine, error)) << error;
    const std::string afterUser = ReadAll(path);
    // The user section lands after the port section, separated by one blank line.
    EXPECT_EQ(afterUser,
              "[ComPort1]\r\nPort=ttyUSB1\r\nBaudRate=1200\r\nStopBits=1\r\nDataBits=8\r\nParity=None\r\n"
              "FlowControl=None\r\n\r\n[UserDefFormat1]\r\nDefName=Mine\r\nDefFileExt=dat\r\nDefOrderWord=012340\r\n");

    s.baudRate = BaudRate::Br600;
    ASSERT_TRUE(StorePortSettings(path, s, error)) << error;
    std::string expected = afterUser;
    // 13 is the length of "BaudRate=1200". Storing the port again must change only that line and
    // leave the user section byte for byte.
    expected.replace(expected.find("BaudRate=1200"), 13, "BaudRate=600");
    EXPECT_EQ(ReadAll(path), expected);

    PortSettings loaded;
    ASSERT_TRUE(LoadPortSettings(path, loaded, error)) << error;
    EXPECT_TRUE(loaded == s);
    USER_DEF_FORMAT f;
    ASSERT_TRUE(LoadUserDefFormat(path, f, error));
    EXPECT_EQ(f.DefName, "Mine");
}

#ifndef _WIN32
// Two programs store their settings at the same moment (two windows, one
// storing the port, the other the user format). The first is held in the
// middle of its save, after it read the file and before its new file is
// flushed; the second starts meanwhile and must wait for it, then build on
// its result, so both changes are in the file at the end.
int g_stalled = -1, g_release = -1;
// Replaces the sync step of a save. It writes one byte to the g_stalled pipe to tell the parent it
// has got this far, then blocks reading g_release until the parent writes. Only then does it run
// the real fsync. The (void)! casts discard the results of write and read.
int StallingSync(int fd) {
    (void)!::write(g_stalled, "s", 1);
    char c;
    (void)!::read(g_release, &c, 1);
    return ::fsync(fd);
}

TEST(SettingsFile, TwoProgramsSavingAtOnceBothKeepTheirChange) {
    const struct {
        const char* legend;
        bool portFirst;
    } kCases[] = {{"user format held, port stored meanwhile", false}, {"port held, user format meanwhile", true}};
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.legend);
        TempDir dir;
        const std::string path = dir.file("Commpara");
        std::string error;
        // Both sections are stored first, so each of the two saves edits an existing file rather
        // than creating one.
        ASSERT_TRUE(StorePortSettings(path, PortSettings(), error)) << error;
        ASSERT_TRUE(SaveUserDefFormat(path, DefaultUserDefFormat(), error)) << error;

        PortSettings port;
        port.port = "ttyUSB7";
        port.baudRate = BaudRate::Br4800;
        USER_DEF_FORMAT user = DefaultUserDefFormat();
        user.DefName = "Stations first";
        // FieldOrder[0] = 4 makes the saved order differ from the default, so the check can see
        // the user format's change survived.
        user.FieldOrder[0] = 4;
        // Each lambda keeps its own error string, so the two child processes share nothing but the
        // file.
        auto savePort = [&] { std::string e; return StorePortSettings(path, port, e); };
        auto saveUser = [&] { std::string e; return SaveUserDefFormat(path, user, e); };

        int stalled[2], release[2];
        ASSERT_EQ(::pipe(stalled), 0);
        ASSERT_EQ(::pipe(release), 0);
        // The first child installs the stalling sync and saves. _exit reports success as exit code
        // 0 without running the copied gtest state's exit handlers in the child.
        pid_t first = ::fork();
        if (first == 0) {
            g_stalled = stalled[1];
            g_release = release[0];
            FileWriteOps ops = CurrentFileWriteOps();
            ops.sync = StallingSync;
            SetFileWriteOps(&ops);
            ::_exit((c.portFirst ? savePort() : saveUser()) ? 0 : 1);
        }
        char ch;
        // Once this byte arrives, the first save has read the file and is blocked just before its
        // sync.
        ASSERT_EQ(::read(stalled[0], &ch, 1), 1) << "the first save is under way";
        // The second child keeps the normal write operations. It is started only after the first
        // save is known to be stalled.
        pid_t second = ::fork();
        if (second == 0) ::_exit((c.portFirst ? saveUser() : savePort()) ? 0 : 1);

        // The second save may not finish while the first is in the middle.
        int status = 0;
        bool secondDoneEarly = false;
        // Polls up to 50 times, 20000 microseconds apart (about one second). A second save that
        // finishes in this window did not wait for the first.
        for (int i = 0; i < 50 && !secondDoneEarly; ++i) {
            secondDoneEarly = ::waitpid(second, &status, WNOHANG) == second;
            if (!secondDoneEarly) ::usleep(20000);
        }
        EXPECT_FALSE(secondDoneEarly) << "the second save ran through the first one's";
        // Releases the stalled child's read so the first save can sync and finish.
        ASSERT_EQ(::write(release[1], "r", 1), 1);
        ::waitpid(first, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // A child already reaped by WNOHANG cannot be waited for again, and status already holds
        // its result.
        if (!secondDoneEarly) ::waitpid(second, &status, 0);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        // Both ends of both pipes are closed in the parent before the next case makes new pipes.
        for (int fd : {stalled[0], stalled[1], release[0], release[1]}) ::close(fd);

        const std::string bytes = ReadAll(path);
        PortSettings gotPort;
        // The final file must hold the port change and the user change together, whichever save
        // ran first.
        ReadPortSection(bytes, gotPort);
        EXPECT_TRUE(gotPort == port) << bytes;
        USER_DEF_FORMAT gotUser;
        ASSERT_TRUE(ParseUserDefFormat(bytes, gotUser)) << bytes;
        EXPECT_EQ(gotUser.DefName, "Stations first");
        EXPECT_EQ(gotUser.FieldOrder[0], 4);
    }
}
#endif

TEST(SettingsFile, LoadPortSettingsReportsUnreadableFile) {
    TempDir dir;
    PortSettings s;
    std::string error;
    // Unlike LoadUserDefFormat, a missing file here is reported as an error with a message.
    EXPECT_FALSE(LoadPortSettings(dir.file("missing"), s, error));
    EXPECT_NE(error, "");
}

TEST(SettingsFile, PathBesideProgramWhileWritable) {
    TempDir dir;
    // For a writable folder the file name is appended with the native separator. When the folder
    // already ends in "/", no second separator is added.
    EXPECT_EQ(SettingsFilePath(dir.path()), dir.path() + kSep + "Commpara");
    EXPECT_EQ(SettingsFilePath(dir.path() + "/"), dir.path() + "/Commpara");
}

#ifdef _WIN32
// A folder that cannot be written (C:\Program Files, a missing one) sends
// the settings to %APPDATA%\tslink, a folder name outside ASCII kept.
TEST(SettingsFile, PathInAppDataWhenProgramFolderIsNotWritable) {
    TempDir dir;
    // APPDATA is saved as a wide string, or as empty when unset, to be put back after the check.
    const std::wstring saved = _wgetenv(L"APPDATA") ? _wgetenv(L"APPDATA") : L"";
    // A folder that does not exist sends the settings under APPDATA. The expected result is the
    // same folder name in UTF-8, with tslink\Commpara appended.
    _wputenv_s(L"APPDATA", L"D:\\\u6d4b\u91cf\\Roaming");
    EXPECT_EQ(SettingsFilePath(dir.path() + "\\no-such-folder"),
              "D:\\\xe6\xb5\x8b\xe9\x87\x8f\\Roaming\\tslink\\Commpara");
    _wputenv_s(L"APPDATA", saved.c_str());
}
#else

TEST(SettingsFile, PathInUserConfigWhenProgramFolderIsNotWritable) {
    TempDir dir;
    // getenv's pointers may not survive the setenv calls below, so the old values are copied into
    // strings first.
    const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
    std::string savedXdg = oldXdg ? oldXdg : "";
    const char* oldHome = std::getenv("HOME");
    std::string savedHome = oldHome ? oldHome : "";

    const std::string missing = dir.path() + "/no-such-folder";
    ::setenv("XDG_CONFIG_HOME", (dir.path() + "/cfg").c_str(), 1);
    // An absolute XDG_CONFIG_HOME is used directly, with tslink/Commpara under it.
    EXPECT_EQ(SettingsFilePath(missing), dir.path() + "/cfg/tslink/Commpara");
    ::unsetenv("XDG_CONFIG_HOME");
    ::setenv("HOME", dir.path().c_str(), 1);
    // Without XDG_CONFIG_HOME, the file goes under HOME/.config.
    EXPECT_EQ(SettingsFilePath(missing), dir.path() + "/.config/tslink/Commpara");
    ::setenv("XDG_CONFIG_HOME", "relative/path", 1);
    // A relative XDG_CONFIG_HOME is ignored, and HOME/.config is used as if it were unset.
    EXPECT_EQ(SettingsFilePath(missing), dir.path() + "/.config/tslink/Commpara");
    // An installed program keeps its settings per user even when root could
    // write into the program folder.
    EXPECT_EQ(SettingsFilePath("/usr/bin"), dir.path() + "/.config/tslink/Commpara");
    // Both program folders, with or without a trailing slash, give the per-user path, while HOME
    // still points at the scratch folder.
    EXPECT_EQ(SettingsFilePath("/usr/local/bin/"), dir.path() + "/.config/tslink/Commpara");

    // Variables that were unset before are unset again rather than set to empty.
    if (oldXdg) ::setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1);
    else ::unsetenv("XDG_CONFIG_HOME");
    if (oldHome) ::setenv("HOME", savedHome.c_str(), 1);
    else ::unsetenv("HOME");
}
#endif
