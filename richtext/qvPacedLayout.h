#pragma once
// Laying out a large document in slices, with the event loop between them.
//
// Qt's document layout is lazy: told of a new document or a new width, it
// lays out about a thousand characters and leaves the rest to a timer of its
// own, whose every step is twice the one before, up to 200,000 characters a
// step. Over a document of a few hundred thousand characters (a copied text
// full of references, a search report over several Bibles) its last steps
// each hold the window for a tenth of a second or more; asking for the
// document's size (QAbstractTextDocumentLayout::documentSize,
// QTextDocument::size) lays all of it out at once.
//
// TPacedLayout takes those steps over for one document. While the layout
// has work left, the layout's own timer events are held back, and the
// layout is asked instead for the rectangle of a block a little further on
// (blockBoundingRect lays the document out up to that block and no
// further, in the small steps the layout takes after a change), again and
// again until a slice of kSliceMs has passed; then the event loop runs
// before the next slice. After each slice the layout's documentSizeChanged
// is given, so that a view's scroll bars follow what is laid out so far.
// Once the walk has reached the last block the layout is whole: its timer
// events pass again (the one that reports the final size among them), and
// LaidOut is emitted.
//
// A walk starts whenever the layout gives its update signal, which it gives
// at the end of every change it is told of (an edit, a new page width), and
// when the object is made. Every walk starts from the top: the part laid
// out already answers at once. A document without a page (page size 0 x 0)
// is not laid out at all, and its walk ends at once.
//
// User-interface thread only: a document that goes to another thread (to be
// freed there) takes this object along and is walked no further.

#include <QObject>
#include <QPointer>

class QAbstractTextDocumentLayout;
class QTextDocument;

class TPacedLayout : public QObject {
    Q_OBJECT
public:
    // Paces doc's layout for as long as doc lives (a child of doc).
    explicit TPacedLayout(QTextDocument* doc);
    // The pacing of doc, made when there is none yet.
    static TPacedLayout* Of(QTextDocument* doc);

    // Whether part of the document is still to be laid out.
    bool Pending() const { return FPending; }

    // The longest a slice runs before the event loop has its turn, and how
    // far beyond the last question the next one looks.
    static constexpr int kSliceMs = 10;
    static constexpr int kCharsPerQuestion = 2048;

Q_SIGNALS:
    // The whole document is laid out (after a walk).
    void LaidOut();

protected:
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void Attach();
    void Wake();
    void Slice();

    QTextDocument* FDoc;
    QPointer<QAbstractTextDocumentLayout> FLayout;
    int FNext = 0;  // the document position the next question looks at
    bool FPending = false;
    bool FScheduled = false;
};
