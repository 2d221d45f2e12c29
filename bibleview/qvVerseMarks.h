#pragma once
// Verse marks of a Bible view's reader: which verse an item or a point
// belongs to, and the marks of the current verse and of the verse under the
// mouse.
//
// Reading verses back. The renderer leaves two kinds of marks in a chapter
// document (qvDocVocabulary.h): an unnamed checkpoint "_QV_VLIDX:<n>" on the
// first item of verse n ("-1" after the last verse), and an item tag
// "...|verse:b.c.v|modid:<Bible>" on every item made from a verse's text.
// The verse number of an item is decided by the nearest checkpoint at or
// before it in the same part (the document, or one table cell): a verse
// checkpoint gives its number, a checkpoint with an empty tag (the header and
// footer sections) gives 0, any other checkpoint is passed over. The
// location of an item is the first "verse:b.c.v" of its tag. Items whose tag
// carries "_IGNORE_" (verse numbers, Strong's numbers and other inserted
// text) are never shaded.
//
// Drawing. TVerseMarks draws on one QTextEdit:
//   * the current verse, item by item, as a text background (the default,
//     paragraph layout, and every parallel table) -- these are the editor's
//     extra selections over the verse's text runs;
//   * in the verse-per-line layout, the current verse as a rounded
//     rectangle behind its "Bible Text" paragraphs, and the verse under the
//     mouse as two rounded brackets at the paragraphs' ends;
//   * the reading-plan markers: a gradient behind the tables
//     "reading_plan_tbl_start" (active colour at the top) and
//     "reading_plan_tbl_stop" (at the bottom), with a line along the edge.
// Paragraph backgrounds are painted into the viewport before the editor
// paints its text (an event filter on the viewport's paint event), so the
// text lies on top of them as it would on a paragraph background.
//
// The marks follow the view's state without being told: before every paint
// the object asks its state function for the current TVerseMarkState and
// rebuilds what it draws when that or the document changed. The per-document
// work (every item's verse number and location) is done once per document
// (TVerseMarkIndex) and kept until the document changes, so moving the
// current verse or the mouse through a long chapter (Psalm 119) costs a walk
// over a flat list of runs, not over the document.
//
// User-interface thread only.

#include "qvColors.h"
#include "qvVersification.h"

#include <QList>
#include <QObject>
#include <QPointer>
#include <QRectF>
#include <QString>
#include <QStringView>
#include <QTextBlock>
#include <QTextEdit>

#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class QPainter;
class QTextDocument;
class QTextTable;
class TRichDoc;
class TRichPart;

namespace VerseMarks {

// The verse number item itemNo of part belongs to (rule above); 0 for an
// item number at or past the part's end and when no verse checkpoint
// decides, -1 after the last verse.
int VerseNumberOfItem(const TRichPart& part, int itemNo);
// The first "verse:b.c.v" of a tag, span 0; 0 when there is none or a
// number does not fit.
TBCV VerseOfTag(QStringView tag);
TBCV ItemBCV(const TRichPart& part, int itemNo);
// The Bible title after the first "modid:" of a tag or link, up to the next
// "|" or the end; empty when there is none.
QString ModIdOfTag(const QString& tag);

// The part that holds document position pos (the innermost table cell, or
// the whole document) and the number of the item there: the item that
// covers pos, else the last item that begins before it. Nothing for an
// empty part or a position outside the document.
std::optional<std::pair<TRichPart, int>> ItemAtPosition(const TRichDoc& doc, int pos);

// Each of red, green and blue plus n, clamped to 0..255; a system colour is
// resolved first.
TColor LightenColor(TColor color, int n);
// The shading of the current verse: the background lightened by dark on a
// dark background, by light (a negative amount darkens) on a light one; an
// own colour (anything but NoActiveVerseColor) replaces it.
TColor ActiveVerseColor(TColor background, bool darkBackground, int light, int dark, TColor own);

}  // namespace VerseMarks

// Every item of one document with what the marks need, in document order
// (a table before the items of its cells).
struct TVerseMarkRun {
    int pos = 0;
    int len = 0;
    int verseNo = 0;        // VerseMarks::VerseNumberOfItem
    // A paragraph's first item: the verse of the paragraph, which is that of
    // its first item past the zero-width no-break spaces the renderer
    // begins a verse's paragraph with (the verse's checkpoint comes after
    // them).
    int paraVerseNo = 0;
    TBCV bcv;               // VerseMarks::ItemBCV
    bool ignore = false;    // the tag carries "_IGNORE_"
    bool text = false;
    bool startsParagraph = false;
    bool bibleTextPara = false;  // the paragraph style's name begins with "Bible Text"
    bool readingStart = false;   // the table "reading_plan_tbl_start"
    bool readingStop = false;    // the table "reading_plan_tbl_stop"
    int itemNo = -1;             // its number in its part
    QString tag;
    QTextTable* cellOf = nullptr;  // the table whose cell holds it; null in the document itself
    int row = -1, column = -1;     // that cell
    QTextBlock block;            // text items and paragraphs
    QTextTable* table = nullptr; // table items
};

class TVerseMarkIndex {
public:
    explicit TVerseMarkIndex(const TRichDoc& doc);
    const std::vector<TVerseMarkRun>& runs() const { return runs_; }
    // The innermost run that covers pos (a run of no length covers its own
    // position); null for none.
    const TVerseMarkRun* runAt(int pos) const;

private:
    std::vector<TVerseMarkRun> runs_;
};

// What the marks show; filled by the view from its fields and section.
struct TVerseMarkState {
    int currentVerseIndex = 0;   // below 1: no current verse
    int currentVerseNumber = 0;  // its checkpoint number in the shown range
    TBCV currentBCV;
    int hoverVerse = 0;          // 0: none
    bool interlinear = false;
    bool parallel = false;
    bool paraMode = true;             // "dbv.paragraph.mode"
    bool showParas = true;            // "dbv.paras"
    bool parasOnlyInParaMode = true;  // "dbv.paras.para"
    bool grabMode = false;
    bool noHighlightInGrabMode = false;
    TColor backColor = 0xFFFFFF;
    bool darkBackground = false;
    TColor textColor = 0;
    int percLight = -20;  // already negative: darkens
    int percDark = 40;
    TColor ownColor = 0x878987;
    bool backgroundPicture = false;

    bool operator==(const TVerseMarkState&) const = default;

    // Which marks the state asks for.
    bool ShadesItems() const;
    bool MarksParagraphs() const;
};

class TVerseMarks : public QObject {
public:
    using TStateFunc = std::function<TVerseMarkState()>;
    // Draws on editor (not owned) as long as both live.
    TVerseMarks(QTextEdit* editor, TStateFunc state);
    ~TVerseMarks() override;

    // Rebuilds the marks when the state or the document changed; true when
    // it rebuilt them. Runs before every paint; callers that need the marks
    // at once (tests, a repaint they trigger) call it themselves.
    bool Sync();
    // Forgets the per-document work (the document changed in place).
    void Invalidate();
    // Drops every mark. Call it before the editor is given another document,
    // while the old one still lives: the editor keeps its extra selections
    // across setDocument, and once the old document is freed their cursors
    // (and the marked paragraphs) point into freed memory; the next paint
    // would read them.
    void Clear();

    // What is drawn now: the shaded text runs, and the paragraphs marked
    // as current and as hovered (their rectangles in document coordinates,
    // before widening).
    const QList<QTextEdit::ExtraSelection>& ItemMarks() const { return m_selections; }
    QList<QRectF> ActiveParagraphs() const;
    QList<QRectF> HoverParagraphs() const;
    // The per-document work for the editor's document, made when needed;
    // null when the document is not a TRichDoc.
    const TVerseMarkIndex* Index();

    // Colours as drawn.
    QColor ShadeColor() const;
    QColor PenColor() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void Rebuild();
    QRectF BlockRect(const QTextBlock& block) const;
    void Paint(QPainter& p, const QRectF& visible) const;
    void PaintReadingMarker(QPainter& p, const QRectF& r, bool start) const;

    QPointer<QTextEdit> m_editor;
    TStateFunc m_state;
    TVerseMarkState m_last;
    QPointer<QTextDocument> m_doc;
    bool m_valid = false;
    std::unique_ptr<TVerseMarkIndex> m_index;
    QList<QTextEdit::ExtraSelection> m_selections;
    QList<QTextBlock> m_activeParas;
    QList<QTextBlock> m_hoverParas;
    QList<std::pair<QTextTable*, bool>> m_readingMarkers;  // table, start marker
    QMetaObject::Connection m_docConn;
};
