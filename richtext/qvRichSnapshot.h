#pragma once
// A copy of a document's content taken in a few milliseconds on the
// document's own thread, to be made into a document of its own on another
// thread.
//
// Copying a document whole (a fragment of it, or a clone) walks and
// converts every format of every run on the thread that owns it: a second
// for a topic of 25,000 paragraphs, which held an editor's window while its
// topic was stored. The snapshot takes only the text, the formats as they
// are kept and where each run and paragraph begins; the document is built
// from it elsewhere. It covers what a reader's topic is made of (runs,
// paragraphs, line breaks, pictures, footnotes, checkpoints, lists); a
// document with tables or other frames is not taken.

#include <QFont>
#include <QList>
#include <QString>
#include <QTextFormat>
#include <QTextOption>
#include <QVariant>

#include <memory>
#include <optional>
#include <vector>

class TRichDoc;
class TRichStyleSheet;

struct TRichSnapshot {
    std::shared_ptr<TRichStyleSheet> styles;  // a copy: the document's sheet changes with its editor
    QFont defaultFont;
    QTextOption defaultTextOption;
    qreal documentMargin = 0;
    qreal indentWidth = 0;
    QString defaultStyleSheet;
    QString title;
    QString url;
    QTextFrameFormat rootFrameFormat;
    QString text;                 // the document's raw text: position p holds the character at p
    QList<QTextFormat> formats;   // the document's formats, by index
    struct TBlock {
        int position = 0;
        int length = 0;  // with the block's end
        int blockFormat = -1;
        int charFormat = -1;
        int list = -1;   // index into lists, -1: in none
    };
    struct TRun {
        int position = 0;
        int length = 0;
        int format = -1;
    };
    std::vector<TBlock> blocks;
    std::vector<TRun> runs;  // in document order; a block's runs follow those of the block before
    QList<QTextListFormat> lists;  // in the order of the document's own list objects
    QList<std::pair<QString, QVariant>> images;  // the pictures' resources, by name
};

// Nothing when the document holds a table, another frame or a group of
// paragraphs that is not a list.
std::optional<TRichSnapshot> TakeRichSnapshot(const TRichDoc& doc);

// Any thread: a document of the snapshot's content and settings, owned by
// the calling thread.
std::unique_ptr<TRichDoc> BuildRichDoc(const TRichSnapshot& snapshot);
// The snapshot's content (and its pictures) into doc, which is empty and
// keeps its own settings.
void InsertRichSnapshot(TRichDoc& doc, const TRichSnapshot& snapshot);
