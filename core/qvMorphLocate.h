#pragma once
// The morphology location for code below the search library (the renderer
// asks whether a morphology tag it draws is a search hit), under the name
// the search gives it: TaaSearchParser::LocateMorph.
//
// The search library declares TaaSearchParser itself (a parser that also
// offers these routines); a file includes either this header or the search
// library's, never both.

#include "qvMorphMatch.h"

using TaaSearchParser = TMorphLocator;
