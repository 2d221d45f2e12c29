/*
 * Lets the reader choose a starting arrangement of views, see it as a sketch and a description,
 * and apply it. Each tab carries a layout number; choosing a tab stores the number in FCurLayoutID
 * and shows the matching sheet and text. Preview and Go pass that number to the host's
 * ApplyDefaultLayout, with true for a preview and false for the final choice. Descriptions come
 * from the translation and pass through FormatDescription and then OwnPicturesOnly before the text
 * view gets them. The host's functions are optional, so each is tested before it is called. The
 * descriptions must be loaded before a tab is chosen, which sets the order at the end of the
 * constructor.
 */
#include "uFrmWelcome.h"

#include "bsPolyglotUn.h"
#include "qvConst.h"
#include "qvLang.h"
#include "qvMessages.h"
#include "qvPredefinedLayouts.h"

#include <QButtonGroup>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRegularExpression>
#include <QStackedWidget>
#include <QTextBlock>
#include <QTextBrowser>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWindow>

using namespace Qt::StringLiterals;

// Shared by all instances, so the note about previewing appears once in a run even if the dialog
// is made again.
bool TfrmWelcome::PreviewInfoMsgDisplayed = false;

namespace {

// AddTab writes the layout number under this name and tabBasicClick reads it back. A name that did
// not match would read as 0, which means that no layout is applied.
const char* const kLayoutIdProperty = "qvLayoutId";

// The label only looks like a link. It has no link markup and emits nothing; a press on it is
// caught by the dialog's eventFilter.
QLabel* LinkLabel(QWidget* parent, const QString& name, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(name);
    l->setCursor(Qt::PointingHandCursor);
    QPalette p = l->palette();
    p.setColor(QPalette::WindowText, QColor(0x1F, 0x49, 0x7D));
    l->setPalette(p);
    return l;
}

// The description view: pictures come only from the dialog's own set, by
// the file name part of what the HTML names. A description never loads a
// file from disk, nor anything else a text browser would fetch on its own.
class TWelcomeText : public QTextBrowser {
public:
    using QTextBrowser::QTextBrowser;
    QVariant loadResource(int type, const QUrl& name) override
    {
        if (type != QTextDocument::ImageResource)
            return {};
        if (FPictures.isEmpty())
            FPictures = TfrmWelcome::OwnPictures();
        // Only the last part of the path counts, in lower case: "pics/Welcome-Basic.PNG" finds
        // "welcome-basic.png".
        const QString file = name.path().section(u'/', -1);
        const auto it = FPictures.constFind(file.toLower());
        // An empty answer would let the document load the file itself: a
        // picture of no pixels is an answer it keeps.
        return QVariant::fromValue(it == FPictures.cend() ? QImage() : *it);
    }

private:
    // Drawn at the first request for a picture and kept, so that choosing another tab does not
    // draw the sketches again.
    QHash<QString, QImage> FPictures;
};

}  // namespace

// Puts the caption in place of the first %s and turns %% into a single percent sign. With the
// caption "Basic", "%s: 100%% free" becomes "Basic: 100% free". A second %s or a percent sign
// before any other character returns the template unchanged, so "50% off" stays as it is.
QString TfrmWelcome::FormatDescription(const QString& html, const QString& caption)
{
    QString r;
    r.reserve(html.size() + caption.size());
    bool captionUsed = false;
    for (qsizetype i = 0; i < html.size(); ++i) {
        if (html[i] != u'%') {
            r += html[i];
            continue;
        }
        // A percent sign at the very end gives a null character here, which matches no case and so
        // also returns the template as written.
        const QChar next = i + 1 < html.size() ? html[i + 1] : QChar();
        if (next == u'%') {
            r += u'%';
        } else if ((next == u's' || next == u'S') && !captionUsed) {
            r += caption;
            captionUsed = true;
        } else {
            return html;  // the template cannot be formatted: shown as written
        }
        // Steps over the character after the percent sign; the loop's own increment then moves
        // past the pair.
        ++i;
    }
    return r;
}

// Copies the HTML piece by piece, leaves out each img tag that names none of the dialog's own
// pictures, and finally cuts the backgrounds. For example, a<img src="x/y.jpg">b becomes ab.
QString TfrmWelcome::OwnPicturesOnly(const QString& html)
{
    // The text view loads a picture it is not given from the file its name
    // points at; so a picture that is not the dialog's own never reaches it.
    static const QRegularExpression img(u"<img\\b[^>]*>"_s, QRegularExpression::CaseInsensitiveOption);
    // The value may stand in double quotes, in single quotes or bare, and each form has its own
    // capture group. At most one of the three is filled, so the loop below takes the first that is
    // not empty.
    static const QRegularExpression src(u"\\bsrc\\s*=\\s*(?:\"([^\"]*)\"|'([^']*)'|([^\\s>]+))"_s,
                                        QRegularExpression::CaseInsensitiveOption);
    // Backgrounds of the page, a table or a cell are pictures too.
    static const QRegularExpression background(
        u"\\bbackground(?:-image)?\\s*(?:=\\s*(?:\"[^\"]*\"|'[^']*'|[^\\s>]+)|:\\s*url\\([^)]*\\))"_s,
        QRegularExpression::CaseInsensitiveOption);
    const QHash<QString, QImage> own = OwnPictures();
    QString out;
    qsizetype from = 0;
    for (auto it = img.globalMatch(html); it.hasNext();) {
        const QRegularExpressionMatch m = it.next();
        out += html.mid(from, m.capturedStart() - from);
        // Always the position just after the last tag looked at, so the next copy starts there
        // whether that tag was kept or dropped.
        from = m.capturedEnd();
        const QRegularExpressionMatch s = src.match(m.captured(0));
        // Stays empty for a tag without a source; an empty name matches no picture, so such a tag
        // is dropped too.
        QString name;
        for (int g = 1; g <= 3 && name.isEmpty(); ++g)
            name = s.captured(g);
        if (own.contains(QUrl(name).path().section(u'/', -1).toLower()))
            out += m.captured(0);
    }
    out += html.mid(from);
    // Cuts forms such as background="p.png" and background-image: url(p.png), while
    // background-color does not match and stays.
    return out.remove(background);
}

// The keys must be in lower case because both lookups convert the name they search for. The
// numbers 1, 3 and 4 and the size are those the tabs use, so a picture in a description equals the
// sketch on its tab. Drawing pixmaps needs a running GUI application.
QHash<QString, QImage> TfrmWelcome::OwnPictures()
{
    QHash<QString, QImage> all;
    const QSize size(440, 300);
    all.insert(u"welcome-beginner.png"_s, WelcomeLayoutSketch(1, size).toImage());
    all.insert(u"welcome-basic.png"_s, WelcomeLayoutSketch(3, size).toImage());
    all.insert(u"welcome-default.png"_s, WelcomeLayoutSketch(4, size).toImage());
    return all;
}

// Draws a layout template as labelled boxes. The number counts from 1; outside the list the result
// is just the empty frame. For 440 x 300 the drawing area is 419 x 267. With a left column, books
// and searches, the left part is 83 wide, the right 104 and the middle 232, and the books take 106
// of the height, leaving 161 above them.
QPixmap WelcomeLayoutSketch(int templateNumber, const QSize& size)
{
    QPixmap pm(size);
    pm.fill(Qt::white);
    const QList<TLayoutTemplate>& all = PredefinedLayoutTemplates();
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    QRect frame = pm.rect().adjusted(4, 4, -5, -5);
    p.setPen(QColor(0x70, 0x70, 0x70));
    p.setBrush(QColor(0xF2, 0xF2, 0xF2));
    p.drawRect(frame);
    if (templateNumber < 1 || templateNumber > all.size())
        return pm;
    const TLayoutTemplate& t = all[templateNumber - 1];
    QRect area = frame.adjusted(6, 18, -6, -6);  // below a sketched menu bar
    // The box is drawn a little smaller than its rectangle, which leaves a gap between neighbours,
    // while the text is centred in the whole rectangle.
    auto box = [&p](const QRect& r, const QColor& c, const QString& text) {
        p.setPen(c.darker(150));
        p.setBrush(c);
        p.drawRect(r.adjusted(2, 2, -2, -2));
        p.setPen(Qt::black);
        p.drawText(r, Qt::AlignCenter | Qt::TextWordWrap, text);
    };
    const int w = area.width(), h = area.height();
    // The left column: the tree above a Bible column when both are there.
    const int left = t.bibleTree || t.bibleColumn ? w / 5 : 0;
    // This is 0 only when neither panel is present, and then neither of the two divisions by it is
    // reached. With both, a height of 161 gives each panel 80.
    const int leftPanels = (t.bibleTree ? 1 : 0) + (t.bibleColumn ? 1 : 0);
    // Book views run along the whole bottom.
    const int bottom = t.bookViews > 0 ? h * 2 / 5 : 0;
    const int upper = h - bottom;
    int y = area.top();
    if (t.bibleTree) {
        box(QRect(area.left(), y, left, upper / leftPanels), QColor(0xEA, 0xE8, 0xA2), u"Tree"_s);
        y += upper / leftPanels;
    }
    if (t.bibleColumn)
        box(QRect(area.left(), y, left, upper / leftPanels), QColor(0xB4, 0xCF, 0xEE), u"Bible"_s);
    const int searches = t.searchViews + t.bookSearchViews;
    const int right = searches > 0 ? w / 4 : 0;
    const QRect middle(area.left() + left, area.top(), w - left - right, upper);
    // The Bible column on the left is one of the template's Bible views, so it must not be drawn
    // again in the middle: 2 views with a column leave 1. At 0 or below, the loop does not run and
    // nothing is divided.
    const int mainBibles = t.bibleViews - (t.bibleColumn ? 1 : 0);
    for (int i = 0; i < mainBibles; ++i) {
        const int bh = middle.height() / mainBibles;
        box(QRect(middle.left(), middle.top() + i * bh, middle.width(), bh), QColor(0xB4, 0xCF, 0xEE), u"Bible"_s);
    }
    // The row spans the full width, below the side columns as well. A QRect's bottom is its last
    // row inside, so the books start one pixel further down.
    for (int i = 0; i < t.bookViews; ++i) {
        const int bw = w / t.bookViews;
        box(QRect(area.left() + i * bw, middle.bottom() + 1, bw, bottom), QColor(0xC8, 0xE6, 0xC0), u"Book"_s);
    }
    // Plain searches come first and book searches follow in the same column: with one of each, i =
    // 0 is "Search" and i = 1 "Book search".
    for (int i = 0; i < searches; ++i) {
        const int sh = middle.height() / searches;
        box(QRect(middle.right() + 1, area.top() + i * sh, right, sh), QColor(0xF3, 0xD2, 0xB0),
            i < t.searchViews ? u"Search"_s : u"Book search"_s);
    }
    return pm;
}

TfrmWelcome::TfrmWelcome(QWidget* owner, TWelcomeHost host) : TQVForm(owner), FHost(std::move(host))
{
    setObjectName(u"frmWelcome"_s);
    // A tool window stays above its parent, so a previewed arrangement can be seen behind the
    // dialog while it is still open.
    setWindowFlags(Qt::Tool | Qt::WindowTitleHint | Qt::WindowCloseButtonHint);
    setWindowTitle(u"Welcome"_s);
    setAutoFillBackground(true);
    QPalette pal = palette();
    pal.setColor(QPalette::Window, Qt::white);
    setPalette(pal);
    resize(860, 560);

    auto* outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);

    // Titles and links.
    pnlTop = new QWidget(this);
    pnlTop->setObjectName(u"pnlTop"_s);
    auto* top = new QVBoxLayout(pnlTop);
    top->setContentsMargins(16, 10, 16, 8);
    lblTitle = new QLabel(u"Welcome to Quorvel Bible Software"_s, pnlTop);
    lblTitle->setObjectName(u"lblTitle"_s);
    QFont f = lblTitle->font();
    f.setPointSizeF(f.pointSizeF() * 1.6);
    f.setBold(true);
    lblTitle->setFont(f);
    lblSubTitle = new QLabel(u"Choose your initial layout - Quick start guide"_s, pnlTop);
    lblSubTitle->setObjectName(u"lblSubTitle"_s);
    QFont sf = lblSubTitle->font();
    sf.setPointSizeF(sf.pointSizeF() * 1.2);
    lblSubTitle->setFont(sf);
    lblExplain = new QLabel(u"Pick the arrangement of views you would like to start with. Preview shows it behind this "
                            u"window; Go starts with it. You can change it at any time from the Layout menu."_s,
                            pnlTop);
    lblExplain->setObjectName(u"lblExplain"_s);
    lblExplain->setWordWrap(true);
    auto* links = new QHBoxLayout;
    links->addStretch(1);
    lblLngs = LinkLabel(pnlTop, u"lblLngs"_s, u"Language |"_s);
    lblSkns = LinkLabel(pnlTop, u"lblSkns"_s, u"Skin"_s);
    lblHelp = LinkLabel(pnlTop, u"lblHelp"_s, u"| Help"_s);
    links->addWidget(lblLngs);
    links->addWidget(lblSkns);
    links->addWidget(lblHelp);
    // A link without a host function behind it is hidden. polTrAfterTranslate later relies on
    // these settings to tidy the separators.
    lblLngs->setVisible(bool(FHost.ShowLangsMenuAt));
    lblSkns->setVisible(bool(FHost.ShowSkinMenuAt));
    lblHelp->setVisible(bool(FHost.actInternetHelpExecute));
    auto* titleRow = new QHBoxLayout;
    titleRow->addWidget(lblTitle, 1);
    titleRow->addLayout(links);
    top->addLayout(titleRow);
    top->addWidget(lblSubTitle);
    top->addWidget(lblExplain);
    outer->addWidget(pnlTop);

    auto* body = new QHBoxLayout;
    body->setContentsMargins(12, 4, 12, 12);
    outer->addLayout(body, 1);

    // Tabs with their sketches, and the buttons.
    auto* leftPanel = new QVBoxLayout;
    auto* tabRow = new QHBoxLayout;
    tabRow->setSpacing(2);
    auto* group = new QButtonGroup(this);
    group->setExclusive(true);
    // Made before the AddTab calls, which put their sheets into it. Each call appends one tab and
    // one sheet, so a tab's index in FTabs is also its sheet's index.
    pages = new QStackedWidget(this);
    pages->setObjectName(u"pages"_s);
    tabBeginner = AddTab(u"tabBeginner"_s, u"Beginner"_s, 1);
    tabBasic = AddTab(u"tabBasic"_s, u"Basic"_s, 3);
    tabDefault = AddTab(u"tabDefault"_s, u"Default"_s, 4);
    // The number 0 stands for no layout: Preview and Go then skip the host's ApplyDefaultLayout,
    // and the sheet shows a text instead of a sketch.
    tabqV6 = AddTab(u"tabqV6"_s, u"Upgrade from qV6"_s, 0);
    for (QToolButton* tab : std::as_const(FTabs)) {
        group->addButton(tab);
        tabRow->addWidget(tab);
        // The clicked signal comes from a user's click or from click(), but not from setChecked,
        // so tabBasicClick can check the tab without calling itself again.
        connect(tab, &QToolButton::clicked, this, [this, tab] { tabBasicClick(tab); });
    }
    tabRow->addStretch(1);
    leftPanel->addLayout(tabRow);
    leftPanel->addWidget(pages, 1);
    auto* buttons = new QHBoxLayout;
    btnCancel = new QPushButton(u"Cancel"_s, this);
    btnCancel->setObjectName(u"btnCancel"_s);
    btnPreview = new QPushButton(u"Preview"_s, this);
    btnPreview->setObjectName(u"btnPreview"_s);
    btnGo = new QPushButton(u"Go"_s, this);
    btnGo->setObjectName(u"btnGo"_s);
    btnGo->setDefault(true);
    buttons->addWidget(btnCancel);
    buttons->addStretch(1);
    buttons->addWidget(btnPreview);
    buttons->addWidget(btnGo);
    leftPanel->addLayout(buttons);
    connect(btnCancel, &QPushButton::clicked, this, &TfrmWelcome::btnCancelClick);
    connect(btnPreview, &QPushButton::clicked, this, &TfrmWelcome::btnPreviewClick);
    connect(btnGo, &QPushButton::clicked, this, &TfrmWelcome::btnGoClick);
    body->addLayout(leftPanel, 3);

    // The description.
    auto* rightPanel = new QVBoxLayout;
    lblReadThrough = new QLabel(u"Please take a moment to read through"_s, this);
    lblReadThrough->setObjectName(u"lblReadThrough"_s);
    QFont bf = lblReadThrough->font();
    bf.setBold(true);
    lblReadThrough->setFont(bf);
    rvD = new TWelcomeText(this);
    rvD->setObjectName(u"rvD"_s);
    // Otherwise a click on a link would replace the description with whatever the link points to.
    rvD->setOpenLinks(false);
    lblAccessible = new QLabel(u"This screen is accessible from the menu 'Help'->'Welcome screen'"_s, this);
    lblAccessible->setObjectName(u"lblAccessible"_s);
    lblAccessible->setWordWrap(true);
    rightPanel->addWidget(lblReadThrough);
    rightPanel->addWidget(rvD, 1);
    rightPanel->addWidget(lblAccessible);
    body->addLayout(rightPanel, 2);

    // The window is dragged by its top as by its caption; the links open
    // their menus.
    for (QWidget* w : {static_cast<QWidget*>(pnlTop), static_cast<QWidget*>(lblTitle),
                       static_cast<QWidget*>(lblSubTitle), static_cast<QWidget*>(lblLngs),
                       static_cast<QWidget*>(lblSkns), static_cast<QWidget*>(lblHelp)})
        w->installEventFilter(this);

    polTr = new TbsPolyglotTranslator(this);
    polTr->AfterTranslate = [this] { polTrAfterTranslate(); };
    polTr->SetManager(g_polMgr);
    polTr->Translate();
    // Called directly as well, so the descriptions are there before the click below shows one,
    // whether or not Translate has already run the hook.
    polTrAfterTranslate();
    tabBeginner->click();
}

TfrmWelcome::~TfrmWelcome() = default;

QToolButton* TfrmWelcome::AddTab(const QString& name, const QString& caption, int layoutId)
{
    auto* tab = new QToolButton(this);
    tab->setObjectName(name);
    tab->setText(caption);
    tab->setCheckable(true);
    tab->setAutoRaise(true);
    tab->setProperty(kLayoutIdProperty, layoutId);
    auto* sheet = new QLabel(pages);
    sheet->setObjectName(name + u"Sheet"_s);
    sheet->setAlignment(Qt::AlignCenter);
    if (layoutId > 0)
        sheet->setPixmap(WelcomeLayoutSketch(layoutId, QSize(440, 300)));
    else
        sheet->setText(u"Your views stay as they are."_s);
    pages->addWidget(sheet);
    FTabs << tab;
    return tab;
}

// Fetches the four texts in the current language. The section names are lookup keys, so
// "begginner" has to stay as it is unless the sections are renamed too. The separator test uses
// isVisibleTo because the dialog is not on screen when this first runs, and isVisible would be
// false for every label.
void TfrmWelcome::polTrAfterTranslate()
{
    FDescrBeginner = _rcw_section(u"welcome-begginner-description"_s);
    FDescrBasic = _rcw_section(u"welcome-basic-description"_s);
    FDescrDefault = _rcw_section(u"welcome-default-description"_s);
    FDescrqV6 = _rcw_section(u"welcome-qV6-description"_s);
    // "Language |", "Skin", "| Help": without the skin link between them
    // the two bars would stand side by side.
    if (!lblSkns->isVisibleTo(this) && lblLngs->isVisibleTo(this)) {
        // Turns "| Help" into "Help". A text that no longer starts with a bar is left alone, so
        // running this again does no harm.
        QString help = lblHelp->text();
        if (help.startsWith(u'|'))
            lblHelp->setText(help.mid(1).trimmed());
    }
}

void TfrmWelcome::tabBasicClick(QToolButton* tab)
{
    if (!tab)
        return;
    // A clicked tab is already checked, but showEvent calls this method directly, and the button
    // has to follow then too. The exclusive group unchecks the other tabs.
    tab->setChecked(true);
    FCurLayoutID = tab->property(kLayoutIdProperty).toInt();
    pages->setCurrentIndex(int(FTabs.indexOf(tab)));
    ShowDescription(tab);
}

void TfrmWelcome::ShowDescription(QToolButton* tab)
{
    // Every tab other than the first three gets the upgrade text, so a new tab would need its own
    // case here.
    const QString& html = tab == tabBeginner ? FDescrBeginner
                          : tab == tabBasic  ? FDescrBasic
                          : tab == tabDefault ? FDescrDefault
                                              : FDescrqV6;
    // A translation's stray "%" keeps the whole text as written: the reader
    // sees whatever the translator typed.
    FDescriptionHtml = FormatDescription(html, tab->text());
    rvD->clear();
    rvD->setHtml(OwnPicturesOnly(FDescriptionHtml));
    // Paragraphs: 5 pixels after each, 120 % line spacing.
    QTextCursor c(rvD->document());
    // One edit block joins the changes to all paragraphs, so the document is not updated after
    // each of them.
    c.beginEditBlock();
    for (QTextBlock b = rvD->document()->begin(); b.isValid(); b = b.next()) {
        // Starts from the paragraph's own format, because setBlockFormat replaces the whole
        // format: alignment and indents from the HTML would be lost with a fresh one.
        QTextBlockFormat bf = b.blockFormat();
        bf.setBottomMargin(5);
        bf.setLineHeight(120, QTextBlockFormat::ProportionalHeight);
        c.setPosition(b.position());
        c.setBlockFormat(bf);
    }
    c.endEditBlock();
}

void TfrmWelcome::showEvent(QShowEvent* e)
{
    TQVForm::showEvent(e);
    if (e->spontaneous())
        return;
    // Centres the dialog on its owner, whose geometry is in screen coordinates as long as it is a
    // top-level window. With the owner's centre at (960, 540) and a dialog of 860 x 560, whose
    // centre is (429, 279), the corner goes to (531, 261).
    if (QWidget* owner = parentWidget())
        move(owner->geometry().center() - rect().center());
    // Fetched at each showing, before a preview can change the arrangement; empty when the host
    // does not offer it.
    FCurLayout = FHost.GetCurrentLayoutAsSingleString ? FHost.GetCurrentLayoutAsSingleString() : QString();
    // The dialog opens on Default whatever was selected before.
    tabBasicClick(tabDefault);
}

void TfrmWelcome::btnPreviewClick()
{
    if (FirstTime && !PreviewInfoMsgDisplayed) {
        // Set before the message is shown, so the message cannot come up a second time while it is
        // still open.
        PreviewInfoMsgDisplayed = true;
        ShowMessageW(_rcw(u"rc_welcome_preview"_s), MB_OK | MB_ICONINFORMATION, this);
    }
    FLayoutPreviewed = true;
    if (FCurLayoutID > 0 && FHost.ApplyDefaultLayout)
        FHost.ApplyDefaultLayout(FCurLayoutID, true);
}

void TfrmWelcome::btnGoClick()
{
    if (FCurLayoutID > 0 && FHost.ApplyDefaultLayout)
        FHost.ApplyDefaultLayout(FCurLayoutID, false);
    // The dialog is hidden and finished before the message, which therefore belongs to the parent
    // window and not to a dialog that has gone.
    hide();
    done(QDialog::Accepted);
    if (FirstTime)
        ShowMessageW(_rcw(u"rc_welcome_info"_s), MB_OK | MB_ICONINFORMATION, parentWidget());
}

void TfrmWelcome::btnCancelClick()
{
    // A previewed layout stays in place.
    reject();
}

void TfrmWelcome::keyReleaseEvent(QKeyEvent* e)
{
    // Escape takes the same path as the Cancel button and goes no further; other keys are left to
    // the base class.
    if (e->key() == Qt::Key_Escape) {
        btnCancelClick();
        return;
    }
    TQVForm::keyReleaseEvent(e);
}

bool TfrmWelcome::eventFilter(QObject* watched, QEvent* e)
{
    // The type is tested first, so the cast to a mouse event is reached only for a button press.
    // Everything but a left press is passed on.
    if (e->type() != QEvent::MouseButtonPress || static_cast<QMouseEvent*>(e)->button() != Qt::LeftButton)
        return TQVForm::eventFilter(watched, e);
    // The panel is not a label and leaves this null; the point is used only for the link labels.
    // It is the label's lower left corner on the screen, so a menu opens right below the link.
    auto* label = qobject_cast<QLabel*>(watched);
    const QPoint below = label ? label->mapToGlobal(QPoint(0, label->height())) : QPoint();
    if (watched == lblLngs && FHost.ShowLangsMenuAt) {
        FHost.ShowLangsMenuAt(below);
        return true;
    }
    if (watched == lblSkns && FHost.ShowSkinMenuAt) {
        FHost.ShowSkinMenuAt(below);
        return true;
    }
    if (watched == lblHelp && FHost.actInternetHelpExecute) {
        FHost.actInternetHelpExecute();
        return true;
    }
    // The native window handle exists only once the window has been created. The move itself is
    // left to the window system, and the press is consumed so that nothing else reacts to it.
    if ((watched == pnlTop || watched == lblTitle || watched == lblSubTitle) && windowHandle()) {
        windowHandle()->startSystemMove();
        return true;
    }
    return TQVForm::eventFilter(watched, e);
}
