#pragma once
// Drawing topics of book modules into rich-text documents (qvRichDoc.h).
//
// RvBookUtil is the one routine every place that shows a topic uses: the
// book views and their editors, hover tips and inline commentaries, book
// search results, the daily reading, topic export, the picture viewer and
// the module properties dialog. RenderTopic reads a topic's stored content
// (qvTopicContent.h), loads it (RTF, a picture, or a reading-plan view
// through the renderers the study tools bind in the book services,
// qvBookServices.h), puts a title block in front, prepares the loaded
// items and protects the topic when the module is not the reader's own.
//
// Styles. The title block uses fixed style numbers that the views' style
// sheets provide (NewBookStyleSheet makes such a sheet): paragraph styles
// 0 (body), 1 and 2 (title lines), text styles 0 (body), 1 (the extra
// message line), 5 (Greek title), 6 (Hebrew title), 7 (title), 8 (the verse
// link of a commentary entry), 9 (module title). Drawing the title sets the
// look of those styles from the configuration and applies it to the whole
// document, as one sheet serves all of it.
//
// Item preparation never changes a shared style in place: an item that
// needs another look (a right-to-left run, a detected reference made a
// link, the reader's book fonts) is moved to the style of the sheet with
// exactly that look, which is added when there is none. So the title block
// and the topics drawn before keep their look whatever the next topic's
// content asks for. Items are changed in reverse document order, so that a
// change of one item's text never moves the items still to be changed.
//
// Protection. A topic of a module that is not the reader's own is
// protected: every text style gets RichProp::Protected and every paragraph
// style RichProp::ReadOnly, in the sheet and in every run and paragraph of
// the document (a document keeps the look its runs were given). A user
// module's topic clears both. Protection is applied on every path, also when
// the content is missing or loading raised.
//
// Content this program cannot read. "rvf" (another editor's native format)
// is shown as a localized note ("rc_bookview_unsupported_rvf") and counts as
// found; EMF and WMF pictures, which cannot be drawn here, show the
// placeholder picture of the RTF reader; any other picture that does not
// load raises EInvalidGraphic. RTF that cannot be read whole (a document cut
// short, nesting past the reader's depth, binary junk) is drawn as far as
// it reads and reported (TDrawReport::notWhole): a view that lets the
// reader write shows such a topic read-only, so that its stored bytes are
// never replaced by the part that could be read.
//
// User-interface thread only (TitleLinkCnt is shared by all callers), but for
// DrawContent, which a topic too big to draw while the reader waits is
// drawn with on another thread.

#include "qvExceptions.h"
#include "qvRichDoc.h"
#include "qvVersification.h"

#include <QColor>
#include <QImage>
#include <QList>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <optional>

class TModule;

// A picture topic whose bytes cannot be read as a picture of its type.
QV_DECLARE_EXCEPTION(EInvalidGraphic, EQvException)

// The number of link items the last title block added: 0, or 1 for the
// verse link of a commentary entry. The book search numbers the links of a
// topic after it. RenderTopic and AppendTopicTitle reset it.
extern int TitleLinkCnt;

// How RenderTopic draws one topic.
struct TRenderTopicOptions {
    bool title = false;                     // the title block first
    QString ExtraTopMsg;                    // a line before the title; without a module the whole content
    bool Normalize = false;                 // accepted for callers; the item model is always normal
    bool ApplyDefaultFontsIfApply = false;  // the reader's book fonts on content of modules not the reader's own
    bool ReplaceSELFlinks = false;          // "qv://[self]..." links name the module
    bool LoadOnly = false;                  // RTF loaded without any preparation (to count pictures)
    QColor background;                      // the view's background; invalid: white
};

// The arguments of FixAllItems.
struct TFixItemsArgs {
    TModule* md = nullptr;
    bool ReplaceSELFlinks = false;
    bool r2l = false;              // the module is right-to-left
    bool NoGreekHebColor = false;  // the module asks for no special Greek/Hebrew colour
    bool Indexing = false;         // preparing search text: no direction or colour changes
    QString moduleId;              // without md: the id "qv://[self]" links are given
    const std::atomic<bool>* cancel = nullptr;  // see DrawContent
};

// A drawing of a topic on another thread that was cancelled.
QV_DECLARE_EXCEPTION(ETopicDrawCancelled, EQvException)

// The reader's settings (configuration section "general") that drawing a
// topic reads, taken at once.
struct TTopicLookSettings {
    // The title block's fonts (default: the interface font).
    QString titleStudy, titleGreek, titleHebrew;
    // The content's fonts.
    QString studyName, greekName, hebrewName, linkName, pageName;
    double studyPlus = 0, greekPlus = 0, hebrewPlus = 0, linkPlus = 0, pagePlus = 0;
    QColor studyColor, greekColor, hebrewColor, linkColor, pageColor;
    bool pageShow = true;
    static TTopicLookSettings FromConfig();
};

// What drawing one topic reads of its module, taken on the window's thread
// (Take), so that DrawContent needs no module and no setting and can run on
// another thread.
struct TTopicDrawEnv {
    enum class TTitle { None, Dictionary, Commentary };
    bool hasModule = false;
    int topicID = 0;
    QString moduleId, moduleTitle;
    bool userModule = false, r2l = false, noGreekHebColor = false;
    TTitle titleKind = TTitle::None;
    QString subject;    // of a dictionary-family topic
    TBCVR range;        // of a commentary entry
    QString rangeText;  // the range as its title shows it
    QString buildGRfont, buildHEBfont;
    int buildBVplus = 0, buildGRplus = 0, buildHEBplus = 0;
    bool keepAllFonts = false;  // the module keeps its fonts (or has no properties)
    QStringList keptFonts;      // the fonts it keeps besides
    QString unsupportedNote;    // what "rvf" content shows
    TTopicLookSettings looks;
    // title: the title block's values too.
    static TTopicDrawEnv Take(TModule* md, int topicID, bool title);
};

class RvBookUtil {
public:
    RvBookUtil() = delete;

    // Appends topic topicID of md to part (the whole document or a table
    // cell). md null draws options.ExtraTopMsg alone as the content. True when
    // the content was found (always for md null); an empty content draws
    // nothing and answers true. Loading errors (EInvalidGraphic, database
    // errors) pass to the caller after protection was applied.
    // report (when given) gets what DrawContent tells of the content.
    struct TDrawReport;
    static bool RenderTopic(TRichDoc& doc, const TRichPart& part, int topicID, TModule* md,
                            const TRenderTopicOptions& options, TDrawReport* report = nullptr);

    // What RenderTopic does once it has read a topic's raw content of a
    // type (trimmed, lower-case), a reading plan's aside: the extra line,
    // the title block, the content loaded and prepared, protection and
    // direction, all from env. It touches no module and no setting, so it
    // runs on any thread, on a document of that thread. With cancel it
    // raises ETopicDrawCancelled soon after the flag is set (the document
    // is then half drawn); maxTextChars > 0 ends RTF content after about
    // so many characters (cut). Other errors as RenderTopic.
    struct TDrawReport {
        int titleLinks = 0;  // TitleLinkCnt of the drawing (DrawContent leaves the global alone)
        bool cut = false;    // the content was ended at maxTextChars
        // The RTF could not be read whole (TRtfReadReport::readWhole): a
        // damaged document, binary junk, or parts past the reader's bounds.
        // What is drawn is what could be read; storing it would lose the
        // rest. A cut content is told by cut alone.
        bool notWhole = false;
    };
    static TDrawReport DrawContent(TRichDoc& doc, const TRichPart& part, const QByteArray& raw,
                                      const QString& type, const TTopicDrawEnv& env,
                                      const TRenderTopicOptions& options, const std::atomic<bool>* cancel = nullptr,
                                      qint64 maxTextChars = 0);

    // Draws topicIDs[i] of mds[i] one after another (title, default fonts,
    // [self] links replaced), each followed by a line in the background
    // colour moved by 50: 4 pixels wide when ExtraMsg[i] is "_THICK_LINE_"
    // (then no message line is drawn), else 1; no line when the next entry's
    // message is "_THICK_LINE_". Links tagged "_NOLINK_" become plain text
    // at the end. Entries beyond the shortest of the three lists are
    // ignored. True when any topic was found.
    static bool RenderTopics(TRichDoc& doc, const TRichPart& part, const QList<int>& topicIDs,
                             const QList<TModule*>& mds, const QStringList& ExtraMsg,
                             const QColor& background = {});

    // Appends the title block of the topic (nothing without a module); with
    // InsertItemNo >= 0 the block is moved before item InsertItemNo of the
    // part (to the start of that item's paragraph; errors of the move are
    // ignored).
    static void AppendTopicTitle(TRichDoc& doc, const TRichPart& part, TModule* md, int topicID, int InsertItemNo,
                                 const QColor& background = {});

    // Steps to the next (or previous) picture in reading order from picture
    // GrIdx (1-based; 0 before the first, INT_MAX after the last) of topic
    // tid, across topics (GetNextTopicID / GetPrevTopicID), and updates tid
    // and GrIdx. Empty, with tid and GrIdx left as they were, when there is
    // no further picture. Otherwise the picture itself with GetGraphic, a
    // null image without. A topic whose content cannot be loaded counts as
    // one without pictures; an index beyond a topic's pictures stands for
    // its last one.
    static std::optional<QImage> GetNextPrevGraphic(TModule* md, bool Next, bool GetGraphic, int& tid, int& GrIdx);

    // The 1-based position, among the pictures of part in document order
    // (table cells included), of the first picture whose item number equals
    // ItemNo (whichever part holds it); 0 when none does.
    static int GetGraphicIndexInTopic(const TRichPart& part, int ItemNo);

    // styleNo when it is right-to-left; else the first style equal to it in
    // all but the direction that is right-to-left; else a new right-to-left
    // copy of it. The style number.
    static int GetR2LItemStyle(TRichStyleSheet& sheet, int styleNo);

    // Prepares the text items of part from firstItemNo on (table cells
    // included): right-to-left runs and paragraphs, Greek and Hebrew colour,
    // short references ("Jn_3:16") and "#...|" marked references made links,
    // "_" in links shown as blanks, "[vref]" links given their range text,
    // "qv://[self]" links naming the module, link colours.
    static void FixAllItems(TRichDoc& doc, const TRichPart& part, int firstItemNo, const TFixItemsArgs& args);
    // The right-to-left handling and the "qv://[self]" replacement of
    // FixAllItems, for content converted from other formats (text here is
    // always Unicode already).
    static void ConvertToUnicodeAndMisc(TRichDoc& doc, const TRichPart& part, TModule* md, bool ReplaceSELFlinks,
                                        int StartItemNo);
    // The reader's book fonts, sizes and colours for the text items of part
    // from FirstItemNo on; fonts the module keeps and fixed-pitch fonts keep
    // their family.
    static void ApplyDefaultBookViewFont(TRichDoc& doc, const TRichPart& part, TModule* md, int FirstItemNo);
    // Hands the text of the part to the missing-language check, unless it
    // has warned already in this run.
    static void CheckForComplexOrAsianScript(const TRichPart& part);

    // A style sheet with the fixed styles the title block uses (see above),
    // for views that have none of their own and for tests.
    static std::shared_ptr<TRichStyleSheet> NewBookStyleSheet();
};
