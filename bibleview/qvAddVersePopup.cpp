/*
 * Builds two popups: one takes a verse reference, the other offers a Bible's letters as clickable
 * links. In the first, typed text goes through vsePopulate to the box's candidate list, and a
 * chosen candidate or a menu pick stores BCVR, sets OK and then closes the form, in that order,
 * because the caller reads both on closing. In the second, LoadKeys writes each key as a link
 * whose address is a decimal number, and rvJump turns that number back into the argument of OnKey.
 * Each form has one global pointer, which its destructor clears.
 */
#include "qvAddVersePopup.h"

#include "bsPolyglotUn.h"
#include "qvConst.h"
#include "qvGlobalsSkin.h"
#include "qvLang.h"
#include "qvQtColors.h"
#include "qvVerseSelectEdit.h"
#include "qvVolume.h"

#include <QApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextCursor>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>

using namespace Qt::Literals::StringLiterals;

TfrmAddVerse* frmAddVerse = nullptr;
TfrmVirtualKeyboard* frmVirtualKeyboard = nullptr;

// ---- The add-verse popup ----

TfrmAddVerse::TfrmAddVerse(QWidget* parent) : TPopupForm(parent, true)
{
    setObjectName(u"frmAddVerse"_s);
    CloseOnLostFocus = true;
    resize(kWidth, kHeight);
    setWindowOpacity(240.0 / 255.0);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(1, 1, 1, 1);
    bkPnl = new QWidget(this);
    bkPnl->setObjectName(u"bkPnl"_s);
    outer->addWidget(bkPnl);
    auto* layout = new QVBoxLayout(bkPnl);
    layout->setContentsMargins(8, 4, 8, 4);
    layout->setSpacing(2);

    lblVerse = new QLabel(u"Enter verse reference:"_s, bkPnl);
    lblVerse->setObjectName(u"lblVerse"_s);
    vse = new TVerseSelectEdit(bkPnl);
    vse->setObjectName(u"vse"_s);
    vse->setToolTip(
        u"Enter a verse reference (e.g. Jn 3:16) or a verse range (e.g. Jn 3:16-4:2). Select from the list the entry you want and press enter"_s);
    lblTip = new QLabel(u"(press escape to cancel)"_s, bkPnl);
    lblTip->setObjectName(u"lblTip"_s);
    QFont small = lblTip->font();
    // One point smaller than the default, but at least 6. A font sized in pixels reports a point
    // size of -1, and the lower bound covers that as well.
    small.setPointSizeF(std::max(6.0, small.pointSizeF() - 1));
    lblTip->setFont(small);
    QPalette grey = lblTip->palette();
    grey.setColor(QPalette::WindowText, Qt::gray);
    lblTip->setPalette(grey);
    layout->addWidget(lblVerse);
    layout->addWidget(vse);
    layout->addWidget(lblTip);
    // Focus given to the form goes to the box, so the reader can type at once.
    setFocusProxy(vse);

    vse->OnPopulate = [this](TVerseSelectEdit*, const QString& text, TRefPickLines& items) {
        vsePopulate(text, items);
    };
    vse->OnSelectedItem = [this](TVerseSelectEdit*, const TRefPickLines& items, int index) {
        vseSelectedItem(items, index);
    };
    vse->SetOnVerseClick([this](TBibleMenu*, int b, int c, int v) { vseVerseClick(b, c, v); });
    // Escape released in the box: the box lets it through when its list is
    // closed.
    vse->installEventFilter(this);

    polTr = new TbsPolyglotTranslator(this);
    if (g_polMgr) {
        polTr->SetManager(g_polMgr);
        polTr->Translate();
    }
}

TfrmAddVerse::~TfrmAddVerse()
{
    // Only the instance the global points at clears it; deleting another one leaves the shared
    // popup reachable.
    if (frmAddVerse == this)
        frmAddVerse = nullptr;
}

TfrmAddVerse* TfrmAddVerse::CreateIfNeeded()
{
    if (!frmAddVerse) {
        QGuiApplication::setOverrideCursor(Qt::WaitCursor);
        // Override cursors form a stack, so the one pushed above must be popped on the failing
        // path too, or the wait cursor would stay for the whole application.
        try {
            // Made without a parent, so no other widget deletes it.
            frmAddVerse = new TfrmAddVerse();
        } catch (...) {
            QGuiApplication::restoreOverrideCursor();
            throw;
        }
        QGuiApplication::restoreOverrideCursor();
    }
    return frmAddVerse;
}

void TfrmAddVerse::DoPopup(QWidget* parentForm)
{
    OK = false;
    Popup(parentForm);
    vse->setFocus(Qt::PopupFocusReason);
    vse->SelectAllText();
}

void TfrmAddVerse::showEvent(QShowEvent* e)
{
    // Repeats the reset in DoPopup, so a show that comes by another way does not start with the
    // result of the last use either.
    OK = false;
    TPopupForm::showEvent(e);
}

bool TfrmAddVerse::eventFilter(QObject* watched, QEvent* e)
{
    // Seen before the box handles it: with its list open the box closes the
    // list and goes no further.
    if (watched == vse && e->type() == QEvent::KeyRelease && static_cast<QKeyEvent*>(e)->key() == Qt::Key_Escape &&
        !vse->GetPopupVisible()) {
        // Returning true afterwards keeps this key release from reaching the box.
        ClosePopup();
        return true;
    }
    return TPopupForm::eventFilter(watched, e);
}

void TfrmAddVerse::vsePopulate(const QString& text, TRefPickLines& items)
{
    // The call needs these three variables, but only items goes back to the box; a reference is
    // not taken until an entry is selected.
    TBCVR range{};
    int vsIdx = 0, chIdx = 0;
    VolumeRefs::ParseVerseStringRangeW_BookNames(text, Volume, range, false, vsIdx, chIdx, items);
}

void TfrmAddVerse::vseSelectedItem(const TRefPickLines& items, int index)
{
    // A click in the list reports its pick twice; the popup is gone by the
    // second one.
    if (!isVisible() && OK)
        return;
    // Parsed into a local first: an entry that gives no reference leaves BCVR and OK untouched and
    // the popup open.
    TBCVR range{};
    if (!VolumeRefs::ParseVerseStringRangeW_BookNames_GET(items, index, range, false, Volume))
        return;
    BCVR = range;
    OK = true;
    ClosePopup();
}

void TfrmAddVerse::vseVerseClick(int book, int chapter, int verse)
{
    // A pick names one verse, so the range's second half stays zero. Book, chapter and verse
    // numbers all fit in 8 bits.
    BCVR = TBCVR{_BCV(uint8_t(book), uint8_t(chapter), uint8_t(verse)), TBCV{}};
    // The box keeps the pick as its text, and the next DoPopup selects it, so it can be kept or
    // typed over.
    vse->SetTextEx(GlobalUtils::VerseTextRefFromBCV(BCVR, 3));
    vse->end(false);
    OK = true;
    ClosePopup();
}

void TfrmAddVerse::DoClose()
{
    // The box has a list of its own, which is closed here as well so that it does not stay up
    // after the form has gone.
    TPopupForm::DoClose();
    vse->ClosePopup();
}

void TfrmAddVerse::paintEvent(QPaintEvent* e)
{
    Q_UNUSED(e);
    const TColor base = FromQColor(palette().color(QPalette::Button));
    QPainter p(this);
    QLinearGradient g(0, 0, 0, height());
    g.setColorAt(0, ToQColor(GlobalSkins::Lighten(base, -5)));
    g.setColorAt(1, ToQColor(GlobalSkins::Lighten(base, 30)));
    p.fillRect(rect(), g);
    p.setPen(ToQColor(clBtnShadow));
    // A one-pixel outline is drawn one pixel beyond the rectangle's width and height. At a width
    // of 332 the shrunken rectangle is 331 wide, and its right edge lands on the last column, 331.
    p.drawRect(rect().adjusted(0, 0, -1, -1));
}

// ---- The virtual keyboard ----

namespace {

// The look of the keys (text styles 0 to 3 of the keyboard).
QTextCharFormat KeyFormat(int style, const QString& fontname)
{
    QTextCharFormat f;
    switch (style) {
    case 0:  // a letter
    case 3:  // a combining mark, large
        f.setFontFamilies({fontname.isEmpty() ? u"Tahoma"_s : fontname});
        f.setFontPointSize(style == 0 ? 14 : 24);
        f.setForeground(QColor(0, 0, 255));
        break;
    case 1:  // the two command links
        f.setFontFamilies({u"Arial"_s});
        f.setFontPointSize(10);
        f.setForeground(QColor(0, 0, 255));
        f.setFontUnderline(true);
        break;
    default:  // the blank between two keys
        f.setFontFamilies({u"Arial"_s});
        f.setFontPointSize(10);
        break;
    }
    return f;
}

// The format is taken by value, so the link address set here does not spread to the caller's copy,
// which is used again for the next key. The letter A, for example, gets the address "65".
void InsertLink(QTextCursor& c, const QString& text, int target, QTextCharFormat f)
{
    f.setAnchor(true);
    f.setAnchorHref(QString::number(target));
    c.insertText(text, f);
}

}  // namespace

TfrmVirtualKeyboard::TfrmVirtualKeyboard(QWidget* parent) : TPopupForm(parent)
{
    setObjectName(u"frmVirtualKeyboard"_s);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(1, 1, 1, 1);
    layout->setSpacing(0);
    lblTop = new QLabel(this);
    lblTop->setObjectName(u"lblTop"_s);
    lblTop->setAlignment(Qt::AlignCenter);
    lblTop->setAutoFillBackground(true);
    QPalette pal = lblTop->palette();
    pal.setColor(QPalette::Window, ToQColor(clBtnShadow));
    pal.setColor(QPalette::WindowText, palette().color(QPalette::HighlightedText));
    lblTop->setPalette(pal);
    rv = new QTextBrowser(this);
    rv->setObjectName(u"rv"_s);
    rv->setFrameShape(QFrame::NoFrame);
    // Without this the browser would try to load an address such as "65" as a document; now a
    // click only emits anchorClicked.
    rv->setOpenLinks(false);
    rv->setOpenExternalLinks(false);
    // A click on a key must not take the focus from the input that receives the letters.
    rv->setFocusPolicy(Qt::NoFocus);
    rv->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    layout->addWidget(lblTop);
    layout->addWidget(rv, 1);
    connect(rv, &QTextBrowser::anchorClicked, this, &TfrmVirtualKeyboard::rvJump);
    OnKey = nullptr;
}

TfrmVirtualKeyboard::~TfrmVirtualKeyboard()
{
    if (frmVirtualKeyboard == this)
        frmVirtualKeyboard = nullptr;
}

// A null Bible leaves the present keys as they are. The Bible's own font comes before the
// caller's.
void TfrmVirtualKeyboard::LoadKeybRV(TVolume* vol, const QString& fontname)
{
    if (!vol)
        return;
    const QString volFont = vol->GetFont();
    LoadKeys(vol->GetUniqueLetters(), vol->Description.trimmed(), volFont.isEmpty() ? fontname : volFont);
}

void TfrmVirtualKeyboard::LoadKeys(const QString& letters, const QString& title, const QString& fontname)
{
    lblTop->setText(_rcw(u"rc_search_vkeyb"_s) + QString::asprintf(" (%s)", qUtf8Printable(title)));
    QTextDocument* doc = rv->document();
    doc->clear();
    QTextCursor c(doc);
    const QTextCharFormat letter = KeyFormat(0, fontname), footer = KeyFormat(1, fontname),
                          space = KeyFormat(2, fontname), mark = KeyFormat(3, fontname);
    for (const QChar ch : letters) {
        if (ch.unicode() == 0) {
            c.insertBlock();
            continue;
        }
        if (GlobalUtils::CharIsMarkU(ch)) {
            // A mark on its own would sit on nothing: blanks around it.
            InsertLink(c, u" "_s + ch + u" "_s, ch.unicode(), mark);
        } else {
            // The blank goes in as plain text outside the link, which separates the keys and gives
            // the line a place to wrap.
            InsertLink(c, QString(ch), ch.unicode(), letter);
            c.insertText(u" "_s, space);
        }
    }
    QTextBlockFormat right;
    right.setAlignment(Qt::AlignRight);
    // Character codes run from 0 to 65535, so negative targets cannot be mistaken for a letter.
    const std::pair<QString, int> commands[] = {{u"rc_search_vkeyb_delete"_s, -1}, {u"rc_search_vkeyb_close"_s, -2}};
    for (const auto& [key, target] : commands) {
        c.insertBlock(right);
        InsertLink(c, _rcw(key), target, footer);
    }

    // As tall as the keys, cut at the bottom of the work area.
    doc->setTextWidth(rv->viewport()->width() > 0 ? rv->viewport()->width() : width());
    // The document's height follows from the text width set just before, so the two steps cannot
    // be swapped.
    int h = int(doc->size().height()) + lblTop->sizeHint().height() + 10;
    if (const QScreen* s = screen()) {
        // bottom() is the last row inside the area, hence the 1. With the area ending at 1040, a
        // form at 900 that wants 300 pixels gets 140. A hidden form is not cut, as its position
        // may still change.
        const int bottom = s->availableGeometry().bottom() + 1;
        if (isVisible() && y() + h > bottom)
            h = std::max(10, bottom - y());
    }
    resize(width(), h);
}

void TfrmVirtualKeyboard::rvJump(const QUrl& link)
{
    if (!OnKey)
        return;
    bool ok = false;
    // An address that is not a number, or is 0, is ignored; 0 is never a key, since NUL only
    // starts a row in LoadKeys.
    const int key = link.toString().toInt(&ok);
    if (ok && key != 0)
        OnKey(key);
}
