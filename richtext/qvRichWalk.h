#pragma once
// Walks over rich-text documents (qvRichDoc.h) that every layer above the
// document model needs: visiting all items including those in table cells,
// turning marked links into plain text, and the choice of complex-script
// rendering. They live here, beside the model, so that the book modules can
// prepare topics without the rendering layer; render/qvRichHelpers.h
// includes this header for the views.
//
// All of it runs on the thread that owns the document.

#include "qvRichDoc.h"

#include <functional>

// Called for each item of a walk: the part holding it and its number there.
// Answer false to stop the walk.
using TRVIterateCBFunc = std::function<bool(const TRichPart& part, int itemNo)>;

// Walks items itemStart..itemEnd of part (itemEnd -1: the last item). Text
// items are passed to callback, other items but tables only with
// includeNonTextItems; a table is not passed itself, its cells are walked
// (row by row, cells merged away skipped), each whole. False when the
// callback stopped the walk, also from inside a cell; true otherwise (an
// empty range included).
bool RVIterateAllItems(const TRichPart& part, const TRVIterateCBFunc& callback, int itemStart = 0,
                       int itemEnd = -1, bool includeNonTextItems = false);

// Appends a private copy of text style styleNo to the document's sheet: not
// a standard style, named "_dyna_style_<styleNo>" (qvDocUtils.h tells what
// the renderers use such copies for). The copy's index.
int CopyTextStyle(TRichDoc& doc, int styleNo);

// Links whose tag contains "_NOLINK_" become plain text of the same look:
// each gets a copy of its text style without the link property, named as
// CopyTextStyle names it. A copy made by an earlier call is used again
// while it is still exactly that (a copy changed since is left alone), so
// calls over one document, one for each part rendered into it, do not
// multiply the copies. Other links of the same styles stay links.
void RVDataRemove_NOLINK_LinkItems(TRichDoc& doc, const TRichPart& part);
void RVRemove_NOLINK_LinkItems(TRichDoc& doc);

// Deletes the styles that no item of the document uses and that are not
// standard styles of the sheet, as far as that leaves the styles in use
// where they are: the non-standard styles after the last standard style
// and after the last style in use go. For a document without items that is
// every style added since the sheet was made, so a document filled again
// and again (a view rendering chapter after chapter into it) keeps the
// sheet it started with instead of collecting the styles of every fill.
void RVDeleteUnusedStyles(TRichDoc& doc);

// True when a text item uses a right-to-left text or paragraph style, or
// the text of a top-level item is right-to-left only.
bool RVShouldUserComplexRendering(const TRichDoc& doc);
