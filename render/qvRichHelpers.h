#pragma once
// Helpers over rich-text documents (qvRichDoc.h) that every view uses: the
// word at a document position, checkpoint subjects and the searches and cuts
// built on them, and importing an HTML fragment. The generic walks (all
// items including table cells, marked links made plain, the choice of
// complex-script rendering) live beside the model in core/qvRichWalk.h and
// come with this header.
//
// Checkpoint subjects. A checkpoint's tag is a comma-separated list of
// name=value pairs; its subject is the value of "subject" (so a topic's
// bookmark "Intro" may be tagged "subject=Intro,level=1"). Searches by name
// try the names first and subjects in a second pass.
//
// HTML fragments come from module files. They are imported through a
// QTextDocument whose resource loading is ours: pictures (and style sheets)
// are read only from local files inside the module's folder, never from the
// network, from absolute paths elsewhere, through ".." or through a link
// that leads out of the folder. Links are kept as link items whose tag is
// the target; nothing is opened while importing.
//
// The helper form (TRVEHelperForm, at the end) is what views bind to their
// documents and editors: how links read from outside become items, and how
// checkpoints and search hits look. Its drawing methods only decide; the
// painter that binds them to a view is in qvRvDynaDraw.h.
//
// Widget-free except RVGoToCheckpoint, which scrolls a QTextEdit, and the
// helper form's hidden editor. All of it runs on the thread that owns the
// document.

#include "qvColors.h"
#include "qvRichDoc.h"
#include "qvRichViewEditEx.h"
#include "qvRichWalk.h"

#include <QPolygon>
#include <QRect>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QTextEdit;
class QWidget;

// The word at a document position: letters, digits, combining marks and
// "-", continued across items of the same line and the same
// sub/superscript kind. Empty for a position outside text.
QString RvGetWordAt(const QTextDocument* doc, int position);
// The same for a view's cursor: its selected text when it has a selection.
QString RvGetWordAt(const QTextCursor& viewCursor, int position);

// The value of "subject" in a checkpoint tag of name=value pairs.
QString RVCheckpointSubject(const QString& tag);

struct TRvBookmark {
    QString name;     // the checkpoint's name
    QString subject;  // the subject of its tag
    TRichPart part;   // where it stands
    int itemNo = -1;  // its item (the part's item count: at the end of the part)
};
// Every checkpoint of the part, cells entered where they stand.
QList<TRvBookmark> RVEnumerateAllBookmarks(const TRichPart& part);

// The first checkpoint named name, else the first whose subject is name.
std::optional<TRichCheckpointAt> RVFindCheckpoint(const TRichPart& part, const QString& name);

// New bottom margin that lets a checkpoint at y reach the top of the view:
// D document height, C client height, B current and B0 original bottom
// margin.
qreal RVBottomMarginToReach(qreal y, qreal D, qreal C, qreal B, qreal B0);
// Scrolls the view to the checkpoint named name (names first, subjects in a
// second pass), centred when asked, growing the bottom margin of the
// document's root frame when the end of the document would stop the
// checkpoint short of the top and giving back orgBottomMargin otherwise.
// False when there is no such checkpoint or the view has no rich document.
bool RVGoToCheckpoint(QTextEdit* view, const QString& name, qreal orgBottomMargin, bool centre);

// Cuts the document down to the items from the checkpoint named first up to
// the item before the next checkpoint named second ("_NEXT_": any
// checkpoint; when none follows, to the end of the first one's part). False,
// and nothing changed, when first or second is not found, or when the two
// lie in different parts.
bool RVCropBetweenCheckpoints(TRichDoc& doc, const QString& first, const QString& second);

// Replaces the document's content with the HTML fragment. Pictures (and
// style sheets) load only from files inside serverRoot (none when it is
// empty). The text style 0 of the document gives the default font.
void RVAddHtmlUtf8(TRichDoc& doc, const QString& html, const QString& serverRoot);

// The picture a page shows until the real one arrives, for the location
// as the page wrote it and the width and height it gave (0 when absent).
using TRVImportPicture = std::function<QImage(const QString& location, int width, int height)>;
// Replaces the document's content with an HTML page from the network:
// nothing is read from files; each picture asks importPicture for the
// image it shows for now (called once per picture, in document order) and
// keeps its location in RichProp::ImageSource, as does a table cell with a
// background picture (the call's answer is not shown for it). The picture
// shows at the width and height the page gave when it gave both, else at
// its own size.
void RVAddHtmlUtf8Import(TRichDoc& doc, const QString& html, const TRVImportPicture& importPicture);

// The local file a resource reference of module HTML may read, or an empty
// string when it must not be read.
QString RVResolveModuleResource(const QString& serverRoot, const QUrl& url);

// ---- The helper form ----

// How a checkpoint is drawn: a small circle of pen and fill colour.
struct TRVCheckpointLook {
    bool visible = false;
    TColor pen = clNone;
    TColor fill = clNone;
    friend bool operator==(const TRVCheckpointLook&, const TRVCheckpointLook&) = default;
};

// How a text item is drawn as a search hit.
struct TRVSearchHitLook {
    bool hit = false;              // the tag marks a word hit or a reference hit
    bool paintBackground = false;  // the text lies on the highlight colour (not while drawn selected)
    TColor background = clNone;    // skin highlight colour 1 (word hit) or 2 (reference hit)
    bool underline = false;        // the double zigzag, unless switched off
    TColor underline1 = clNone;    // the zigzag along the text's bottom
    TColor underline2 = clNone;    // the lighter one a pixel lower
    friend bool operator==(const TRVSearchHitLook&, const TRVSearchHitLook&) = default;
};

// The zigzag under a text from left towards right whose top is y: a point
// at every second pixel (x = left + 2k, up to but not including right),
// alternating between y and y + 2, starting at y. Fewer than two points draw
// nothing.
QPolygon RVZigzag(int left, int right, int y);
// The box of the circle of a checkpoint drawn at point at.
QRect RVCheckpointCircle(const QPoint& at);

// The style of links made from bare addresses: style baseStyleNo as a link,
// blue and underlined; found in the sheet, or added to it when missing.
int RVHyperlinkStyleNo(TRichStyleSheet& sheet, int baseStyleNo);

class TRVEHelperForm {
public:
    TRVEHelperForm();
    ~TRVEHelperForm();
    TRVEHelperForm(const TRVEHelperForm&) = delete;
    TRVEHelperForm& operator=(const TRVEHelperForm&) = delete;

    // A hidden window holding the editor RVE; both null unless made by
    // CreateFormWithRVE, and freed with the object.
    std::unique_ptr<QWidget> Frm;
    TRichViewEditEx* RVE = nullptr;
    // RVE's own style sheet.
    std::shared_ptr<TRichStyleSheet> RVS;

    // A link read into doc (TRichViewEditEx::OnReadHyperlink): one made
    // from a bare address gets the link style of RVHyperlinkStyleNo (based
    // on its own style); every link's tag becomes its target, unchanged.
    void OnReaderReadHyperlink(TRichDoc& doc, const TRichItem& link, const QString& target,
                               TRVLoadFormat format) const;

    // Checkpoints of a read-only document are shown only while Ctrl is
    // held. The pen is [general] "bookmarks.color" (by default grey
    // $888888, green $008000 while Ctrl is held), the fill grey $BBBBBB or,
    // while Ctrl is held, $00FF00.
    TRVCheckpointLook rvsDynaDrawCheckpoint(bool readOnly, bool ctrlHeld) const;

    // A text item whose tag holds "_MARKSEARCH_" (a word hit) lies on skin
    // highlight colour 1 with a red double zigzag under it; "_REFMARKSEARCH_"
    // (a reference hit) on colour 2 with a green one. The dark variant of
    // the colour goes on a dark background; selected text keeps the
    // selection's look under the zigzag; [general]
    // "suppress.search.results.underline" switches the zigzag off. A tag
    // with both markers is drawn as a reference hit.
    TRVSearchHitLook rvsDynaDrawStyleText(const QString& tag, bool selected, bool darkBackground) const;
};

// The helper that every view binds; lives as long as the program.
extern TRVEHelperForm RVEHelperForm;

// A new helper with a hidden window and on it the editor "RVE": editable,
// 300 pixels wide, with a style sheet of its own, links read through the
// helper's OnReaderReadHyperlink and checkpoints drawn. The caller owns it.
// Needs a QApplication.
std::unique_ptr<TRVEHelperForm> CreateFormWithRVE();
