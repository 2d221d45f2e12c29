/*
 * Runs the options dialog, in which a tree of captions picks a page and values travel between the
 * page's controls and an ini section. A page is read when it is first opened and marked with Tag
 * 1; Apply and OK write back just the marked pages, and hiding the dialog clears the marks so that
 * the next opening reads afresh. Pages move their values through a table of bindings with hooks
 * around it. The tree and the page stack follow each other, and FInClickHandler keeps their
 * handlers from answering one another. CreateIfNeeded keeps one dialog in a file-level pointer.
 */
#include "uFrmOptions.h"

#include "bsPolyglotUn.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvQtColors.h"
#include "qvRenderPrep.h"
#include "qvVirtualStringTreeEx.h"
#include "qvWaitBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QRadioButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <cassert>
#include <memory>

using namespace Qt::StringLiterals;

// Looks up the text for the key and falls back to the English one when the lookup gives nothing or
// just three dots, so a missing translation still leaves a readable caption.
QString RcOr(const QString& key, const QString& english)
{
    const QString s = _rcw(key);
    return s.isEmpty() || s == u"..."_s ? english : s;
}

// ---- Value codecs ----

namespace {

// An empty entry needs quotes because a list holding one empty string would otherwise read back as
// an empty list. Blanks, control characters, commas and quotes would be split or misread when left
// bare.
bool NeedsQuotes(const QString& s)
{
    if (s.isEmpty())
        return true;
    for (const QChar c : s)
        if (c.unicode() <= 32 || c == u',' || c == u'"')
            return true;
    return false;
}

}  // namespace

// Joins entries with commas, quoting where needed and doubling inner quotes. The entries a, b c
// and say "hi" become a,"b c","say ""hi""".
QString ToCommaText(const QStringList& items)
{
    QStringList out;
    out.reserve(items.size());
    for (const QString& s : items) {
        if (NeedsQuotes(s)) {
            QString q = s;
            q.replace(u"\""_s, u"\"\""_s);
            out << u'"' + q + u'"';
        } else {
            out << s;
        }
    }
    return out.join(u',');
}

// Reads back what ToCommaText writes, and also accepts blanks as separators: a b,c gives the three
// entries a, b and c. The flag may be null; it turns false when a closing quote is missing, and
// the text up to the end is still kept as an entry.
QStringList FromCommaText(const QString& text, bool* valid)
{
    if (valid)
        *valid = true;
    QStringList out;
    const qsizetype n = text.size();
    qsizetype i = 0;
    auto skipBlanks = [&] {
        while (i < n && text.at(i).unicode() <= 32)
            ++i;
    };
    // Text made up of blanks alone ends here and gives an empty list.
    skipBlanks();
    while (i < n) {
        QString item;
        if (text.at(i) == u'"') {
            ++i;
            bool closed = false;
            while (i < n) {
                if (text.at(i) == u'"') {
                    // Two quotes in a row inside a quoted entry stand for one quote; a single one
                    // ends the entry.
                    if (i + 1 < n && text.at(i + 1) == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                item += text.at(i++);
            }
            if (!closed && valid)
                *valid = false;
        } else {
            // In an unquoted entry a quote after the first character is ordinary text, so a"b
            // stays whole.
            while (i < n && text.at(i) != u',' && text.at(i).unicode() > 32)
                item += text.at(i++);
        }
        // The item may be empty: in a,,b the loop stands on the second comma, reads nothing and
        // adds an empty entry between a and b. The comma is then stepped over, so the loop moves
        // on.
        out << item;
        skipBlanks();
        if (i < n && text.at(i) == u',') {
            ++i;
            skipBlanks();
            if (i >= n)
                out << QString();  // a trailing comma stands for an empty entry
        }
    }
    return out;
}

QColor OptionColorToQColor(TColor color) { return ToQColor(color); }
TColor OptionColorFromQColor(const QColor& color) { return FromQColor(color); }

// ---- Page ----

TOptionsPage::TOptionsPage(const QString& name, QWidget* parent) : QWidget(parent) { setObjectName(name); }

namespace {

QString ReadText(const TOptionsContext& ctx, const QString& key, const QString& def)
{
    return ctx.ini->ReadString(ctx.section, key, def);
}

// A stored integer; a non-number reads as the default.
int ReadInt(const TOptionsContext& ctx, const QString& key, int def)
{
    bool ok = false;
    // Reading with an empty default makes a missing key fail the conversion too, so missing and
    // malformed values both give def.
    const int v = ctx.ini->ReadString(ctx.section, key, QString()).trimmed().toInt(&ok);
    return ok ? v : def;
}

}  // namespace

// Fills the controls in a fixed order: BeforeRead, the bindings, AfterRead, then ApplyRules. When
// CanRead refuses, the bindings and AfterRead are left out, but ApplyRules still runs.
void TOptionsPage::ReadPage(const TOptionsContext& ctx)
{
    if (BeforeRead)
        BeforeRead(ctx);
    // Remembered for WritePage, which must not store controls that were not filled. A page without
    // a CanRead hook counts as readable.
    KeysRead = !CanRead || CanRead(ctx);
    if (KeysRead) {
        for (TOptBinding& b : Bindings) {
            const QString key = ctx.Key(b.key, b.modeVariant);
            // The kind decides which class the widget is cast to, without a check, so a binding's
            // kind has to match its real widget.
            switch (b.kind) {
            case TOptBinding::Bool:
                static_cast<QAbstractButton*>(b.w)->setChecked(ctx.ini->ReadBool(ctx.section, key, b.def.toBool()));
                break;
            case TOptBinding::BoolPair: {
                // True checks the first button and false the second. WritePage looks at the first
                // one alone, so the two must exclude each other.
                const bool v = ctx.ini->ReadBool(ctx.section, key, b.def.toBool());
                static_cast<QAbstractButton*>(v ? b.w : b.w2)->setChecked(true);
                break;
            }
            case TOptBinding::Color:
                static_cast<TOptColorButton*>(b.w)->SetColor(ReadInt(ctx, key, b.def.toInt()));
                break;
            case TOptBinding::ListText: {
                auto* cmb = static_cast<QComboBox*>(b.w);
                int i = cmb->findText(ReadText(ctx, key, b.def.toString()), Qt::MatchFixedString | Qt::MatchCaseSensitive);
                // Stored text that is not in the list gives way to the fallback entry. If that is
                // missing too, the index is -1 and WritePage leaves the stored text alone.
                if (i < 0)
                    i = cmb->findText(b.fallback);
                cmb->setCurrentIndex(i);
                break;
            }
            case TOptBinding::Index: {
                auto* cmb = static_cast<QComboBox*>(b.w);
                const int i = ReadInt(ctx, key, b.def.toInt());
                // A number outside the list, such as 5 with three entries, clears the choice, and
                // WritePage then keeps the stored number.
                cmb->setCurrentIndex(i >= 0 && i < cmb->count() ? i : -1);
                break;
            }
            case TOptBinding::Text:
                static_cast<QLineEdit*>(b.w)->setText(ReadText(ctx, key, b.def.toString()));
                break;
            case TOptBinding::IntChoice: {
                // A value that matches no button leaves the whole group clear, and in that case
                // WritePage stores nothing for it.
                const int v = ReadInt(ctx, key, b.def.toInt());
                for (auto& [btn, num] : b.choices) {
                    // Option buttons of one group: clearing them all needs
                    // the group's exclusiveness off for a moment.
                    btn->setAutoExclusive(false);
                    btn->setChecked(num == v);
                    btn->setAutoExclusive(true);
                }
                break;
            }
            }
        }
        if (AfterRead)
            AfterRead(ctx);
    }
    ApplyRules();
}

void TOptionsPage::WritePage(const TOptionsContext& ctx)
{
    // A page that could not read its keys writes none of them: its controls
    // hold only what they held before, not the reader's values.
    if (!KeysRead)
        return;
    for (const TOptBinding& b : Bindings) {
        // Built exactly as in ReadPage, so a value goes back to the key it came from.
        const QString key = ctx.Key(b.key, b.modeVariant);
        switch (b.kind) {
        case TOptBinding::Bool:
        case TOptBinding::BoolPair:
            ctx.ini->WriteBool(ctx.section, key, static_cast<QAbstractButton*>(b.w)->isChecked());
            break;
        case TOptBinding::Color:
            ctx.ini->WriteInteger(ctx.section, key, static_cast<TOptColorButton*>(b.w)->Color());
            break;
        case TOptBinding::ListText: {
            auto* cmb = static_cast<QComboBox*>(b.w);
            // Without a choice there is nothing meaningful to store, so the key keeps its old
            // text.
            if (cmb->currentIndex() >= 0)
                ctx.ini->WriteString(ctx.section, key, cmb->currentText());
            break;
        }
        case TOptBinding::Index: {
            auto* cmb = static_cast<QComboBox*>(b.w);
            if (cmb->currentIndex() >= 0)
                ctx.ini->WriteInteger(ctx.section, key, cmb->currentIndex());
            break;
        }
        case TOptBinding::Text:
            ctx.ini->WriteString(ctx.section, key, static_cast<QLineEdit*>(b.w)->text());
            break;
        case TOptBinding::IntChoice:
            // The first checked button decides and the search ends there.
            for (const auto& [btn, num] : b.choices)
                if (btn->isChecked()) {
                    ctx.ini->WriteInteger(ctx.section, key, num);
                    break;
                }
            break;
        }
    }
    // Runs after the bindings, so a key that the hook writes as well ends up with the hook's
    // value.
    if (Write)
        Write(ctx);
}

// ---- Dialog ----

namespace {
// Set by CreateIfNeeded. The destructor clears it as well, so that Instance does not return a dead
// pointer when the dialog's owner deletes it.
TfrmOptions* frmOptions = nullptr;
}

// Builds the window, has the pages made, fills the tree and connects the signals after that, so
// that filling the tree does not count as choosing a page.
TfrmOptions::TfrmOptions(QObject* owner) : TQVForm(owner)
{
    setObjectName(u"frmOptions"_s);
    setWindowTitle(u"Bible view options"_s);
    auto* outer = new QVBoxLayout(this);
    auto* body = new QHBoxLayout;
    vt = new TVirtualStringTreeEx(this);
    vt->setObjectName(u"vt"_s);
    vtModel = new QStandardItemModel(vt);
    vt->setModel(vtModel);
    vt->setHeaderHidden(true);
    vt->setRootIsDecorated(false);
    vt->setAlternatingRowColors(true);
    vt->setWordWrap(true);
    // Two-line captions need taller rows than the rest.
    vt->setUniformRowHeights(false);
    vt->setEditTriggers(QAbstractItemView::NoEditTriggers);
    vt->setSelectionMode(QAbstractItemView::SingleSelection);
    vt->setFixedWidth(210);
    pages = new QStackedWidget(this);
    pages->setObjectName(u"pages"_s);
    body->addWidget(vt);
    body->addWidget(pages, 1);
    outer->addLayout(body, 1);

    // Stays hidden and serves as a list of captions, which BuildTree uses when it has one item per
    // page.
    Categories = new QComboBox(this);
    Categories->setObjectName(u"Categories"_s);
    Categories->hide();

    lblGeneral = new QLabel(this);
    lblGeneral->setObjectName(u"lblGeneral"_s);
    lblGeneral->setWordWrap(true);
    lblGeneral->setText(u"These options apply to the Bible view that was active when this dialog was opened. "
                        "A new Bible view takes over the options of the active one."_s);
    outer->addWidget(lblGeneral);

    auto* buttons = new QHBoxLayout;
    buttons->addStretch(1);
    auto* cmdOK = new QPushButton(u"OK"_s, this);
    cmdOK->setObjectName(u"cmdOK"_s);
    cmdOK->setDefault(true);
    auto* cmdCancel = new QPushButton(u"Cancel"_s, this);
    cmdCancel->setObjectName(u"cmdCancel"_s);
    auto* cmdApply = new QPushButton(u"Apply"_s, this);
    cmdApply->setObjectName(u"cmdApply"_s);
    buttons->addWidget(cmdOK);
    buttons->addWidget(cmdCancel);
    buttons->addWidget(cmdApply);
    outer->addLayout(buttons);
    connect(cmdOK, &QPushButton::clicked, this, [this] { cmdOKClick(); });
    connect(cmdApply, &QPushButton::clicked, this, [this] { cmdApplyClick(); });
    connect(cmdCancel, &QPushButton::clicked, this, [this] { reject(); });

    BuildOptionsPages(this, [this](TOptionsPage* p, const QString& key, const QString& english) {
        AddPage(p, key, english);
    });
    // Tree rows, stacked widgets, m_pages and m_captions share one index, so adding or removing a
    // page also means changing this number.
    assert(m_pages.size() == 17);
    BuildTree();

    // The second connection is needed because a click on the row that is already current changes
    // nothing and sends no currentChanged. When both fire, the Tag test stops a second read.
    connect(vt->selectionModel(), &QItemSelectionModel::currentChanged, this, [this] { vtFocusChanged(); });
    connect(vt, &QAbstractItemView::clicked, this, [this] { vtFocusChanged(); });
    connect(pages, &QStackedWidget::currentChanged, this, [this](int index) {
        // The dialog switched pages itself: the tree follows.
        if (FInClickHandler)
            return;
        if (vt->currentIndex().row() == index)
            return;
        // With the flag up the tree moves without vtFocusChanged, so the page is not read here.
        // Code that switches the stack directly has to call PageChanged itself, as FormShow does.
        FInClickHandler = true;
        vt->setCurrentIndex(vtModel->index(index, 0));
        FInClickHandler = false;
        vt->viewport()->update();
    });

    resize(900, 640);
    setSizeGripEnabled(false);

    polTr = new TbsPolyglotTranslator(this);
    polTr->setObjectName(u"polTr"_s);
    // Must be set before Translate, so that the hook is there when the translation has run.
    polTr->AfterTranslate = [this] { polTrAfterTranslate(); };
    polTr->SetManager(g_polMgr);
    polTr->Translate();
    // Without a manager the hook is run by hand, so the tree gets its captions and a current row
    // in this case too.
    if (!g_polMgr)
        polTr->AfterTranslate();
}

TfrmOptions::~TfrmOptions()
{
    if (frmOptions == this)
        frmOptions = nullptr;
}

// Does nothing when the dialog exists. The main form becomes its owner, and the wait cursor lasts
// until the function returns.
void TfrmOptions::CreateIfNeeded()
{
    if (frmOptions)
        return;
    const TBusyCursor busy;
    frmOptions = new TfrmOptions(ApplicationMainForm());
}

TfrmOptions* TfrmOptions::Instance() { return frmOptions; }

void TfrmOptions::FreeInstance()
{
    // The destructor uses the pointer too, and deleting null does nothing, so a call without a
    // dialog is harmless.
    delete frmOptions;
    frmOptions = nullptr;
}

// The dialog's own ini file comes before the global one. The result may be null, which the callers
// test.
TMemIniFile* TfrmOptions::Ini() const { return m_ini ? m_ini : _getGlobalIni(); }

// Built afresh for each read and save, so a changed section, mode or module takes effect at the
// next one. An empty section name means "general".
TOptionsContext TfrmOptions::Context(TMemIniFile* ini) const
{
    TOptionsContext ctx;
    ctx.ini = ini;
    ctx.section = IniSection.isEmpty() ? u"general"_s : IniSection;
    ctx.interlinear = InterlinearMode;
    ctx.moduleID = m_currentModuleID;
    return ctx;
}

// Adds to the stack, m_pages and m_captions in one go; the three must stay in step, since a page
// is found in each by the same number.
void TfrmOptions::AddPage(TOptionsPage* page, const QString& captionKey, const QString& english)
{
    // Each page scrolls inside the fixed window, so that no control is cut
    // off at a small size or with a long translation.
    auto* scroll = new QScrollArea(pages);
    scroll->setObjectName(page->objectName() + u"Scroll"_s);
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(page);
    pages->addWidget(scroll);
    m_pages.push_back(page);
    m_captions.emplace_back(captionKey, english);
}

int TfrmOptions::PageCount() const { return int(m_pages.size()); }
TOptionsPage* TfrmOptions::Page(int index) const
{
    // Null for a number out of range, including the -1 that an empty stack reports as its current
    // index.
    return index >= 0 && index < PageCount() ? m_pages[size_t(index)] : nullptr;
}

TOptionsPage* TfrmOptions::PageByName(const QString& name) const
{
    for (TOptionsPage* p : m_pages)
        if (p->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return p;
    return nullptr;
}

int TfrmOptions::ActivePageIndex() const { return pages->currentIndex(); }
TOptionsPage* TfrmOptions::ActivePage() const { return Page(pages->currentIndex()); }

QLabel* TfrmOptions::SectionLabel(const QString& name) const { return findChild<QLabel*>(name); }

void TfrmOptions::BuildTree()
{
    vtModel->clear();
    // The captions are matched by position, so the box is used just when its count fits exactly.
    // Otherwise each caption comes from its key, with the English text as a fallback.
    const bool fromCombo = Categories->count() == PageCount();
    for (int i = 0; i < PageCount(); ++i) {
        QString caption = fromCombo ? Categories->itemText(i) : RcOr(m_captions[size_t(i)].first, m_captions[size_t(i)].second);
        auto* it = new QStandardItem(caption);
        // The page's object name travels with the row, and FocusTab searches for it.
        it->setData(m_pages[size_t(i)]->objectName(), Qt::UserRole);
        // As high as the wrapped caption plus 5 pixels, at least 21.
        const int h = std::max(21, vt->fontMetrics().boundingRect(QRect(0, 0, 190, 200), Qt::TextWordWrap, caption).height() + 5);
        // A caption 14 pixels high gives 19 and is raised to 21, while one of 30 gives 35. The
        // width of -1 leaves that side open.
        it->setSizeHint(QSize(-1, h));
        vtModel->appendRow(it);
    }
}

void TfrmOptions::polTrAfterTranslate()
{
    const int current = pages->currentIndex();
    // Clearing and refilling the model changes the current row. The flag keeps this from switching
    // pages or reading one.
    FInClickHandler = true;
    BuildTree();
    vt->setCurrentIndex(vtModel->index(std::max(0, current), 0));
    FInClickHandler = false;
}

// Carries a choice in the tree over to the stack and loads the page if it is not loaded yet.
void TfrmOptions::vtFocusChanged()
{
    if (FInClickHandler)
        return;
    const QModelIndex it = vt->currentIndex();
    if (!it.isValid())
        return;
    FInClickHandler = true;
    // Lowers the flag on leaving the function by whatever path, an exception included; a flag left
    // up would make the tree stop responding.
    struct TClear {
        bool& f;
        ~TClear() { f = false; }
    } clear{FInClickHandler};
    const int index = it.row();
    // The stack's own handler sees the raised flag and returns, so the tree is not set a second
    // time.
    pages->setCurrentIndex(index);
    PageChanged(Page(index));
}

void TfrmOptions::SelectPage(int index)
{
    if (const QModelIndex it = vtModel->index(index, 0); it.isValid()) {
        vt->setCurrentIndex(it);
        // Called directly because setting the row that is already current sends no signal. After a
        // real change it is a repeat, which the Tag test makes harmless. A number without a row is
        // ignored.
        vtFocusChanged();
    }
}

// Reads a page at its first visit while the dialog is open. A page with Tag 1 is left alone,
// because reading it again would discard changes that are not saved yet.
void TfrmOptions::PageChanged(TOptionsPage* page)
{
    if (!page || page->Tag == 1)
        return;
    // Marked before reading, so a page change set off while the controls are being filled does not
    // start a second read.
    page->Tag = 1;
    TMemIniFile* ini = Ini();
    if (!ini)
        return;
    page->ReadPage(Context(ini));
}

void TfrmOptions::SaveToIni(TMemIniFile* ini)
{
    if (!ini)
        return;
    const TOptionsContext ctx = Context(ini);
    // Pages that were not opened hold no values from the ini file, so writing them would replace
    // stored settings with whatever their controls happen to show.
    for (TOptionsPage* p : m_pages)
        if (p->Tag == 1)
            p->WritePage(ctx);
}

// Saving comes before the callback, so that views refreshed by it can find the new values.
void TfrmOptions::cmdApplyClick()
{
    SaveToIni(Ini());
    if (OnRefreshBibleViews)
        OnRefreshBibleViews();
}

void TfrmOptions::cmdOKClick()
{
    cmdApplyClick();
    accept();
}

// Opens a page by its object name, ignoring case. An empty name changes nothing, and an unknown
// one leads to the first page.
void TfrmOptions::FocusTab(const QString& pageName)
{
    if (pageName.isEmpty())
        return;
    const QString name = pageName.toLower();
    for (int i = 0; i < vtModel->rowCount(); ++i) {
        if (vtModel->index(i, 0).data(Qt::UserRole).toString().compare(name, Qt::CaseInsensitive) == 0) {
            SelectPage(i);
            pages->setCurrentIndex(i);
            return;
        }
    }
    SelectPage(0);
}

void TfrmOptions::showEvent(QShowEvent* e)
{
    TQVForm::showEvent(e);
    FormShow();
}

// Runs at each showing. The dictionary hook comes first, before a page is read.
void TfrmOptions::FormShow()
{
    if (RebuildDictionaryList)
        RebuildDictionaryList();
    if (!vt->currentIndex().isValid()) {
        // Gives the tree a current row without switching pages; the active page is read just
        // below.
        FInClickHandler = true;
        vt->setCurrentIndex(vtModel->index(0, 0));
        FInClickHandler = false;
    }
    PageChanged(ActivePage());
    // While this flag is set, the showing starts on page 0, even if another page was current. The
    // tree follows through the stack's handler, which does not load the page, hence the direct
    // call.
    if (FFirstTime) {
        pages->setCurrentIndex(0);
        PageChanged(Page(0));
        FFirstTime = false;
    }
}

// Clearing the marks makes the next showing read the pages again, which also drops edits that were
// not applied.
void TfrmOptions::hideEvent(QHideEvent* e)
{
    TQVForm::hideEvent(e);
    for (TOptionsPage* p : m_pages)
        p->Tag = 0;
}

// ---- User toggles ----

namespace {
// An empty id and both placeholder spellings mean that there is no module, and the lookups below
// then answer false.
bool NoModule(const QString& id)
{
    return id.isEmpty() || id == u"NO_MODULEID"_s || id == u".NO_MODULEID"_s;
}
}  // namespace

// The value stored under the id is a run of keys without separators, so the test is a
// case-sensitive search for sKey within it. A missing entry reads as empty and gives false.
bool TfrmOptions::SwitchableKeysFromId(const TMemIniFile* ini, const QString& section, const QString& id,
                                       const QString& sKey)
{
    if (NoModule(id) || !ini || sKey.isEmpty())
        return false;
    return ini->ReadString(section, id, QString()).contains(sKey);
}

// The same test, but under a key derived from the module id. When none can be derived the answer
// is false.
bool TfrmOptions::SwitchableKeysInModule(const TMemIniFile* ini, const QString& section, const QString& ModuleID,
                                         const QString& sKey)
{
    if (NoModule(ModuleID) || !ini || sKey.isEmpty())
        return false;
    const QString key = SwitchAbleKeysInModuleID(ModuleID);
    return !key.isEmpty() && ini->ReadString(section, key, QString()).contains(sKey);
}

// Adds a key to the stored run or takes it out. With "ab" stored, adding "c" gives "abc", and
// removing "a" from that gives "bc". Adding a key that is there or removing one that is not leaves
// the text unchanged, so no duplicates arise. Keys must be single characters, because removal
// takes out one character.
void TfrmOptions::WriteSwitchableKeysToId(TMemIniFile* ini, const QString& section, const QString& id,
                                          const QString& sKey, bool AddBool)
{
    if (id.isEmpty() || !ini)
        return;
    QString text = ini->ReadString(section, id, QString());
    const qsizetype at = text.indexOf(sKey);
    if (AddBool && at < 0)
        text += sKey;
    else if (!AddBool && at >= 0)
        text.remove(at, 1);
    ini->WriteString(section, id, text);
}
