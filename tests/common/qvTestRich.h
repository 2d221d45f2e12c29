#pragma once
// Helpers for tests of rich-text documents (qvRichDoc.h).
#include "qvRichDoc.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace qvtest {

// The texts of a part's items, "<kind>" for an item that is not text.
QStringList Texts(const TRichPart& part);

// Adds a text style whose look the function sets; its number.
int AddStyle(TRichDoc& doc, const std::function<void(QTextCharFormat&)>& look);

// How much a description of a part tells.
enum class TRichDetail {
    Items,  // the items with their tags and checkpoints
    Looks,  // formatting, sizes, names and cell spans as well
};

// A compact picture of a part: one token per item.
//   P"ab"  text beginning a paragraph, L"ab" after a line break, +"ab" continuing
//   @name:tag  before an item: its checkpoint; at the end: the part's end checkpoint
//   #tag  after a text item: its tag
//   pic  hr  T[cell/cell//next row...]  (cells of a row separated by "/", rows by "//")
// With Looks, a paragraph's properties follow P in {} and a text run's look
// (only what differs from 10 pt plain text) follows its text in []; a
// picture reads pic<w>x<h>, then =<w>x<h> for an explicit size; a rule
// hr<width>; a merged cell begins with <rows>x<columns>; pictures and tables
// end with !name and #tag.
QString Describe(const TRichPart& part, TRichDetail detail = TRichDetail::Items);

}  // namespace qvtest
