#pragma once
// Interlinear word stacks.
//
// In the interlinear display a verse is first rendered like any verse: a run
// of text items where each original-language word is followed by items for
// its Strong's number, morphology, lemma, transliteration, gloss and the
// like, each kind in its own colour and tagged by the markup converter with a
// marker such as "_ORIGWORD" or "_STRONG". Interl::AddSubInterlinears then
// regroups those items word by word: the items of one word become one word
// stack, in which each kind of item is one line; the stacks stand side by
// side in the verse's paragraph, between the items that belong to no word
// (punctuation, verse number, plain text).
//
// Which item begins a word is read from the markers in the items' tags. A
// link's tag is its target, so for a link of the internal scheme the
// markers are what follows its first "|". A text with original words
// ("_ORIGWORD") has the word first and its data after it. A text tagged
// only with Strong's numbers writes each number after its word ("In the
// beginning H7225"): there the stack of a number takes the word before it
// (back to the last blank, punctuation before it left out) as its first
// line, the rest of the text stays in the paragraph, and an item without a
// marker after the number is verse text again. Items of one colour share a
// line side by side; a blank between them in the verse stays between them.
//
// How a stack lives in a document. A stack is one inline object of the
// document (one U+FFFC, an item of kind Object in qvRichDoc.h) whose
// character format holds everything about it (TSubInterlinear::toFormat): its
// lines, each run of a line with its text, tag and look (font, colours,
// underline, link flag), the alignment and direction of each line and the
// checkpoint of its verse. Nothing about a stack lives outside the document,
// so a document that holds stacks can be cloned, and a fragment of it pasted
// into another document, with the stacks intact; the item's name and tag are
// "subInterlinear|row:" + row + "|grp:" + item (DocVocab::InterlinearName).
// A stack carries its runs' looks rather than their style numbers: the looks
// stay right when the reader's style sheet is tidied or when a stack is
// pasted into a document with another sheet.
//
// Drawing and sizing are done by a QTextObjectInterface handler that the
// document's layout must have (Interl::RegisterSubInterlinears; the regrouping
// registers it on the document it works on; a view that shows a document
// made elsewhere registers it once). Without the handler the layout gives a
// stack no size and draws nothing, but its data stays in the document.
//
// Geometry of a stack (TSubInterlinear::layout): the lines are stacked from
// the top, each as high as the tallest font of its runs (ascent + descent),
// with TSubInterlinear::LineSpacing pixels between two lines; the runs of a
// line stand side by side, ordered by the line's direction, and the line is
// aligned inside the stack's width by its paragraph's alignment; the stack is
// as wide as its widest line. The sizes are whole pixels (rounded up) at the
// resolution of the layout's paint device. Size, painting and hit testing
// all use this one layout, so a click lands on what was drawn there. In the
// reader the stack is aligned by its top to the top of its line.
//
// Clicks and hovers: a view maps a point of its document to the stack under
// it, and inside the stack to the line and run (Interl::HitTest), and then
// acts on the run's tag as it would on an item of the reader.
//
// Saving. The RTF writer (core/qvRtfWriter.h) writes no inline objects, so
// a document is flattened before it is written as RTF or text
// (Interl::FlattenSubInterlinears): each stack becomes the texts of its
// lines, run by run with their looks and tags, in its place.
//
// Everything here runs on the thread that owns the document (the user
// interface thread for the reader).

#include "qvRichDoc.h"

#include <QFont>
#include <QList>
#include <QObject>
#include <QPointF>
#include <QRectF>
#include <QSizeF>
#include <QString>
#include <QStringList>
#include <QTextCharFormat>
#include <QTextObjectInterface>

#include <optional>

class QPainter;
class QPaintDevice;
class TParsingHelper;

// Properties of a stack's character format (next to RichProp's).
namespace InterlProp {
enum : int {
    Lines = QTextFormat::UserProperty + 0x5220,  // QVariantList: one QVariantMap per line
    VerseCheckpoint,                             // QString: checkpoint tag of the stack's verse
};
}

// One run of a stack line: an item of the verse that went into the stack.
struct TSubInterlinearRun {
    QString text;          // the item's text trimmed of blanks
    QString tag;           // the item's tag (a link's target)
    QTextCharFormat look;  // its text style's look: font, colours, underline, link flag
    bool isLink() const { return look.isAnchor(); }
    friend bool operator==(const TSubInterlinearRun&, const TSubInterlinearRun&) = default;
};

// One line of a stack: a paragraph of the stack in the paragraph style of the
// item that began it.
struct TSubInterlinearLine {
    Qt::Alignment alignment = Qt::AlignLeft;  // left, right, centre (justified lines stand left)
    Qt::LayoutDirection direction = Qt::LeftToRight;
    QList<TSubInterlinearRun> runs;
    friend bool operator==(const TSubInterlinearLine&, const TSubInterlinearLine&) = default;
};

// Where a point of a stack falls.
struct TSubInterlinearHit {
    int line = -1;   // the line
    int run = -1;    // the run of the line under the point; -1 beside the line's runs
    QString tag;     // that run's tag (empty beside the runs)
    bool link = false;
    friend bool operator==(const TSubInterlinearHit&, const TSubInterlinearHit&) = default;
};

// The geometry of a stack at one resolution, in pixels from its top left.
struct TSubInterlinearLayout {
    QSizeF size;                   // whole pixels
    QList<QRectF> lines;           // each line across the whole width
    QList<qreal> baselines;        // of each line
    QList<QList<QRectF>> runs;     // each run of each line
};

// One interlinear word stack.
class TSubInterlinear {
public:
    // The object type of a stack's character format.
    static constexpr int ObjectType = QTextFormat::UserObject + 0x122;
    // Pixels between two lines of a stack.
    static constexpr qreal LineSpacing = 3;

    QString name;             // "subInterlinear|row:" + row + "|grp:" + item
    QString verseCheckpoint;  // "_QV_VLIDX:" + row: the checkpoint tag of the stack's verse
    QList<TSubInterlinearLine> lines;

    friend bool operator==(const TSubInterlinear&, const TSubInterlinear&) = default;

    // The character format of the stack's object in a document: object type,
    // name and tag, top alignment and the stack's data.
    QTextCharFormat toFormat() const;
    // The stack a format holds; empty for a format of anything else.
    static std::optional<TSubInterlinear> fromFormat(const QTextFormat& format);
    static bool isSubInterlinear(const QTextFormat& format);

    // Geometry at the resolution of device (null: the screen's); baseFont
    // gives what a run's look leaves open (the document's default font).
    TSubInterlinearLayout layout(const QPaintDevice* device = nullptr, const QFont& baseFont = QFont()) const;
    QSizeF size(const QPaintDevice* device = nullptr, const QFont& baseFont = QFont()) const
    {
        return layout(device, baseFont).size;
    }
    // Paints the stack with its top left at topLeft; runs whose look has no
    // colour take the painter's pen colour.
    void paint(QPainter* painter, const QPointF& topLeft, const QPaintDevice* device = nullptr,
               const QFont& baseFont = QFont()) const;
    // The line and run at a point given from the stack's top left (the
    // spacing below a line counts to that line); empty outside the stack.
    std::optional<TSubInterlinearHit> hitTest(const QPointF& point, const QPaintDevice* device = nullptr,
                                              const QFont& baseFont = QFont()) const;

    // The text of each line: its runs side by side, as drawn.
    QStringList lineTexts() const;
};

// Draws and sizes the stacks of a document's layout.
class TSubInterlinearHandler : public QObject, public QTextObjectInterface {
    Q_OBJECT
    Q_INTERFACES(QTextObjectInterface)
public:
    using QObject::QObject;
    QSizeF intrinsicSize(QTextDocument* doc, int posInDocument, const QTextFormat& format) override;
    void drawObject(QPainter* painter, const QRectF& rect, QTextDocument* doc, int posInDocument,
                    const QTextFormat& format) override;
};

// A stack found in a document.
struct TSubInterlinearAt {
    int position = -1;  // document position of its object character
    QRectF rect;        // where the layout put it, in document coordinates
    TSubInterlinear stack;
};

class Interl {
public:
    // Word-start markers, index 0 to 3.
    static const QStringList& WordStartMarkers();
    // Stack markers: an item whose tag contains one belongs to the word.
    static const QStringList& StackMarkers();

    // Regroups items sItemNo .. eItemNo of the part (the verse just added;
    // eItemNo is the part's last item) into word stacks: the verse then
    // consists of the stacks and the items that belong to no word, appended
    // again in order, and the former items are gone. rowIdx is the verse's
    // number after "_QV_VLIDX:" in its checkpoint tag (not negative); vIdx
    // the verse index, for the debug list only. PH gives the display
    // options (InterlVer). Registers the stack handler on the document.
    // Only text items go into stacks: any other item closes an open stack and
    // stays in the paragraph; a verse holding a table stays as it is. The
    // first checkpoint among a stack's items goes onto the stack's object (so
    // a verse checkpoint on the first word is not lost); items appended again
    // keep theirs, and an end checkpoint of the part stays at its end.
    static void AddSubInterlinears(TRichDoc& rvP, const TRichPart& part, const TParsingHelper& PH, int sItemNo,
                                   int eItemNo, int rowIdx, int vIdx);

    // Gives the document's layout the stack handler (once; again after the
    // document got another layout).
    static void RegisterSubInterlinears(QTextDocument* doc);

    // The stack at a document position (its object character), with its
    // rect; empty when no stack stands there.
    static std::optional<TSubInterlinearAt> SubInterlinearAt(const QTextDocument* doc, int position);
    // The stacks of the document in document order, table cells included.
    static QList<TSubInterlinearAt> SubInterlinears(const QTextDocument* doc);
    // The stack under a point of the document (document coordinates) and the
    // line and run there.
    static std::optional<std::pair<TSubInterlinearAt, TSubInterlinearHit>> HitTest(const QTextDocument* doc,
                                                                                   const QPointF& point);

    // Replaces every stack of the document by the texts of its lines, in its
    // place: each run as a text item of its look (a text style of that look,
    // added when the sheet has none) and tag, lines apart by a blank, and a
    // blank between the stack and text that touches it (the runs of a line
    // stay side by side, as drawn). A checkpoint on the stack moves to its
    // first run. The number of stacks replaced.
    static int FlattenSubInterlinears(TRichDoc& doc);

    // The debug list: lines written while the switch is on.
    static void SetDebug(bool on);
    static bool GetDebug();
    static void ClearDebugList();
    static void AddToDebugList(const QString& line);
    static QStringList DebugList();
    // Writes the list as UTF-8, one line each; false when the file could not
    // be written (an existing file then stays as it was).
    static bool SaveDebugListToFile(const QString& fileName);
};

// Links tagged "_NOLINK_" among the stack's runs become plain text of the
// same look (the link flag removed from the run's look).
void INTERLRemove_NOLINK_LinkItems(TSubInterlinear& stack);
