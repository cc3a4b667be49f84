// The comma-separated coordinate record read into a coordinate line.
#include <gtest/gtest.h>

#include "records/CoordCsv.h"
#include "records/CoordLine.h"

#include <string>

namespace {

// One record text and the five field texts that ParseCoordCsv should produce from it.
struct CsvCase {
    const char* legend;
    std::string text;
    // Expected PT, code, N, E and Z in that order, as MakeCoordLine takes them.
    const char *pt, *code, *n, *e, *z;
};

// A field that is missing reads as "0", but one present and empty stays "" (",,,," and a trailing
// comma). Blanks are dropped from fields other than the last: "P 1" gives P1 and "1 2 3" gives
// 123. PT is cut to eight characters after a comma, but a whole text of nine with no comma gives
// an empty PT. Text that is no number stays as written ("abc"), and fields past Z are ignored.
TEST(CodecCsv, ParseCoordCsv) {
    // A number field before a comma is cut to 11 characters, then range-checked: "123456789012345"
    // becomes "12345678901", which is out of range and so "0", and "1.2345678901234" becomes
    // "1.234567890". As N, -1000000 and 10000000 are kept and -1000001 gives 0; as the last field,
    // -1000000 and 10000000 give 0 while 9999999.99 is kept.
    const CsvCase cases[] = {
        {"full record", "P1,TREE,1234.567,2345.678,12.345", "P1", "TREE", "1234.567", "2345.678", "12.345"},
        {"empty code, missing Z", "P1,,1,2", "P1", "", "1", "2", "0"},
        {"blanks skipped, N out of range", "P 1,C,20000000,5,6", "P1", "C", "0", "5", "6"},
        {"name cut to eight", "ABCDEFGHIJ,C,1,2,3", "ABCDEFGH", "C", "1", "2", "3"},
        {"blanks inside a number skipped", "P1,C,1 2 3,2,3", "P1", "C", "123", "2", "3"},
        {"long N cut to 11, then out of range", "P1,C,123456789012345,2,3", "P1", "C", "0", "2", "3"},
        {"long N cut to 11 digits", "P1,C,1.2345678901234,2,3", "P1", "C", "1.234567890", "2", "3"},
        // Strict range for a field followed by a comma, inclusive for the last.
        {"-1000000 kept as N", "P1,C,-1000000,2,3", "P1", "C", "-1000000", "2", "3"},
        {"10000000 kept as N", "P1,C,10000000,2,3", "P1", "C", "10000000", "2", "3"},
        {"-1000001 as N is 0", "P1,C,-1000001,2,3", "P1", "C", "0", "2", "3"},
        {"-1000000 as Z is 0", "P1,C,1,2,-1000000", "P1", "C", "1", "2", "0"},
        {"10000000 as Z is 0", "P1,C,1,2,10000000", "P1", "C", "1", "2", "0"},
        {"9999999.99 as Z kept", "P1,C,1,2,9999999.99", "P1", "C", "1", "2", "9999999.99"},
        {"-1000000 as last field E", "P1,C,1,-1000000", "P1", "C", "1", "0", "0"},
        // The last field is taken whole when it fits, blanks included.
        {"last field of 11 with blanks", "P1,C,1,2,     12.345", "P1", "C", "1", "2", "12.345"},
        {"last field of 12 dropped", "P1,C,1,2,      12.345", "P1", "C", "1", "2", "0"},
        // A record padded on the right: trailing blanks and NULs are no part
        // of the last field.
        {"last field padded with blanks", "P1,C,1,2,12.345" + std::string(38, ' '), "P1", "C", "1", "2", "12.345"},
        {"last field padded with NULs", "P1,C,1,2,12.345" + std::string(38, '\0'), "P1", "C", "1", "2", "12.345"},
        {"blanks and NULs mixed", "P1,C,1,2,-0.5 " + std::string("\0 \0\0", 5) + "   ", "P1", "C", "1", "2", "-0.5"},
        {"padded last field of 11 kept", "P1,C,1,2,12345.67890" + std::string(20, ' '), "P1", "C", "1", "2", "12345.67890"},
        {"padded last field of 12 still dropped", "P1,C,1,2,12345.678901" + std::string(20, ' '), "P1", "C", "1", "2", "0"},
        {"padded last field still range-checked", "P1,C,1,2,10000000     ", "P1", "C", "1", "2", "0"},
        {"E as the padded last field", "P1,C,1,2.5" + std::string(30, ' '), "P1", "C", "1", "2.5", "0"},
        {"only padding after the last comma", "P1,C,1,2," + std::string(44, ' '), "P1", "C", "1", "2", ""},
        {"only blanks and NULs are padding", "P1,C,1,2,12.345" + std::string(38, ' ') + "\t", "P1", "C", "1", "2", "0"},
        {"inner blanks of the last field stay", "P1,C,1,2,1 2", "P1", "C", "1", "2", "1 2"},
        {"ends with a comma: Z empty", "P1,C,1,2,", "P1", "C", "1", "2", ""},
        {"fields past Z ignored", "P1,C,1,2,3,4,5", "P1", "C", "1", "2", "3"},
        {"no comma: PT only", "P1", "P1", "", "0", "0", "0"},
        {"no comma, too long for PT", "ABCDEFGHI", "", "", "0", "0", "0"},
        {"empty text", "", "", "", "0", "0", "0"},
        {"only commas", ",,,,", "", "", "", "", ""},
        {"not a number stays as text", "P1,C,abc,2,3", "P1", "C", "abc", "2", "3"},
    };
    // The last field keeps its inner blanks and must fit in 11 characters, blanks included; twelve
    // give "0". Trailing blanks and NULs are stripped first, so padding never makes a field too
    // long, yet the stripped value is still range-checked. A tab is not padding: after it the
    // field is too long and gives "0". Only padding after the last comma leaves Z empty.
    for (const auto& c : cases) {
        // The legend is shown for every expectation that fails inside this iteration.
        SCOPED_TRACE(c.legend);
        // The whole parsed line is compared with one built by MakeCoordLine, so each field's text
        // is checked at once.
        EXPECT_EQ(ParseCoordCsv(c.text), MakeCoordLine(c.pt, c.code, c.n, c.e, c.z));
    }
}

} // namespace
