// Locale-free number reading and writing for every data path (cells, lines,
// files, wire). Nothing here looks at the C or C++ locale, so a user with a
// comma-decimal locale gets the same bytes as everyone else.
#pragma once

#include <cstddef>
#include <string>

// Scans a decimal number at the start of s[0..n): optional white space
// (space, \t, \n, \v, \f, \r), an optional sign, then digits[.digits] or
// .digits, then an optional exponent (e|E)[sign]digits that is taken only
// when complete. Hex, "inf" and "nan" are not numbers here. Returns the
// count of bytes that form the number (0 when none does) and the value in
// `value` (0 when none). Exponents out of range give +-inf or +-0 as strtod.
std::size_t ScanDecimal(const char* s, std::size_t n, double& value);

// The C library's decimal reading: the leading part that forms a number;
// a text with no number reads as 0.
double ReadDecimal(const std::string& text);

// True when the text, without surrounding bytes 0..32, is a plain decimal
// number: an optional "-", digits, an optional "." and digits, at least one
// digit in all ("12", "-0.5", "5.", ".5"). No "+", no exponent, nothing
// else inside: the form a number field of the instrument's records holds.
bool IsPlainDecimal(const std::string& text);

// Fixed-point text with exactly `decimals` digits after the point and at
// least one before it ("0.000" for decimals = 3), rounded half away from
// zero on the value's exact decimal expansion (1.0625 -> "1.063", where
// printf would give "1.062"). A leading "-" for negative values, also
// when they round to zero (-0.0004 -> "-0.000"); zero itself, negative
// zero included, has none. NaN -> "nan",
// infinities -> "inf" / "-inf"; huge values are written with all digits.
std::string FormatFixed(double value, int decimals);
// FormatFixed's text appended to `out`: for readers and writers of many
// numbers, without a string made for each (most values a field holds are
// written straight from their whole units of the last decimal).
void AppendFixed(std::string& out, double value, int decimals);
// The same text written at `at` (room for 32 bytes), returning its end,
// for a value whose text is short: decimals at most 9 and value * 10^decimals
// under 1e15 in size. nullptr, with nothing written, for any other.
char* PutFixed(char* at, double value, int decimals);

// A coordinate the program computed or converted, as the job writes it:
// FormatFixed's text, except that a value which rounds to zero has no sign
// ("0.000", never "-0.000": a point due east comes out at N -1.8e-15).
std::string FormatCoordFixed(double value, int decimals);
// The same at `at`, as PutFixed writes (nullptr for the same values).
char* PutCoordFixed(char* at, double value, int decimals);

// printf's "%.<decimals>f" in the C locale (exact binary ties to even),
// without printf's locale dependence. NaN -> "nan", +-inf -> "inf"/"-inf".
std::string FormatPrintfFixed(double value, int decimals);

// The general floating format of the record table: the shortest positional
// decimal of at most 15 significant digits, never an exponent, "-0" -> "0".
std::string FormatGeneral15(double value);
