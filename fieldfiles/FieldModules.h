// The table rows of the field file formats, one module each
// (fieldfiles/<Format>.cpp). FieldFormats() lists them.
#pragma once

#include "fieldfiles/FieldFormats.h"

FieldFormat GsiFieldFormat();
FieldFormat SdrFieldFormat();
FieldFormat Rw5FieldFormat();
FieldFormat NikonFieldFormat();
