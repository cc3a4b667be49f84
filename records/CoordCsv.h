// The comma-separated coordinate record "PT,CODE,N,E,Z" (the instrument's
// text coordinate record, type 2) read into a coordinate line.
#pragma once

#include <string>

// Text "PT,CODE,N,E,Z" -> a coordinate line. Fields are limited to 8, 8, 11,
// 11 and 11 characters:
// - a field followed by a comma is copied with its blanks (code 32)
//   skipped, up to its width; characters past the width are dropped. N, E
//   or Z whose value is above 10000000 or below -1000000 becomes "0".
// - the last field (no comma after it), without its trailing blanks and
//   NULs (a record padded on the right), is taken whole, leading and inner
//   blanks included, when it is no longer than its width, and dropped when
//   it is longer.
//   As the last field, N, E or Z of 10000000 or more, or -1000000 or less,
//   becomes "0".
// - fields not given: PT and CODE empty, N, E and Z "0".
// Each field is trimmed. Never fails.
//   "P1,,1,2" -> PT P1, CODE "", N 1, E 2, Z 0
//   "P 1,C,20000000,5,6" -> PT P1, N 0;  "ABCDEFGHIJ,C,1,2,3" -> PT ABCDEFGH
std::string ParseCoordCsv(const std::string& text);
