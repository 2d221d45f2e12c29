#pragma once
// The editor command that inserts a hyperlink into a rich-text editor, or
// edits the links of its selection, through a form the owner shows
// (OnHyperlinkForm).
//
// Links are text runs whose character format is an anchor; the target is
// both the run's tag (RichProp::Tag, what the RTF writer stores) and the
// anchor's href. The look new links get (colours and underline) is the
// command's own: the owner's form reads and changes it.
//
// User-interface thread only.

#include "qvColors.h"

#include <QAction>
#include <QString>
#include <QTextCharFormat>
#include <QTextFormat>

#include <functional>

class QTextCursor;
class QTextEdit;

// A link's background under the mouse (a QColor in its character format);
// its text colour under the mouse is BibleHoverColorProperty.
inline constexpr int LinkHoverBackColorProperty = QTextFormat::UserProperty + 0x5181;

// The colours and underline of a link. clNone: no colour (transparent).
struct TLinkLook {
    TColor color = RGB(0, 0, 255);
    TColor backColor = clNone;
    TColor hoverColor = RGB(128, 0, 0);
    TColor hoverBackColor = clNone;
    bool underline = true;
    friend bool operator==(const TLinkLook&, const TLinkLook&) = default;
};

// The form's answer: insertNew tells whether the text may change (a new
// link, or a selection of text only); text and target come in and go back;
// proceed false leaves the editor as it was.
using TRVHyperlinkFormEvent =
    std::function<void(QObject* sender, bool insertNew, QString& text, QString& target, bool& proceed)>;

class TrvActionInsertHyperlinkEx : public QAction {
    Q_OBJECT
public:
    explicit TrvActionInsertHyperlinkEx(QObject* parent = nullptr);

    // The conversions ApplyConversion knows.
    enum TConversion { rvccNone = 0, rvccMakeHyperlink = 1 };

    // Whether the links this command makes are underlined.
    bool Underline() const { return FLook.underline; }
    void SetUnderline(bool on) { FLook.underline = on; }
    // The colours (and underline) of the links this command makes.
    TLinkLook Look() const { return FLook; }
    void SetLook(const TLinkLook& look) { FLook = look; }

    TRVHyperlinkFormEvent OnHyperlinkForm;

    // Inserts or edits a link in the editor; nothing while the command is
    // disabled or hidden.
    void ExecuteTarget(QTextEdit* target);
    // The same whatever the command's own state (a view's menu asks for a
    // reader that the command is not aimed at). Nothing on a read-only
    // editor or without a form.
    void InsertOrEdit(QTextEdit* target);

    // The look of a text style after a conversion: rvccMakeHyperlink gives it
    // the link colours and sets or clears its underline from Underline.
    void ApplyConversion(QTextCharFormat& style, int command) const;

    // ---- Rules ----
    // The look of a link's character format; a colour it does not set is
    // none.
    static TLinkLook LinkLookOf(const QTextCharFormat& f);
    // Gives f the look of a link to target (an empty target: plain text
    // again; the link's colours and underline go with it). The tag becomes
    // the target as well.
    static void ApplyLinkLook(QTextCharFormat& f, const TLinkLook& look, const QString& target);
    // The link around the caret of a cursor without selection (the run of
    // one target the caret is in or just after), selected; the cursor as it
    // was when the caret is in no link.
    static QTextCursor SelectLinkAtCaret(const QTextCursor& c);
    // The text a selection offers the form: empty when it spans lines.
    static QString TextOfSelection(const QTextCursor& c);
    // Every selected item is text (no picture, object, table or line).
    static bool SelectionIsTextOnly(const QTextCursor& c);

private:
    TLinkLook FLook;
};
