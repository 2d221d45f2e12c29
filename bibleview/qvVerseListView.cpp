/*
 * Shows a list of Bible passages in a rich-text reader and lets the user add, move, sort, stretch,
 * save, copy and print them. The entries are records that hold a verse range and an index into a
 * table of Bible slots; an edit changes the records, marks the list as unsaved and redraws from
 * the first entry that differs. Drawing runs in short slices from a timer and fills two maps, of
 * drawn entries and of text blocks, which hit tests, painting and scrolling rely on. Stored lists
 * come and go through the verse-lists file by id, while the combo box holds their titles. Before
 * another list replaces an edited one, the user is asked whether to save it. Mouse, wheel, key and
 * drop events reach these operations through one event filter.
 */
#include "qvVerseListView.h"

#include "bsPolyglotUn.h"
#include "qvAddVersePopup.h"
#include "qvBibleMenu.h"
#include "qvBibleViewSettings.h"
#include "qvColors.h"
#include "qvDebug.h"
#include "qvDocUtils.h"
#include "qvDisposal.h"
#include "qvDocVocabulary.h"
#include "qvDraggedVerses.h"
#include "qvFilters.h"
#include "qvFolders.h"
#include "qvDrawHelpers.h"
#include "qvFrameUtils.h"
#include "qvGlobals.h"
#include "qvGlobalsSkin.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvPacedLayout.h"
#include "qvParallel.h"
#include "qvQtColors.h"
#include "qvReaderBackground.h"
#include "qvReaderLinks.h"
#include "qvRichDoc.h"
#include "qvRtfWriter.h"
#include "qvRvBookUtil.h"
#include "qvStudyToolServices.h"
#include "qvSystem.h"
#include "qvTopicContent.h"
#include "qvURLs.h"
#include "qvUserDataManager.h"
#include "qvVerseLists.h"
#include "qvVerseListRender.h"
#include "qvVerseMarks.h"
#include "qvVerseParsers.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"
#include "uUtils2.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QTimer>
#include <QFileInfo>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QScrollBar>
#include <QStyle>
#include <QTextBlock>
#include <QTextFrame>
#include <QTextLayout>
#include <QTextBrowser>
#include <QTextTable>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QWheelEvent>

#include <algorithm>
#include <climits>
#include <cmath>
#include <utility>

using namespace Qt::StringLiterals;

// ---- Entry operations ----

namespace VerseListOps {

namespace {
// The span byte is cleared on the by-value copy, so the caller's address keeps it and the index is
// that of the plain verse. A zero address gives -1, which the callers treat as no verse.
int IndexOf(TBCV bcv)
{
    bcv.setSpan(0);
    return bcv.isZero() ? -1 : _VerseFromBCV(bcv);
}
}  // namespace

int FirstVerse(const TVLRec& rec) { return IndexOf(rec.bcvr.fBCV); }

// A zero end marks a passage of one verse. IndexOf answers -1 for it, and the first verse is then
// returned as the last one too, so loops from first to last run once for such an entry.
int LastVerse(const TVLRec& rec)
{
    const int last = IndexOf(rec.bcvr.tBCV);
    return last > 0 ? last : FirstVerse(rec);
}

// An exchange sort on the first verse alone; the passage end and the Bible travel with the record.
// It is not stable: in ascending order, two entries X and Y at verse 5 followed by one at verse 3
// become 3, Y, X, because the swap carries X past Y. The number of comparisons grows with the
// square of the list length.
void Sort(TVLRecs& recs, bool ascending)
{
    for (int k = 0; k < recs.size(); ++k)
        for (int l = k + 1; l < recs.size(); ++l) {
            // Both values are read again on each pass, because a swap in the pass before puts
            // another record at k.
            const int a = FirstVerse(recs.at(k)), b = FirstVerse(recs.at(l));
            if (ascending ? b < a : b > a)
                recs.swapItemsAt(k, l);
        }
}

// Moves the passage end by one verse: a positive sign shortens the passage, a negative one
// lengthens it. With first 100 and last 102, sign 1 gives the end 101, and a further two calls
// stop at 100, where the end is stored as zero. False means that the record was left alone, either
// because it has no verse index or because the passage would grow past MAX_CONSECUTIVE_VERSES.
bool StepPassageEnd(TVLRec& rec, int sign)
{
    const int first = FirstVerse(rec);
    if (first < 1)
        return false;
    const int newEnd = std::clamp(LastVerse(rec) - sign, first, VERSE_COUNT);
    if (newEnd - first > MAX_CONSECUTIVE_VERSES)
        return false;
    rec.bcvr.tBCV = newEnd == first ? BCV0 : _BCV(newEnd);
    return true;
}

// Choosing the start verse itself as the end makes a passage of one verse, stored with a zero end
// as elsewhere. The start is compared without its span byte, since end comes as a plain verse.
void SetPassageEnd(TVLRec& rec, TBCV end)
{
    TBCV start = rec.bcvr.fBCV;
    start.setSpan(0);
    rec.bcvr.tBCV = end == start ? BCV0 : end;
}

// Unpacks items whose low 16 bits are a verse index and whose high 16 bits count the further
// verses. The item 0x00020064 is index 100 with two more and gives 100, 101 and 102. Verses past
// VERSE_COUNT are dropped, and the results have zero high bits, so each stands for one verse.
QList<quint32> ExpandPacked(const QList<quint32>& items)
{
    QList<quint32> out;
    out.reserve(items.size());
    for (quint32 item : items) {
        const int vi = int(item & 0xFFFF);
        const int more = int(item >> 16);
        out << quint32(vi);
        for (int k = 1; k <= more && vi + k <= VERSE_COUNT; ++k)
            out << quint32(vi + k);
    }
    return out;
}

}  // namespace VerseListOps

// ---- Services ----

namespace {

// Borrowed, not owned: whoever binds the service must unbind it with null before destroying it.
// While it is null, cmdCopyDialogClick makes a plain-text copy itself.
IVerseCopyService* g_copyService = nullptr;
std::function<void(const QTextDocument&)> g_printService;
// A path set here takes precedence over the user data manager in SharedVerseLists; an empty one
// lets the manager choose the file.
QString g_sharedFile;
std::unique_ptr<TVerseLists> g_sharedVLs;

// "%d" and "%s" of a message text, in order.
QString FormatMsg(QString text, const QStringList& args)
{
    // Each argument takes the place of the earliest placeholder left, whichever of the two kinds
    // it is. "%d of %s" with 3 and Psalms becomes "3 of Psalms". Arguments without a placeholder
    // are dropped, and placeholders without an argument stay in the text.
    for (const QString& a : args) {
        const qsizetype d = text.indexOf(u"%d"_s), s = text.indexOf(u"%s"_s);
        qsizetype at = d < 0 ? s : (s < 0 ? d : std::min(d, s));
        if (at < 0)
            break;
        text.replace(at, 2, a);
    }
    return text;
}

// A message of the language file as a box shows it: its quoted pieces and
// line-break codes joined.
QString Msg(const QString& key, const QStringList& args = {})
{
    QString s = _rc(key);
    // The form with quotes on both sides has to go first. From 'One'#13#10'Two' it leaves 'One, a
    // line break and Two', whose outer quotes are then cut off. Were the bare code replaced first,
    // the two inner quotes would stay in the message.
    s.replace(u"'#13#10'"_s, u"\n"_s);
    s.replace(u"#13#10"_s, u"\n"_s);
    if (s.startsWith(u'\'') && s.endsWith(u'\'') && s.size() >= 2)
        s = s.mid(1, s.size() - 2);
    // Doubled quotes are joined after the outer pair is gone, and the arguments go in after that,
    // so a list title with quotes of its own is shown unchanged.
    s.replace(u"''"_s, u"'"_s);
    return FormatMsg(s, args);
}

// The text of the tagged run at a document position; empty when none.
QString TagAt(const QTextDocument* doc, int pos)
{
    const QTextBlock block = doc->findBlock(pos);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment f = it.fragment();
        // The range is half open: a position at the end of one run belongs to the run that follows
        // it.
        if (pos >= f.position() && pos < f.position() + f.length())
            return f.charFormat().property(RichProp::Tag).toString();
    }
    return {};
}

// Gives -1 both for text without a tag and for a tag of another kind, so callers need just one
// test for "not on an entry".
int EntryOfTag(const QString& tag)
{
    if (tag.isEmpty())
        return -1;
    const auto n = DocVocab::ParseVerseListEntryTag(tag);
    return n ? *n : -1;
}

}  // namespace

void BindVerseCopyService(IVerseCopyService* service) { g_copyService = service; }
void BindVerseListPrintService(std::function<void(const QTextDocument&)> print) { g_printService = std::move(print); }

// Frees the lists object that SharedVerseLists made before. A frame keeps the plain pointer it was
// given, so the path has to be set before frames take the shared lists.
void SetSharedVerseListsFile(const QString& filePath)
{
    g_sharedVLs.reset();
    g_sharedFile = filePath;
}

// With no path set and a user data manager present, the lists belong to that manager and
// g_sharedVLs stays unused. Otherwise one object is made on first use and kept here. The caller
// does not own the result; on failure it is null and error, when given, receives the reason.
TVerseLists* SharedVerseLists(QString* error)
{
    if (g_sharedFile.isEmpty() && g_UserDataManager) {
        // The reader's first verse-lists file, made when there is none.
        try {
            return g_UserDataManager->GetVLsCount() > 0 ? g_UserDataManager->GetVLs(0)
                                                         : g_UserDataManager->CreateVerseListsFile();
        } catch (const std::exception& e) {
            if (error)
                *error = QString::fromUtf8(e.what());
            return nullptr;
        }
    }
    if (g_sharedVLs)
        return g_sharedVLs.get();
    const QString path = !g_sharedFile.isEmpty() ? g_sharedFile
                                                 : QDir(GetUserDataFolder()).filePath(u"VerseLists.vsls.qvm"_s);
    try {
        QDir().mkpath(QFileInfo(path).absolutePath());
        g_sharedVLs = std::make_unique<TVerseLists>(path, u"Verse lists"_s, true);
    } catch (const std::exception& e) {
        if (error)
            *error = QString::fromUtf8(e.what());
        return nullptr;
    }
    return g_sharedVLs.get();
}

// ---- The frame ----

TfmVerseList::TfmVerseList(QWidget* owner, TVerseLists* vls) : QWidget(owner)
{
    setObjectName(u"verseList"_s);
    // InputQuery and KeyState are function members, so another answer or key state can be put in
    // their place, as DropVerses does for a moment with KeyState. The value changes only when the
    // box is confirmed; a cancelled box leaves the caller's text as it was.
    InputQuery = [this](const QString& caption, const QString& prompt, QString& value) {
        bool ok = false;
        const QString answer = QInputDialog::getText(this, caption, prompt, QLineEdit::Normal, value, &ok);
        if (ok)
            value = answer;
        return ok;
    };
    KeyState = [] { return QGuiApplication::queryKeyboardModifiers(); };

    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    tlbxVsList = new QToolBar(_rc(u"rc_vl_list"_s), this);
    tlbxVsList->setObjectName(u"tlbxVsList"_s);
    tlbxVsList->setOrientation(Qt::Vertical);
    tlbxVsList->installEventFilter(this);
    layout->addWidget(tlbxVsList);
    reader = new QTextBrowser(this);
    PauseClipboardMonitorOnCopyKeys(reader);  // its own copy keys
    reader->setObjectName(u"vlReader"_s);
    // The browser must not follow links by itself, which would replace the list by the link's
    // target; the click is handled in the anchorClicked connection below.
    reader->setOpenLinks(false);
    reader->setReadOnly(true);
    reader->setAcceptDrops(true);
    reader->viewport()->setAcceptDrops(true);
    reader->viewport()->installEventFilter(this);
    reader->installEventFilter(this);
    // Without tracking, move events would arrive only while a button is held, and neither the
    // hover mark nor the link preview would work.
    reader->viewport()->setMouseTracking(true);
    // Installed after this frame's filter, so the picture is drawn first and
    // the marks of the current and the hovered entry over it.
    m_background = new TReaderBackground(reader);
    layout->addWidget(reader, 1);
    cmbVL = new QComboBox(this);
    cmbVL->setObjectName(u"cmbVL"_s);
    cmbVL->setEditable(true);
    // Text typed into the box is not added as a row. cmbVLChange looks it up among the stored
    // titles instead, so that the rows stay the lists of the file.
    cmbVL->setInsertPolicy(QComboBox::NoInsert);
    cmbVL->setMaxVisibleItems(15);
    cmbVL->lineEdit()->setPlaceholderText(_rc(u"rc_vl_list"_s));
    cmbVL->installEventFilter(this);
    // The activated signal comes from the user's choice and not from setCurrentIndex, so the frame
    // can move the current row itself without loading a list.
    connect(cmbVL, &QComboBox::activated, this, [this](int) { cmbVLChange(); });
    // Links follow on Ctrl+click; an entry's reference opens its menu instead.
    connect(reader, &QTextBrowser::anchorClicked, this, [this](const QUrl&) {
        if (!OnReaderJump || !m_doc || !(KeyState() & Qt::ControlModifier))
            return;
        // The signal carries no position. m_linkPos was stored by the release branch of
        // eventFilter, which sees the event before the browser does and so before this signal is
        // sent.
        const int pos = m_doc->documentLayout()->hitTest(m_linkPos, Qt::ExactHit);
        if (pos < 0 || TagAt(m_doc, pos).contains(u"_VLVREF_"_s))
            return;
        OnReaderJump(this, reader, m_linkPos);
    });

    const auto add = [this](const QString& name, const QString& text, const QKeySequence& key,
                            std::function<void()> slot) {
        QAction* a = tlbxVsList->addAction(text);
        a->setObjectName(name);
        if (!key.isEmpty()) {
            a->setShortcut(key);
            a->setShortcutContext(Qt::WidgetWithChildrenShortcut);
        }
        connect(a, &QAction::triggered, this, [slot] { slot(); });
        return a;
    };
    add(u"cmdVLContents"_s, u"Contents (Ctrl+W)"_s, {}, [this] { cmdVLContentsClick(); });
    add(u"cmdVLAdd"_s, u"Add verse to list"_s, {}, [this] { cmdVLAddClick(); });
    add(u"cmdVLNew"_s, u"New list"_s, {}, [this] { cmdVLNewClick(); });
    cmdVLSave = add(u"cmdVLSave"_s, u"Save current list"_s, {}, [this] { cmdVLSaveClick(); });
    cmdVLRename = add(u"cmdVLRename"_s, u"Rename current list"_s, {}, [this] { cmdVLRenameClick(); });
    cmdCopy = new QMenu(u"Copy list"_s, this);
    cmdCopy->setObjectName(u"cmdCopy"_s);
    auto* copySel = cmdCopy->addAction(u"Copy selection"_s, this, [this] { cmdCopySelectionClick(); });
    copySel->setObjectName(u"cmdCopySelection"_s);
    cmdCopy->addAction(u"Copy content of list as is"_s, this, [this] { cmdCopyContentClick(); })
        ->setObjectName(u"cmdCopyContent"_s);
    cmdCopy->addAction(u"Copy only verse references"_s, this, [this] { cmdCopyRefsClick(); })
        ->setObjectName(u"cmdCopyRefs"_s);
    cmdCopy->addAction(u"Copy all (hold CTRL for 'Copy Verses' dialog)"_s, this, [this] { cmdCopyDialogClick(); })
        ->setObjectName(u"cmdCopyDialog"_s);
    cmdCopy->addSeparator();
    cmdCopy->addAction(u"Create a copy of this list with a new name..."_s, this, [this] { cmdDuplicateListClick(); })
        ->setObjectName(u"cmdDuplicateList"_s);
    connect(cmdCopy, &QMenu::aboutToShow, this, [this, copySel] { copySel->setEnabled(reader->textCursor().hasSelection()); });
    QAction* copyAction = cmdCopy->menuAction();
    copyAction->setObjectName(u"cmdCopy"_s);
    tlbxVsList->addAction(copyAction);
    if (auto* b = qobject_cast<QToolButton*>(tlbxVsList->widgetForAction(copyAction)))
        b->setPopupMode(QToolButton::InstantPopup);
    cmdVLClear = add(u"cmdVLClear"_s, u"Erase current list"_s, {}, [this] { cmdVLClearClick(); });
    auto* cols = new QMenu(u"Set columns"_s, this);
    cols->setObjectName(u"cmdVLColumns"_s);
    cols->addSection(u"Set columns"_s);
    for (int c = 1; c <= 10; ++c) {
        QAction* a = cols->addAction(QString::number(c), this, [this, c] { SetColumns(c); });
        a->setObjectName(u"cmdVLCol%1"_s.arg(c));
        m_colActions << a;
    }
    cols->menuAction()->setObjectName(u"cmdVLColumns"_s);
    tlbxVsList->addAction(cols->menuAction());
    if (auto* b = qobject_cast<QToolButton*>(tlbxVsList->widgetForAction(cols->menuAction())))
        b->setPopupMode(QToolButton::InstantPopup);
    add(u"cmdVLZoomIn"_s, u"Increase font size"_s, {}, [this] { ZoomIn(); });
    add(u"cmdVLZoomOut"_s, u"Decrease font size"_s, {}, [this] { ZoomOut(); });
    // The filter on these two buttons is what brings a right click on them to the ZoomReset branch
    // of eventFilter.
    for (const char* name : {"cmdVLZoomIn", "cmdVLZoomOut"})
        if (auto* b = tlbxVsList->widgetForAction(tlbxVsList->findChild<QAction*>(QString::fromLatin1(name))))
            b->installEventFilter(this);
    add(u"cmdPrint"_s, u"Print current list"_s, {}, [this] { cmdPrintClick(); });
    cmdGrabMode = add(u"cmdGrabMode"_s, u"Grab and drag mode"_s, {}, [this] { SetGrabMode(cmdGrabMode->isChecked()); });
    cmdGrabMode->setCheckable(true);
    // The commands have no pictures: their captions are the buttons, whole
    // and of one width, so that none is cut off and the column reads as a
    // list of commands.
    tlbxVsList->setToolButtonStyle(Qt::ToolButtonTextOnly);
    for (QAction* a : tlbxVsList->actions())
        if (auto* b = qobject_cast<QToolButton*>(tlbxVsList->widgetForAction(a)))
            b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    m_tbxPopup = new QMenu(this);
    m_tbxPopup->setObjectName(u"vlEntryMenu"_s);

    // The frame's texts follow the language: now and after every change.
    polTr = new TbsPolyglotTranslator(this);
    polTr->AfterTranslate = [this] { polTrAfterTranslate(); };
    polTr->SetManager(g_polMgr);
    polTr->Translate();
    polTrAfterTranslate();

    // The lists are borrowed, whether given or shared. When neither can be had, the frame still
    // opens with FVLs null: the combo box stays empty, entries can be collected, and SaveList
    // reports that there is no file.
    FVLs = vls;
    if (!FVLs) {
        QString error;
        FVLs = SharedVerseLists(&error);
        if (!FVLs)
            ShowMessage(Msg(u"rc_msg_vl_file_error"_s, {error}), MB_OK | MB_ICONERROR);
    }
    // The zoom is kept as pixels per inch, so a value equal to the screen's own means natural
    // size: on a 96 dpi screen, 96 is natural size and 192 is double.
    m_zoom = logicalDpiY() > 0 ? logicalDpiY() : 96;
    SetSaveEnabled(false);
    SetListCommandsEnabled(false);
    RenderEntries(false);
}

TfmVerseList::~TfmVerseList() = default;

// The frame's own settings go before the program's. The result may be null, so the callers test it
// before reading.
TMemIniFile* TfmVerseList::Ini() const { return m_ini ? m_ini : _getGlobalIni(); }

void TfmVerseList::ShowMessage(const QString& text, unsigned type) const { ShowMessageW(text, type); }
int TfmVerseList::AskMessage(const QString& text, unsigned type) const { return ShowMessageW(text, type); }

void TfmVerseList::SetIniSection(const QString& section)
{
    m_iniSection = section;
    ApplyAppearance();
}

void TfmVerseList::ApplyAppearance()
{
    const TMemIniFile* ini = Ini();
    if (!ini || m_iniSection.isEmpty())
        return;
    // The reader's colours as the Bible view's reader has them: the skin's,
    // or the view's own.
    if (ini->ReadBool(m_iniSection, u"dbv.def.color.skin"_s, false)) {
        m_backColor = g_clSknWindow;
        m_textColor = g_clSknWindowText;
    } else {
        m_backColor = TColor(ini->ReadInteger(m_iniSection, u"dbv.def.back.color"_s, int(clWindow)));
        m_textColor = TColor(ini->ReadInteger(m_iniSection, u"dbv.def.font.color"_s, int(clWindowText)));
    }
    QPalette pal = reader->palette();
    pal.setColor(QPalette::Base, ToQColor(m_backColor));
    reader->setPalette(pal);
    // The picture is applied before the toolbar's colour is chosen, because Shows() has to answer
    // for the new picture and not for the one before.
    m_background->ApplyStored(
        BackgroundImageFromStored(ini->ReadString(m_iniSection, BVKey::BackgroundImage, QString()), _runDir()),
        ini->ReadInteger(m_iniSection, BVKey::BackgroundStyle, bgNone));
    // The toolbar stands on the reader's colour, unless a picture shows
    // there or that colour is dark: then it keeps the window's.
    const bool ownColor = !m_background->Shows() && !IsDarkColor(m_backColor);
    QPalette bar = tlbxVsList->palette();
    bar.setColor(QPalette::Window, ownColor ? ToQColor(m_backColor) : palette().color(QPalette::Window));
    tlbxVsList->setPalette(bar);
    tlbxVsList->setAutoFillBackground(ownColor);
    SetGrabMode(ini->ReadBool(m_iniSection, u"dbv.vl.grab.mode"_s, false));
    reader->viewport()->update();
}

void TfmVerseList::InitializeWithVolumes(const TVolumes& vols, TVolume* defVol)
{
    m_vols = vols;
    const TMemIniFile* ini = Ini();
    // The title stored for this section wins; the default Bible's title is used when nothing is
    // stored or there is no section. Without either the title is empty and the searches below
    // decide.
    const QString title = ini && !m_iniSection.isEmpty()
                              ? ini->ReadString(m_iniSection, u"dbv.vl.last.vol"_s, defVol ? defVol->Title : QString())
                              : (defVol ? defVol->Title : QString());
    // The default Bible when the stored title is its, else the volume
    // manager's pick of the texts of that title (the whole Bible first).
    m_lastVolumeUsed = defVol && defVol->Title.compare(title, Qt::CaseInsensitive) == 0 ? defVol : nullptr;
    if (!m_lastVolumeUsed && g_volMgr)
        m_lastVolumeUsed = g_volMgr->VolumeForTitle(title);
    if (!m_lastVolumeUsed)
        for (TVolume* v : vols)
            if (v && v->Title.compare(title, Qt::CaseInsensitive) == 0)
                m_lastVolumeUsed = v;
}

void TfmVerseList::VolumesReloaded(const QHash<TVolume*, TVolume*>& reloaded)
{
    // The single bar makes both calls run. With the short-circuit form, a change in m_vols would
    // skip the second call and leave m_lastVolumeUsed pointing at the old object. The loops below
    // put the call first for the same reason.
    bool changed = TakeReloaded(m_vols, reloaded) | TakeReloaded(m_lastVolumeUsed, reloaded);
    for (TSlot& s : m_curVLVols)
        changed = TakeReloaded(s.vol, reloaded) || changed;
    // What is drawn came from the old texts; a drawing under way reads the
    // old objects: it starts again from the new ones.
    for (TDrawnEntry& d : m_drawn)
        changed = TakeReloaded(d.vol, reloaded) || changed;
    // The full redraw is needed. The pointers in m_drawn have just been exchanged for the new
    // ones, so a comparison by DrawEntries with onlyChanged would find every entry unchanged and
    // keep the old text on the page.
    if (m_render || (changed && !m_drawn.isEmpty()))
        RenderEntries(true);
}

// The reader takes the document, at the list's zoom. The editor deletes
// the document it made itself inside setDocument; ours it leaves to us: ask
// whose it is before, never after.
void TfmVerseList::ShowDocument(std::unique_ptr<TRichDoc> doc)
{
    // What was drawn goes with the old document.
    m_render.reset();
    m_drawing.reset();
    m_drawn.clear();
    m_blockEntries.clear();
    QTextDocument* old = reader->document();
    const bool ours = old && old->parent() == reader && TRichDoc::of(old);
    // The reader becomes the parent, so the document ends with it at the latest. The unique
    // pointer gives it up below, and m_doc is then a plain pointer that holds until the next call
    // of this method.
    doc->setParent(reader);
    reader->setDocument(doc.get());
    m_doc = doc.release();
    // A list of thousands of entries is laid out in slices with the event
    // loop between them, and the list it replaces is freed elsewhere:
    // either at once held the window for most of a second.
    TPacedLayout::Of(m_doc);
    if (ours)
        Disposal::DeleteElsewhere(old);
    // The zoom belongs to the frame and not to the document, so it is put on each new one;
    // ApplyZoom works on m_doc, which must be set by now.
    ApplyZoom();
}

// The buttons' hints say their captions, in the language of the moment.
void TfmVerseList::polTrAfterTranslate()
{
    for (QAction* a : tlbxVsList->actions())
        if (auto* b = qobject_cast<QToolButton*>(tlbxVsList->widgetForAction(a)))
            b->setToolTip(a->text());
}

// ---- Names and lists ----

void TfmVerseList::LoadNames()
{
    // The names are read once. While there is no lists object the flag stays false, so a later
    // call tries again; a failed read sets it, so that the message is not repeated at each
    // drawing.
    if (m_loadedLists || !FVLs)
        return;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    TTitleAndIds names;
    try {
        FVLs->PopulateVLStrings(names);
    } catch (const std::exception& e) {
        // The lists stay unknown: the reader is told once, nothing stored changes.
        QApplication::restoreOverrideCursor();
        ShowMessage(Msg(u"rc_msg_vl_file_error"_s, {QString::fromUtf8(e.what())}), MB_OK | MB_ICONERROR);
        m_loadedLists = true;
        return;
    }
    const QSignalBlocker block(cmbVL);
    for (const TTitleAndId& n : names)
        cmbVL->addItem(n.title, n.id);
    cmbVL->model()->sort(0);
    // A combo box that was empty picks a current row by itself when it is filled. Setting -1
    // restores the state in which no stored list is shown.
    cmbVL->setCurrentIndex(-1);
    m_loadedLists = true;
    QApplication::restoreOverrideCursor();
}

QStringList TfmVerseList::ListTitles() const
{
    QStringList out;
    for (int i = 0; i < cmbVL->count(); ++i)
        out << cmbVL->itemText(i);
    return out;
}

// The box is editable, so its text may be anything the user typed; it counts as a title only while
// a row is current.
QString TfmVerseList::CurrentTitle() const { return cmbVL->currentIndex() >= 0 ? cmbVL->currentText() : QString(); }

// Titles are compared without regard to case, so "Psalms" and "psalms" count as one title. Saving
// and renaming use this to refuse a title that is taken.
int TfmVerseList::IndexForTitle(const QString& title) const
{
    for (int i = 0; i < cmbVL->count(); ++i)
        if (cmbVL->itemText(i).compare(title, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// Without a current row the answer tells what fills the reader: -1 for entries not stored as a
// list, -2 for the page of contents. Both values can be given back to DisplayVerseList.
int TfmVerseList::VerseListID() const
{
    if (cmbVL->currentIndex() < 0)
        return m_emptyContentTag;
    bool ok = false;
    const int id = cmbVL->currentData().toInt(&ok);
    return ok ? id : -1;
}

void TfmVerseList::SetSaveEnabled(bool on)
{
    m_saveEnabled = on;
    cmdVLSave->setEnabled(on);
}

bool TfmVerseList::SaveEnabled() const { return m_saveEnabled; }

void TfmVerseList::SetListCommandsEnabled(bool on)
{
    cmdVLRename->setEnabled(on);
    // Erasing stays possible without a current row, as it then empties the unsaved entries.
    // Copying likewise stays possible as long as there are entries.
    cmdVLClear->setEnabled(on || cmbVL->currentIndex() < 0);
    cmdCopy->menuAction()->setEnabled(on || !m_curVLRecs.isEmpty());
}

// Splits the stored order at the bars: "A|B" makes slot 0 for A and slot 1 for B, and the volIdx
// of the entries counts these positions. A title whose Bible is not found must keep its slot, or
// the entries behind it would point at the wrong Bible.
void TfmVerseList::ReadSlots(const QString& volOrder)
{
    m_curVLVols.clear();
    if (volOrder.isEmpty())
        return;
    for (const QString& title : volOrder.split(u'|')) {
        TSlot s;
        // The stored title is kept even when another Bible stands in, so VolumeOrderString writes
        // the same title back on saving and the list recovers its Bible once that is present
        // again.
        s.title = title;
        s.vol = g_volMgr ? g_volMgr->VolumeForTitle(title) : nullptr;
        if (!s.vol)
            for (TVolume* v : m_vols)
                if (v && v->Title.compare(title, Qt::CaseInsensitive) == 0)
                    s.vol = v;
        if (!s.vol)
            s.vol = m_lastVolumeUsed;  // none: a placeholder
        m_curVLVols << s;
    }
}

QString TfmVerseList::VolumeOrderString() const { return VolumeTitles().join(u'|'); }

// Null slots are kept in the result, because the renderer is given this list together with records
// that index it by position.
TVolumes TfmVerseList::Volumes() const
{
    TVolumes out;
    for (const TSlot& s : m_curVLVols)
        out << s.vol;
    return out;
}

QStringList TfmVerseList::VolumeTitles() const
{
    QStringList out;
    for (const TSlot& s : m_curVLVols)
        out << s.title;
    return out;
}

int TfmVerseList::SlotOf(TVolume* vol)
{
    for (int i = 0; i < m_curVLVols.size(); ++i)
        if (m_curVLVols.at(i).vol == vol && vol && m_curVLVols.at(i).title.compare(vol->Title, Qt::CaseInsensitive) == 0)
            return i;
    m_curVLVols << TSlot{vol, vol ? vol->Title : QString()};
    return int(m_curVLVols.size()) - 1;
}

// Null for an entry out of range, for a volIdx without a slot and for a slot without a Bible, so
// callers make one test for the three cases.
TVolume* TfmVerseList::EntryVolume(int index) const
{
    if (index < 0 || index >= m_curVLRecs.size())
        return nullptr;
    const int v = m_curVLRecs.at(index).volIdx;
    return v >= 0 && v < m_curVLVols.size() ? m_curVLVols.at(v).vol : nullptr;
}

// Shows the stored list with this id; -1 stands for no stored list and -2 for the page of
// contents. It replaces the entries without asking about unsaved edits, so cmbVLChange and the
// contents page call CheckAndSaveVL before it.
void TfmVerseList::DisplayVerseList(int vlid)
{
    LoadNames();
    if (vlid == -1) {
        m_emptyContentTag = -1;
        const QSignalBlocker block(cmbVL);
        cmbVL->setCurrentIndex(-1);
        m_currentCmbIndex = -1;
        RenderEntries(false);
        SetListCommandsEnabled(false);
        return;
    }
    if (vlid == -2) {
        cmdVLContentsClick();
        return;
    }
    int idx = -1;
    for (int i = 0; i < cmbVL->count(); ++i)
        if (cmbVL->itemData(i).toInt() == vlid)
            idx = i;
    if (idx < 0 || !FVLs) {
        // An id no list has: a new list.
        DisplayVerseList(-1);
        return;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    try {
        int columns = 1;
        QString widths, order;
        // The list is read into locals first. When this throws, the combo box, the entries and the
        // slots still describe the list shown before.
        TVLRecs recs = FVLs->GetVerseList(vlid, columns, widths, order);
        {
            const QSignalBlocker block(cmbVL);
            cmbVL->setCurrentIndex(idx);
        }
        m_currentCmbIndex = idx;
        m_curVLRecs = recs;
        m_currentColumns = std::clamp(columns, 1, 10);
        m_currentColWidths = widths;
        // The slots have to be rebuilt before the drawing starts, since it finds the Bible of an
        // entry through them.
        ReadSlots(order);
        m_curVLIndex = 0;
        m_emptyContentTag = -1;
        RenderEntries(false);
        SetListCommandsEnabled(true);
    } catch (const std::exception& e) {
        // A list that cannot be read is not shown; the trace keeps why.
        qWarning("verse list %d: %s", vlid, e.what());
    }
    QApplication::restoreOverrideCursor();
}

// Draws the entries held in memory again; nothing is read from the file, so unsaved edits stay.
void TfmVerseList::DisplayVerseList() { RenderEntries(true); }

void TfmVerseList::RenderEntries(bool keepScroll) { DrawEntries(keepScroll, false, false); }

// Drawing. A list of thousands of entries takes a second and more to draw,
// so it is drawn a slice at a time (kDrawSliceMs) with the window's events
// between the slices, into the document shown: the entries appear from the
// top down. A change of the entries (onlyChanged) keeps what is drawn of
// the entries before the first one that differs from what was drawn (same
// place, verses and Bible) and draws from there on: adding at the end
// draws the new entries only. In two or more columns the entries share one
// table, and the whole list is drawn again. A drawing that has not ended
// gives way to the next one, which keeps what the first got to.
void TfmVerseList::DrawEntries(bool keepScroll, bool onlyChanged, bool select)
{
    LoadNames();
    const int scroll = reader->verticalScrollBar()->value();
    // This also cancels the next slice of a drawing under way: the timer compares the pointer it
    // remembers with m_render and does nothing when they differ.
    m_render.reset();
    m_drawing.reset();
    const TVolumes vols = Volumes();
    int from = 0;
    if (onlyChanged && m_doc && m_currentColumns == 1 && m_drawnColumns == 1 && !m_curVLRecs.isEmpty()) {
        // Finds the first entry that differs. Drawn A B C D and records A B X D give 2, so A and B
        // stay and the text is cut from C on. Three drawn entries and a fourth one added give 3,
        // which leaves nothing to cut, and the drawing goes on at the new entry.
        const int n = int(std::min(m_drawn.size(), m_curVLRecs.size()));
        while (from < n && m_drawn.at(from).vol == EntryVolume(from) &&
               m_drawn.at(from).rec.bcvr == m_curVLRecs.at(from).bcvr)
            ++from;
        // What was drawn of the entries from the first changed one on goes.
        if (from > 0 && from < m_drawn.size() && !CutVerseListFrom(*m_doc, from))
            from = 0;  // not where it was drawn: all again
    }
    try {
        if (from > 0) {
            // The block map is cut to the blocks left in the document, and m_drawn to the entries
            // kept. DrawSlice continues both from their sizes, so a map left too long would give
            // new text to old entries.
            m_blockEntries.resize(std::min(int(m_blockEntries.size()), m_doc->blockCount()));
            m_drawn.resize(from);
            m_render = std::make_unique<TVerseListRender>(*m_doc, m_curVLRecs, vols, m_iniSection, 1,
                                                          ShowUserFormatting, from);
        } else {
            // Drawn apart and shown once whole: a document shown while it
            // grows is laid out again and again.
            m_drawing = std::make_unique<TRichDoc>(std::make_shared<TRichStyleSheet>(*NewVerseListStyleSheet()));
            m_render = std::make_unique<TVerseListRender>(*m_drawing, m_curVLRecs, vols, m_iniSection,
                                                          m_currentColumns, ShowUserFormatting);
        }
    } catch (const std::exception& e) {
        m_render.reset();
        ShowMessage(u"Failed to display verse list: "_s + QString::fromUtf8(e.what()), MB_OK);
        return;
    }
    // -1 means that the scroll bar is left alone; any other value is put back after the slices,
    // because the document may be replaced or shortened meanwhile.
    m_drawScroll = keepScroll ? scroll : -1;
    m_selectWhenDrawn = select;
    // The first slice runs at once, so a short list is complete when this call returns and only a
    // long one goes on from the timer.
    DrawSlice();
}

// Draws for about kDrawSliceMs and comes back through a timer until the renderer is done. With
// m_drawing set, the text grows in a document not yet shown; otherwise it is added to the end of
// the one on screen.
void TfmVerseList::DrawSlice()
{
    if (!m_render || (!m_doc && !m_drawing))
        return;
    QElapsedTimer clock;
    clock.start();
    bool done = false;
    try {
        do
            done = m_render->Step(4);
        while (!done && clock.elapsed() < kDrawSliceMs);
    } catch (const std::exception& e) {
        ShowMessage(u"Failed to display verse list: "_s + QString::fromUtf8(e.what()), MB_OK);
        // A failure ends the drawing as if it were complete: what was drawn so far is shown, and
        // no further slice is asked for.
        done = true;
    }
    if (m_drawing) {
        if (!done) {
            // The remembered pointer is compared and not followed, so a renderer deleted meanwhile
            // does no harm here. As this is the timer's context object, the call is dropped when
            // the frame is destroyed first.
            QTimer::singleShot(0, this, [this, r = m_render.get()] {
                if (m_render.get() == r)
                    DrawSlice();
            });
            return;
        }
        // The whole list, shown.
        std::unique_ptr<TVerseListRender> render = std::move(m_render);
        // ShowDocument resets m_render and empties both maps. The renderer is therefore held in a
        // local across the call and put back, since Next() and Table() are still asked below.
        ShowDocument(std::move(m_drawing));
        m_render = std::move(render);
        m_drawnColumns = m_currentColumns;
        CalculateWheelStep();
        if (m_curVLRecs.isEmpty())
            m_currentCmbIndex = -1;
        m_doc->setDocumentMargin(4);
        reader->setContentsMargins(0, 0, 0, 0);
        // The combo box lies over the top of the reader, so the text starts below it: with a box
        // 24 pixels high the margin is 29. SelectVerse subtracts the same margin when it brings an
        // entry to the top.
        m_topMargin = cmbVL->sizeHint().height() + 5;
        QTextFrameFormat f = m_doc->rootFrame()->frameFormat();
        f.setTopMargin(m_topMargin);
        m_doc->rootFrame()->setFrameFormat(f);
    }
    // m_drawn holds copies of the records as they were when drawn, so DrawEntries can tell later
    // which of them have been edited.
    for (int i = int(m_drawn.size()); i < std::min(m_render->Next(), int(m_curVLRecs.size())); ++i)
        m_drawn.append(TDrawnEntry{m_curVLRecs.at(i), EntryVolume(i)});
    // Which entry every block belongs to, for hit tests and painting.
    QTextBlock b = m_doc->findBlockByNumber(int(m_blockEntries.size()));
    // Goes on from the first block not mapped yet. A block gets the entry of the first tagged run
    // in it that names one, else -1. Two entries of two paragraphs each give 0, 0, 1, 1.
    for (; b.isValid(); b = b.next()) {
        int entry = -1;
        for (auto it = b.begin(); !it.atEnd() && entry < 0; ++it)
            entry = EntryOfTag(it.fragment().charFormat().property(RichProp::Tag).toString());
        m_blockEntries << entry;
    }
    if (done) {
        // The stored widths can be applied only when the table has all its rows, and before the
        // renderer that knows about the table is dropped.
        if (m_currentColumns > 1 && !m_currentColWidths.isEmpty() && m_render->Table()) {
            const QList<TRichItem> items = m_doc->root().items();
            for (int i = 0; i < items.size(); ++i)
                if (items.at(i).table()) {
                    LoadBVTableColWidths(*m_doc, i, m_currentColWidths);
                    break;
                }
        }
        m_render.reset();
    }
    // Set after each slice, because the scroll bar limits the value to the length reached so far
    // and an early slice may stop short of the old position.
    if (m_drawScroll >= 0)
        reader->verticalScrollBar()->setValue(m_drawScroll);
    if (done) {
        m_drawScroll = -1;
        // The selection waits for the last slice, as the entry may have no place in the document
        // before. The exchange clears the request, so that it is carried out once.
        if (std::exchange(m_selectWhenDrawn, false))
            SelectVerse(m_curVLIndex, true);
    } else {
        QTimer::singleShot(0, this, [this, r = m_render.get()] {
            if (m_render.get() == r)
                DrawSlice();
        });
    }
    reader->viewport()->update();
}

bool TfmVerseList::Drawing() const { return m_render != nullptr || m_drawing != nullptr; }

void TfmVerseList::cmbVLChange()
{
    // Loading and saving may open message boxes, which run the event loop; the flag keeps a second
    // choice from starting while the first is being dealt with.
    if (m_inChange)
        return;
    const QScopedValueRollback guard(m_inChange, true);
    int chosen = cmbVL->currentIndex();
    if (chosen < 0) {
        // Typed text that matches a title, in any case of letters, counts as choosing that list;
        // other text is ignored.
        chosen = IndexForTitle(cmbVL->currentText());
        if (chosen < 0)
            return;
    }
    {
        // The box goes back to the list on screen before anything is saved, because saving takes
        // id and title from the current row. Left on the new choice, the edited entries would be
        // stored under the wrong list.
        const QSignalBlocker block(cmbVL);
        cmbVL->setCurrentIndex(m_currentCmbIndex);
    }
    const int chosenId = cmbVL->itemData(chosen).toInt();
    if (!CheckAndSaveVL())
        return;
    // The save may have added a list, which moves the others: by id.
    DisplayVerseList(chosenId);
}

// A negative vlid adds a new list under title; otherwise the list with that id is overwritten.
// False is returned only when there is no lists object.
bool TfmVerseList::SaveList(int vlid, const QString& title)
{
    if (!FVLs) {
        ShowMessage(Msg(u"rc_msg_vl_file_error"_s, {QString()}), MB_OK | MB_ICONERROR);
        return false;
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // The guard restores the cursor also when the saving throws; a forgotten override would leave
    // the wait cursor over the whole program.
    const auto restore = qScopeGuard([] { QApplication::restoreOverrideCursor(); });
    // One column has no table and so no widths. In that case an empty text is stored.
    const QString widths = m_currentColumns != 1 ? CurrentColumnWidths() : QString();
    const int id = FVLs->SaveVerseList(vlid, title, m_currentColumns, widths, VolumeOrderString(), m_curVLRecs);
    // The widths now stored are those a later change is compared with.
    m_currentColWidths = widths;
    const QSignalBlocker block(cmbVL);
    if (vlid < 0) {
        cmbVL->addItem(title, id);
        // Sorting moves the rows, so the new list is looked up by its id and not by the place
        // where it was added.
        cmbVL->model()->sort(0);
        for (int i = 0; i < cmbVL->count(); ++i)
            if (cmbVL->itemData(i).toInt() == id)
                cmbVL->setCurrentIndex(i);
    }
    m_currentCmbIndex = cmbVL->currentIndex();
    SetSaveEnabled(false);
    SetListCommandsEnabled(true);
    m_emptyContentTag = -1;
    // Told last, when row, id and save mark are settled, so a handler that asks the frame for its
    // state gets the new one.
    if (OnListChanged)
        OnListChanged(this, vlid < 0 ? vlsAdded : vlsUpdated, id, title);
    return true;
}

void TfmVerseList::cmdVLSaveClick()
{
    LoadNames();
    if (cmbVL->currentIndex() < 0) {
        const QString prefix = _rc(u"rc_vl_default_prefix"_s);
        // Suggests the lowest free number: with a prefix of "List" and both "List 1" and "List 2"
        // taken, the suggestion is "List 3"; if "List 1" is free, it is that. The loop after it
        // asks again until the title is free or the box is cancelled.
        int n = 1;
        while (IndexForTitle(prefix + u' ' + QString::number(n)) >= 0)
            ++n;
        QString title = prefix + u' ' + QString::number(n);
        if (!InputQuery(_rc(u"rc_msg_vl_save_title"_s), _rc(u"rc_msg_vl_save_body"_s), title))
            return;
        while (IndexForTitle(title) >= 0) {
            ShowMessage(Msg(u"rc_msg_vl_save_title_exists"_s, {title}), MB_OK | MB_ICONINFORMATION);
            if (!InputQuery(_rc(u"rc_msg_vl_save_title"_s), _rc(u"rc_msg_vl_save_body"_s), title))
                return;
        }
        SaveList(-1, title);
        return;
    }
    SaveList(cmbVL->currentData().toInt(), cmbVL->currentText());
}

// False means that the user cancelled, and the caller must leave the list as it is. The answer
// "no" drops the unsaved mark without storing anything, so the caller may then replace the
// entries. With nothing unsaved no question is asked.
bool TfmVerseList::CheckAndSaveVL()
{
    if (!m_saveEnabled)
        return true;
    const QString title = CurrentTitle();
    const QString text = (cmbVL->currentIndex() >= 0 ? title + u":\n"_s : QString()) +
                         Msg(u"rc_msg_vl_save_prompt_body"_s);
    const int answer = AskMessage(text, MB_YESNOCANCEL | MB_ICONERROR);
    if (answer == IDCANCEL)
        return false;
    SetSaveEnabled(false);
    if (answer == IDYES) {
        cmdVLSaveClick();
        // A title box the reader cancelled leaves the edits unsaved.
        if (cmbVL->currentIndex() < 0)
            SetSaveEnabled(true);
    }
    return true;
}

void TfmVerseList::cmdVLNewClick()
{
    if (!CheckAndSaveVL())
        return;
    m_curVLRecs.clear();
    m_curVLVols.clear();
    m_curVLIndex = 0;
    {
        const QSignalBlocker block(cmbVL);
        cmbVL->setCurrentIndex(-1);
        cmbVL->setEditText(QString());
    }
    // m_currentCmbIndex has to follow the box, since cmbVLChange puts the box back to this row
    // before it saves.
    m_currentCmbIndex = -1;
    RenderEntries(false);
    SetSaveEnabled(false);
    SetListCommandsEnabled(false);
    m_emptyContentTag = -1;
    reader->setFocus();
}

void TfmVerseList::cmdVLRenameClick()
{
    if (cmbVL->currentIndex() < 0 || !FVLs)
        return;
    const int id = cmbVL->currentData().toInt();
    QString title = cmbVL->currentText();
    if (!InputQuery(_rc(u"rc_msg_vl_rename_title"_s), _rc(u"rc_msg_vl_rename_body"_s), title))
        return;
    while (IndexForTitle(title) >= 0) {
        ShowMessage(Msg(u"rc_msg_vl_rename_exists"_s), MB_OK | MB_ICONINFORMATION);
        if (!InputQuery(_rc(u"rc_msg_vl_rename_title"_s), _rc(u"rc_msg_vl_rename_body"_s), title))
            return;
    }
    // Only id and title go to the file here. Edits of the entries stay unsaved and keep their
    // mark.
    FVLs->RenameVerseList(id, title);
    {
        const QSignalBlocker block(cmbVL);
        cmbVL->setItemText(cmbVL->currentIndex(), title);
        // The new title may sort to another place, so the row is found again by id afterwards; the
        // index from before may belong to another list by then.
        cmbVL->model()->sort(0);
        for (int i = 0; i < cmbVL->count(); ++i)
            if (cmbVL->itemData(i).toInt() == id)
                cmbVL->setCurrentIndex(i);
    }
    m_currentCmbIndex = cmbVL->currentIndex();
    RenderEntries(true);
    if (OnListChanged)
        OnListChanged(this, vlsRenamed, id, title);
}

void TfmVerseList::cmdVLClearClick()
{
    // Two different actions share this command. Without a current row it empties the entries held
    // in memory; with one it deletes the stored list from the file. In both questions "no" is the
    // default button.
    if (cmbVL->currentIndex() < 0) {
        if (AskMessage(Msg(u"rc_msg_clear_vl"_s, {QString()}), MB_YESNO | MB_ICONERROR | MB_DEFBUTTON2) == IDNO)
            return;
        m_curVLRecs.clear();
        m_curVLIndex = 0;
        SetSaveEnabled(false);
        RenderEntries(true);
        return;
    }
    // Title and id are taken before the row is removed, because the handler told at the end still
    // needs the id.
    const QString title = cmbVL->currentText();
    const int id = cmbVL->currentData().toInt();
    if (AskMessage(Msg(u"rc_msg_clear_vl"_s, {title}), MB_YESNO | MB_ICONERROR | MB_DEFBUTTON2) != IDYES || !FVLs)
        return;
    FVLs->DeleteVerseList(title);
    {
        const QSignalBlocker block(cmbVL);
        cmbVL->removeItem(cmbVL->currentIndex());
        cmbVL->setCurrentIndex(-1);
        cmbVL->setEditText(QString());
    }
    m_currentCmbIndex = -1;
    m_curVLRecs.clear();
    m_curVLVols.clear();
    m_curVLIndex = 0;
    RenderEntries(false);
    SetSaveEnabled(false);
    SetListCommandsEnabled(false);
    if (OnListChanged)
        OnListChanged(this, vlsDeleted, id, QString());
}

void TfmVerseList::cmdVLContentsClick()
{
    LoadNames();
    // From here VerseListID answers -2, until an entry list is shown, saved or started anew.
    m_emptyContentTag = -2;
    {
        const QSignalBlocker block(cmbVL);
        cmbVL->setCurrentIndex(-1);
        cmbVL->setEditText(QString());
    }
    cmdVLRename->setEnabled(false);
    cmdCopy->menuAction()->setEnabled(false);
    cmdVLClear->setEnabled(false);
    auto doc = std::make_unique<TRichDoc>(std::make_shared<TRichStyleSheet>(*NewVerseListStyleSheet()));
    QList<std::pair<QString, int>> lists;
    for (int i = 0; i < cmbVL->count(); ++i)
        lists.append({cmbVL->itemText(i), cmbVL->itemData(i).toInt()});
    // The lines of this page carry tags that begin with "vl:"; the release branch of eventFilter
    // reads the list's id from them.
    RenderVerseListContents(*doc, lists);
    QTextFrameFormat f = doc->rootFrame()->frameFormat();
    f.setTopMargin(cmbVL->sizeHint().height() + 5);
    doc->rootFrame()->setFrameFormat(f);
    // ShowDocument also ends a drawing under way and empties m_drawn. The next DrawEntries
    // therefore starts at entry 0 and replaces this page as a whole instead of adding to it.
    ShowDocument(std::move(doc));
    m_blockEntries.clear();
    reader->viewport()->update();
}

// Clearing the current row makes cmdVLSaveClick take its branch for a new list, which asks for a
// title and stores the same entries under a new id. The save mark is set first, so a cancelled
// title box leaves the entries marked as unsaved.
void TfmVerseList::cmdDuplicateListClick()
{
    if (!CheckAndSaveVL())
        return;
    {
        const QSignalBlocker block(cmbVL);
        cmbVL->setCurrentIndex(-1);
        cmbVL->setEditText(QString());
    }
    m_currentCmbIndex = -1;
    SetSaveEnabled(true);
    cmdVLSaveClick();
}

void TfmVerseList::SetColumns(int columns)
{
    // The number is held between 1 and 10. For an empty list it is just remembered and used by the
    // next drawing, without marking anything as unsaved.
    m_currentColumns = std::clamp(columns, 1, 10);
    if (!m_curVLRecs.isEmpty()) {
        RenderEntries(true);
        SetSaveEnabled(true);
    }
}

// Reads the widths from the first table of the document. Empty when there is no document or no
// table, as in one column.
QString TfmVerseList::CurrentColumnWidths() const
{
    if (!m_doc)
        return {};
    const TRichPart root = m_doc->root();
    const QList<TRichItem> items = root.items();
    for (int i = 0; i < items.size(); ++i)
        if (items.at(i).table())
            return SaveBVTableColWidths(*m_doc, i);
    return {};
}

// Runs when a mouse button is released over the reader. A column border dragged by the user shows
// up as a difference from the widths last loaded or saved, and the list then counts as edited.
void TfmVerseList::ReadColumnWidths()
{
    if (m_currentColumns > 1 && CurrentColumnWidths() != m_currentColWidths)
        SetSaveEnabled(true);
}

// ---- Zoom ----

void TfmVerseList::ApplyZoom()
{
    if (!m_doc)
        return;
    ApplyDocumentZoom(m_doc, m_zoom, logicalDpiY(), m_zoomDevice);
}

// The zoom chosen by the user in this frame: OnFontChange tells the owner about it. Painting is
// off while the document takes the new size, so that no half-changed state is drawn.
void TfmVerseList::ZoomTo(int ppi)
{
    reader->setUpdatesEnabled(false);
    m_zoom = ppi;
    ApplyZoom();
    reader->setUpdatesEnabled(true);
    CalculateWheelStep();
    if (OnFontChange)
        OnFontChange(this, m_zoom);
}

// The zoom given from outside. Unlike ZoomTo it does not call OnFontChange, so a value passed on
// by the owner is not sent back to it. Zero, negative and unchanged values are ignored.
void TfmVerseList::SetZoom(int ppi)
{
    if (ppi <= 0 || ppi == m_zoom)
        return;
    reader->setUpdatesEnabled(false);
    m_zoom = ppi;
    ApplyZoom();
    reader->setUpdatesEnabled(true);
    CalculateWheelStep();
}

void TfmVerseList::ZoomIn()
{
    if (m_zoom <= 0)
        m_zoom = Utils::GetDPIForHandle(this);
    // A step is 6, so 96 becomes 102. The test comes before the step, which lets the last one end
    // slightly above 1000: 999 becomes 1005.
    if (m_zoom < 1000)
        ZoomTo(m_zoom + 6);
}

void TfmVerseList::ZoomOut()
{
    if (m_zoom <= 0)
        m_zoom = Utils::GetDPIForHandle(this);
    // From 12 the last step leads to 6, where the test fails and the size stays, so the zoom
    // cannot reach zero or below.
    if (m_zoom > 10)
        ZoomTo(m_zoom - 6);
}

void TfmVerseList::ZoomReset()
{
    const int dpi = Utils::GetDPIForHandle(this);
    if (m_zoom != dpi)
        ZoomTo(dpi);
}

void TfmVerseList::CalculateWheelStep()
{
    // At zoom 96 this is 10 / 3, rounded to 3 points, and the step becomes one and a half line
    // heights of that font. At very small zooms the rounding gives 0, which the lower limit of 1
    // point below catches.
    const double size = std::nearbyint(m_zoom * 10.0 / 96.0 / 3.0);
    QFont font = reader->font();
    font.setPointSizeF(std::max(1.0, size));
    const QFontMetricsF fm(font, reader);
    m_wheelStep = int(std::nearbyint(1.5 * fm.height()));
}

// ---- Copy and print ----

void TfmVerseList::cmdCopySelectionClick()
{
    // The program's own copy: the clipboard monitor is paused around it.
    const TClipboardMonitorPause paused;
    reader->copy();
}

void TfmVerseList::cmdCopyContentClick()
{
    if (!m_doc)
        return;
    // The whole document in one go, unseen by the clipboard monitor.
    const TClipboardMonitorPause paused;
    auto* data = new QMimeData;
    const QByteArray rtf = TRtfWriter::write(*m_doc);
    data->setData(u"text/rtf"_s, rtf);
    data->setData(u"application/rtf"_s, rtf);
    data->setText(m_doc->toPlainText());
    // The clipboard takes over the data object, so it is not deleted here. The pause above is
    // still in force, as it lasts to the end of the method.
    QGuiApplication::clipboard()->setMimeData(data);
}

void TfmVerseList::cmdCopyRefsClick()
{
    if (m_curVLRecs.isEmpty())
        return;
    QStringList refs;
    for (const TVLRec& r : m_curVLRecs)
        refs << GlobalUtils::VerseTextRefFromBCV(r.bcvr, 3);
    Utils2::CopyToClipboardHTML(refs.join(u"<br>"_s), 0, true);
}

void TfmVerseList::cmdCopyDialogClick()
{
    if (m_curVLRecs.isEmpty())
        return;
    TVolumes vols;
    TBCVRs ranges;
    // The two lists run in parallel: position i in both belongs to entry i. An entry without a
    // Bible adds a null to keep them in step.
    for (int i = 0; i < m_curVLRecs.size(); ++i) {
        vols << EntryVolume(i);
        ranges << m_curVLRecs.at(i).bcvr;
    }
    const Qt::KeyboardModifiers mods = KeyState();
    if (g_copyService) {
        // The last argument is true for Ctrl without Shift, which asks for the copy window instead
        // of a copy at once.
        g_copyService->CopyVersesToClipboardDefaults(vols, ranges, (mods & Qt::ControlModifier) && !(mods & Qt::ShiftModifier));
        return;
    }
    // No copy service: each entry's reference and its verses as plain text.
    QStringList lines;
    for (int i = 0; i < ranges.size(); ++i) {
        TVolume* vol = vols.at(i);
        QStringList verses;
        const TVLRec& rec = m_curVLRecs.at(i);
        // Both are verse indexes, with b equal to a for a single verse. An entry without an index
        // or without a Bible contributes its reference and an empty line of text.
        const int a = VerseListOps::FirstVerse(rec), b = VerseListOps::LastVerse(rec);
        if (vol && a > 0)
            for (int vi = a; vi <= b; ++vi) {
                QString t = vol->verseTextFromIndex_UTF8(vi);
                Filters::stripAllTags5W(t);
                verses << t.trimmed();
            }
        lines << GlobalUtils::VerseTextRefFromBCV(rec.bcvr, 3) + (vol ? u" ("_s + vol->Description + u')' : QString()) +
                     u'\n' + verses.join(u' ');
    }
    const TClipboardMonitorPause paused;
    QGuiApplication::clipboard()->setText(lines.join(u"\n\n"_s));
}

void TfmVerseList::cmdPrintClick()
{
    if (!m_doc)
        return;
    // A bound print service replaces the preview altogether: it is given the document and nothing
    // else happens here.
    if (g_printService) {
        g_printService(*m_doc);
        return;
    }
    TPrintPreview* preview = frmPrintPreview();
    if (!preview)
        return;
    preview->SetShowHeaderFooter(false);
    // The header and footer lines in the list's text style 3.
    QFont font = reader->font();
    // Index 3 needs at least four text styles, hence the test. What that style leaves open is
    // filled in from the reader's font by resolve.
    if (m_doc->styles().textStyleCount() > 3)
        font = m_doc->styles().textStyle(3).look.font().resolve(font);
    preview->SetHeaderFooterFont(font);
    if (preview->DoPrintPreview(reader, false, true))
        preview->ShowModal(this);
}

// ---- Grab mode ----

void TfmVerseList::SetGrabMode(bool on)
{
    cmdGrabMode->setChecked(on);
    // In grab mode the text cannot be selected, so that dragging with the left button is free to
    // scroll the list.
    reader->setTextInteractionFlags(on ? Qt::LinksAccessibleByMouse
                                       : Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                                             Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    if (on) {
        QTextCursor c = reader->textCursor();
        // An existing selection is reduced to its start, since the user could no longer change it
        // in this mode.
        c.setPosition(c.selectionStart());
        reader->setTextCursor(c);
    }
    reader->viewport()->setCursor(on ? Qt::OpenHandCursor : Qt::IBeamCursor);
}

bool TfmVerseList::GrabMode() const { return cmdGrabMode->isChecked(); }

// ---- Other frames ----

void TfmVerseList::Update(TVerseListAction action, int vlid, const QString& title)
{
    const auto indexOfId = [this](int id) {
        for (int i = 0; i < cmbVL->count(); ++i)
            if (cmbVL->itemData(i).toInt() == id)
                return i;
        return -1;
    };
    // Worked out before the cases touch the combo box, because they still need to know afterwards
    // whether the list concerned was the one on screen.
    const bool shown = cmbVL->currentIndex() >= 0 && cmbVL->currentData().toInt() == vlid;
    switch (action) {
    case vlsAdded: {
        // An id already in the box is ignored, so a frame that is told about its own new list does
        // not show it twice.
        if (!m_loadedLists || indexOfId(vlid) >= 0)
            return;  // names not loaded yet: they come with the first load
        const QSignalBlocker block(cmbVL);
        // The id is remembered and not the row, as sorting moves the rows. INT_MIN stands for no
        // current row; ids such as -1 or 0 are not needed as a mark this way.
        const int cur = cmbVL->currentIndex() >= 0 ? cmbVL->currentData().toInt() : INT_MIN;
        cmbVL->addItem(title, vlid);
        cmbVL->model()->sort(0);
        cmbVL->setCurrentIndex(cur == INT_MIN ? -1 : indexOfId(cur));
        if (cur == INT_MIN)
            cmbVL->setEditText(QString());
        m_currentCmbIndex = cmbVL->currentIndex();
        break;
    }
    case vlsDeleted: {
        // When the list on screen is deleted elsewhere, its entries go too, along with unsaved
        // edits. The redraw comes after the row has been removed, since the state of the commands
        // depends on the current row.
        if (shown) {
            m_curVLRecs.clear();
            m_curVLVols.clear();
            m_curVLIndex = 0;
            SetSaveEnabled(false);
        }
        const int i = indexOfId(vlid);
        if (i >= 0) {
            const QSignalBlocker block(cmbVL);
            cmbVL->removeItem(i);
            if (shown) {
                cmbVL->setCurrentIndex(-1);
                cmbVL->setEditText(QString());
            }
        }
        if (shown) {
            RenderEntries(false);
            SetListCommandsEnabled(false);
        }
        m_currentCmbIndex = cmbVL->currentIndex();
        break;
    }
    case vlsUpdated:
        // Edits of our own are kept: the reader saves or drops them.
        if (shown && !m_saveEnabled)
            DisplayVerseList(vlid);
        break;
    case vlsRenamed: {
        if (cmbVL->count() == 0)
            return;
        const int i = indexOfId(vlid);
        if (i < 0)
            return;
        const QSignalBlocker block(cmbVL);
        const int cur = cmbVL->currentIndex() >= 0 ? cmbVL->currentData().toInt() : INT_MIN;
        cmbVL->setItemText(i, title);
        cmbVL->model()->sort(0);
        if (cur != INT_MIN)
            cmbVL->setCurrentIndex(indexOfId(cur));
        m_currentCmbIndex = cmbVL->currentIndex();
        break;
    }
    case vlsAddedMany: {
        const int cur = cmbVL->currentIndex() >= 0 ? cmbVL->currentData().toInt() : INT_MIN;
        try {
            const QSignalBlocker block(cmbVL);
            cmbVL->clear();
            // LoadNames returns at once while this flag is set, so it is cleared to have the
            // titles read from the file again. The list on screen is then found by its id.
            m_loadedLists = false;
            LoadNames();
            if (cur != INT_MIN)
                cmbVL->setCurrentIndex(indexOfId(cur));
            m_currentCmbIndex = cmbVL->currentIndex();
        } catch (const std::exception& e) {
            // The names stay as they were read; the trace keeps why.
            qWarning("verse lists: %s", e.what());
        }
        break;
    }
    }
}

// ---- Entries ----

void TfmVerseList::AfterEntryChange(bool keepScroll, bool select)
{
    // The common end of an edit: mark, redraw from the first changed entry, renew the commands.
    // Methods that change m_curVLRecs call it afterwards, when records and slots agree again,
    // because the drawing reads both.
    SetSaveEnabled(true);
    DrawEntries(keepScroll, true, select);
    SetListCommandsEnabled(cmbVL->currentIndex() >= 0);
}

void TfmVerseList::AddVerse(const TBCVR& bcvr, TVolume* vol, bool Refresh)
{
    TBCV start = bcvr.fBCV, end = bcvr.tBCV;
    start.setSpan(0);
    end.setSpan(0);
    // With Alt held, a passage is split into one entry for each verse. The verses are added with a
    // zero end, so the nested calls fail this test and go straight to the part that appends.
    if ((KeyState() & Qt::AltModifier) && !end.isZero() && end != start) {
        TBCVs verses;
        try {
            verses = _BCVR2BCVs(bcvr);
        } catch (const ERangeError&) {
            // A range without verse indexes is kept as it came.
            verses.clear();
        }
        if (!verses.isEmpty()) {
            for (TBCV v : verses)
                AddVerse(_BCVR(v, BCV0), vol, Refresh);
            return;
        }
    }
    TVLRec rec;
    rec.bcvr = bcvr;
    // The slot is looked up when the entry is added, so the record refers to the Bible by a
    // position and VolumeOrderString can store it by title.
    rec.volIdx = SlotOf(vol);
    m_curVLRecs << rec;
    // The new entry becomes the current one. With Refresh false nothing is drawn, and the caller
    // has to redraw after its last addition.
    m_curVLIndex = int(m_curVLRecs.size()) - 1;
    SetSaveEnabled(true);
    if (Refresh) {
        DrawEntries(true, true, false);
        SetListCommandsEnabled(cmbVL->currentIndex() >= 0);
    }
}

void TfmVerseList::AddVerse(const QList<quint32>& vindexes, const TVolumes& vols)
{
    // Shift turns packed passages into single verses before they are dropped; otherwise an item
    // with a count stays one entry.
    const QList<quint32> items = (KeyState() & Qt::ShiftModifier) ? VerseListOps::ExpandPacked(vindexes) : vindexes;
    TDraggedVerses drop;
    for (int i = 0; i < items.size(); ++i) {
        TDraggedVerse v;
        v.vindex = int(items.at(i) & 0xFFFF);
        v.count = int(items.at(i) >> 16);
        // Items beyond the end of vols take its first Bible, so one Bible is enough for a longer
        // list; with vols empty the entry has none.
        v.vol = i < vols.size() ? vols.at(i) : (vols.isEmpty() ? nullptr : vols.first());
        drop.items << v;
    }
    DropVerses(drop);
}

void TfmVerseList::AddVerse(int vindex, TVolume* vol) { AddVerse(QList<quint32>{quint32(vindex)}, TVolumes{vol}); }

bool TfmVerseList::AcceptsDrag(const QMimeData* data) { return HasDraggedVerses(data); }

// False means that the data holds no verses that can be read. The drop event is then ignored and
// the list stays as it is.
bool TfmVerseList::DropMimeData(const QMimeData* data)
{
    TDraggedVerses verses;
    if (!DraggedVersesFromMimeData(data, verses))
        return false;
    DropVerses(verses);
    return true;
}

void TfmVerseList::DropVerses(const TDraggedVerses& verses)
{
    LoadNames();
    QList<TDraggedVerse> items = verses.items;
    const int held = int(m_curVLRecs.size());
    if (held + items.size() > MAX_VERSE_LIST_ENTRIES) {
        if (held >= MAX_VERSE_LIST_ENTRIES) {
            ShowMessage(Msg(u"rc_msg_too_many_verses_body"_s, {QString::number(MAX_VERSE_LIST_ENTRIES)}),
                        MB_OK | MB_ICONERROR);
            return;
        }
        // The limit counts entries, not verses. Were it 1000, with 990 held and 25 dropped, the
        // question would offer the first 10, and the rest would be left out on "yes". A full list
        // is refused before this point.
        const int room = MAX_VERSE_LIST_ENTRIES - held;
        if (AskMessage(Msg(u"rc_msg_add_first_verses"_s,
                           {QString::number(held), QString::number(items.size()), QString::number(room)}),
                       MB_YESNO | MB_ICONINFORMATION) != IDYES)
            return;
        items = items.mid(0, room);
    }
    if (items.isEmpty())
        return;
    for (int i = 0; i < items.size(); ++i) {
        const TDraggedVerse& v = items.at(i);
        // Items with an index outside the Bible are passed over, and the others are still added.
        if (v.vindex < 1 || v.vindex > VERSE_COUNT)
            continue;
        const TBCV start = _BCV(v.vindex);
        // Index 100 with a count of 2 gives 102 as the end, and a count below 1 gives the start
        // itself, stored as a zero end. An end past the last verse is held at VERSE_COUNT.
        const TBCV end = v.count < 1 ? start : _BCV(std::min(VERSE_COUNT, v.vindex + v.count));
        // One render for the whole drop, below.
        const QScopedValueRollback noAlt(KeyState, std::function<Qt::KeyboardModifiers()>(
                                                       [k = KeyState() & ~Qt::AltModifier] { return k; }));
        // KeyState answers without Alt during this call, so AddVerse keeps the passage as one
        // entry. The rollback puts the real function back at the end of each round, also when
        // something throws.
        AddVerse(_BCVR(start, end == start ? BCV0 : end), v.vol, false);
    }
    AfterEntryChange(true, false);
}

// Makes an entry current and, if asked, scrolls to it as the section's setting says: 0 leaves the
// view, 1 centres the entry, 2 puts it at the top, and other positive values scroll no further
// than needed. The default is 1.
void TfmVerseList::SelectVerse(int index, bool scrollAlso)
{
    if (index < 0)
        return;
    const TMemIniFile* ini = Ini();
    const int mode = ini && !m_iniSection.isEmpty() ? ini->ReadInteger(m_iniSection, u"dbv.verse.in.view"_s, 1) : 1;
    if (scrollAlso && mode > 0 && m_doc) {
        // Where the entry's checkpoint stands. In one column it opens the
        // entry's first paragraph, which the block map finds at once; a
        // search of the checkpoints takes the whole list apart, twice.
        const auto entryY = [this](int entry, bool* found) -> std::optional<qreal> {
            if (m_drawnColumns == 1 && !m_drawing) {
                // The first block mapped to the entry is where it begins. A paragraph that has no
                // lines yet has no position; the lookup then counts as found but without a height.
                const int k = int(m_blockEntries.indexOf(entry));
                *found = k >= 0;
                if (k < 0)
                    return std::nullopt;
                const QTextBlock b = m_doc->findBlockByNumber(k);
                const QRectF r = m_doc->documentLayout()->blockBoundingRect(b);
                const QTextLayout* tl = b.layout();
                if (!r.isValid() || !tl || tl->lineCount() == 0)
                    return std::nullopt;
                return r.top() + tl->lineAt(0).y();
            }
            const auto cp = RvBibleUtil::RvFindCheckPointByTagEx(DocVocab::VerseCheckpointTag(entry), m_doc->root());
            *found = cp.has_value();
            return cp ? RvBibleUtil::CheckpointY(*cp) : std::nullopt;
        };
        bool found = false;
        std::optional<qreal> y = entryY(index, &found);
        // The entry is drawn but not laid out, so there is nowhere to scroll to. The call ends
        // here, and the current entry stays what it was.
        if (found && !y)
            return;
        if (y) {
            bool nextFound = false;
            // The top of the next entry serves as the bottom of this one. The value 0 means that
            // there is none or that its place is not known, and the cases below test for that.
            const qreal y1 = entryY(index + 1, &nextFound).value_or(0);
            QScrollBar* sb = reader->verticalScrollBar();
            const int h = reader->viewport()->height();
            const int top = m_topMargin;
            const int visibleTop = sb->value();
            switch (mode) {
            case 1:
                // An entry from 1000 to 1200 in a view 600 high gives 1000 + 100 - 300 = 800, with
                // equal space above and below. An entry taller than the view, or one without a
                // known end, goes to the top instead.
                if (y1 > *y && y1 - *y < h)
                    sb->setValue(int(*y + (y1 - *y) / 2 - h / 2));
                else
                    sb->setValue(int(*y));
                break;
            case 2: sb->setValue(int(*y) - top); break;
            default:
                // Scrolls up when the entry begins above the visible part, and down when it ends
                // below. At scroll 500 with a view of 600, an entry that ends at 1200 moves the
                // bar to 600. Without a next entry the view goes to the end.
                if (visibleTop > *y - top)
                    sb->setValue(int(*y) - top);
                if (y1 <= 0)
                    sb->setValue(sb->maximum());
                else if (sb->value() + h < y1)
                    sb->setValue(int(y1) - h);
                break;
            }
            // For the first entry the view goes to the very top, so that the margin under the
            // combo box shows as well.
            if (index == 0)
                sb->setValue(0);
        }
    }
    m_curVLIndex = index;
    reader->viewport()->update();
    // The index is stored even when no entry has it, for instance 0 in an empty list, so the event
    // is sent only after a range test.
    if (OnVLChangeEvent && !m_curVLRecs.isEmpty() && index < m_curVLRecs.size())
        OnVLChangeEvent(this, m_curVLRecs.at(index).bcvr.fBCV);
}

TBCVR TfmVerseList::CurBCVR() const
{
    if (!m_curVLRecs.isEmpty() && m_curVLIndex >= 0 && m_curVLIndex < m_curVLRecs.size())
        return m_curVLRecs.at(m_curVLIndex).bcvr;
    return BCVR0;
}

// Exchanges the two records and lets the current index follow the one that was moved. It does not
// check the positions; ExecuteCommand does so before calling.
void TfmVerseList::MoveEntry(int from, int to)
{
    m_curVLRecs.swapItemsAt(from, to);
    m_curVLIndex = to;
}

void TfmVerseList::ExecuteCommand(int cmd)
{
    const int n = int(m_curVLRecs.size());
    const int i = m_curVLIndex;
    // Closing works on the view and not on an entry, so it comes before the range test and is
    // available for an empty list too.
    if (cmd == 29) {
        if (OnCloseView)
            OnCloseView(this);
        return;
    }
    if (i < 0 || i >= n)
        return;
    switch (cmd) {
    case 1:
        // A move that is not possible returns before AfterEntryChange, so the list is not marked
        // as edited for nothing.
        if (i < 1)
            return;
        MoveEntry(i, i - 1);
        break;
    case 2:
        if (i >= n - 1)
            return;
        MoveEntry(i, i + 1);
        break;
    case 3: MoveEntry(i, 0); break;
    case 4: MoveEntry(i, n - 1); break;
    case 10:
        m_curVLRecs.removeAt(i);
        // The entry that follows takes the place of the deleted one. Deleting the last of three
        // moves the index from 2 to 1, and deleting the only one leaves 0, not -1.
        m_curVLIndex = std::min(i, int(m_curVLRecs.size()) - 1);
        if (m_curVLIndex < 0)
            m_curVLIndex = 0;
        break;
    case 21:
    // The current index keeps its place and not its record, so after sorting another entry may be
    // the current one.
    case 22: VerseListOps::Sort(m_curVLRecs, cmd == 21); break;
    case 30:
    // Shifts the passage by one verse, 30 forwards and 31 backwards; the Bible of the entry is not
    // touched.
    case 31: m_curVLRecs[i].bcvr = _BCVROffset(m_curVLRecs.at(i).bcvr, cmd == 30 ? 1 : -1); break;
    default: return;
    }
    AfterEntryChange(true, !m_curVLRecs.isEmpty());
}

void TfmVerseList::ViewEntryIn(TVolume* vol)
{
    if (m_curVLIndex < 0 || m_curVLIndex >= m_curVLRecs.size())
        return;
    if (OnShowVerse)
        OnShowVerse(this, VerseListOps::FirstVerse(m_curVLRecs.at(m_curVLIndex)), vol);
}

void TfmVerseList::PassageUntil(QPoint globalPos)
{
    if (m_curVLIndex < 0 || m_curVLIndex >= m_curVLRecs.size())
        return;
    if (!m_bibleMenu) {
        m_bibleMenu = new TBibleMenu(this);
        m_bibleMenu->OnVerseClick = [this](TBibleMenu*, int b, int c, int v) { PassageEndPicked(b, c, v); };
    }
    // The menu is made once and used again, so a range begun in it earlier is dropped before the
    // new limits are set.
    m_bibleMenu->CancelRange();
    const int vi = VerseListOps::FirstVerse(m_curVLRecs.at(m_curVLIndex));
    m_bibleMenu->m_fromVi = vi;
    m_bibleMenu->m_toVi = VerseListOps::PassageMenuEnd(vi);
    m_bibleMenu->popup(globalPos);
}

void TfmVerseList::PassageEndPicked(int book, int chapter, int verse)
{
    // Checked again although PassageUntil did so, because the list may have changed while the menu
    // was open. The pick applies to the entry that is current now.
    if (m_curVLIndex < 0 || m_curVLIndex >= m_curVLRecs.size())
        return;
    VerseListOps::SetPassageEnd(m_curVLRecs[m_curVLIndex], _BCV(uint8_t(book), uint8_t(chapter), uint8_t(verse)));
    AfterEntryChange(true, false);
}

void TfmVerseList::ChangeVolume(TVolume* vol)
{
    if (m_curVLIndex < 0 || m_curVLIndex >= m_curVLRecs.size() || !vol)
        return;
    // A Bible that already has a slot needs just a new index. The rebuilding below is for a Bible
    // that the list does not hold yet.
    for (int s = 0; s < m_curVLVols.size(); ++s)
        if (m_curVLVols.at(s).vol == vol && m_curVLVols.at(s).title.compare(vol->Title, Qt::CaseInsensitive) == 0) {
            m_curVLRecs[m_curVLIndex].volIdx = s;
            AfterEntryChange(true, false);
            return;
        }
    // The Bibles the other entries use, in the order of first use, then the
    // new one; Bibles no longer used drop out.
    QList<TSlot> slots;
    // Maps old slots to new ones, -1 while not taken over. With slots A, B, C and entries using A,
    // B, A, giving the second entry the new Bible D leaves the slots A, D and the indexes 0, 1, 0;
    // B and C are gone.
    QList<int> map(m_curVLVols.size(), -1);
    for (int e = 0; e < m_curVLRecs.size(); ++e) {
        if (e == m_curVLIndex)
            continue;
        const int old = m_curVLRecs.at(e).volIdx;
        if (old < 0 || old >= map.size())
            continue;
        if (map[old] < 0) {
            map[old] = int(slots.size());
            slots << m_curVLVols.at(old);
        }
        m_curVLRecs[e].volIdx = map[old];
    }
    slots << TSlot{vol, vol->Title};
    m_curVLRecs[m_curVLIndex].volIdx = int(slots.size()) - 1;
    m_curVLVols = slots;
    AfterEntryChange(true, false);
}

void TfmVerseList::ChangeVolumeAll(TVolume* vol)
{
    if (!vol || AskMessage(Msg(u"rc_msg_change_bible_all_confirm"_s, {vol->Description}),
                           MB_YESNO | MB_ICONQUESTION | MB_DEFBUTTON2) != IDYES)
        return;
    for (TVLRec& r : m_curVLRecs)
        r.volIdx = 0;
    // One slot is enough now, and the entries were all set to index 0 just before; the two changes
    // must go together, or the indexes would point at nothing.
    m_curVLVols = {TSlot{vol, vol->Title}};
    AfterEntryChange(true, false);
}

// True means that the event has been used up; false lets the reader scroll as usual. Without a
// current entry nothing is handled here, not even the zoom. readerKeyDown calls this too, with a
// delta of 1 or -1 for the arrow keys.
bool TfmVerseList::readerMouseWheel(Qt::KeyboardModifiers mods, int delta)
{
    const int n = int(m_curVLRecs.size());
    const int i = m_curVLIndex;
    if (i < 0 || i >= n)
        return false;
    const int sign = delta > 0 ? 1 : -1;
    const bool ctrl = mods & Qt::ControlModifier, shift = mods & Qt::ShiftModifier, alt = mods & Qt::AltModifier;
    // The tests look just at the modifiers they need, so the pairs have to come before the single
    // ones: Ctrl+Shift would otherwise zoom, and Shift+Alt would move the entry. Turning the wheel
    // up shortens the passage here.
    if (ctrl && shift) {
        if (VerseListOps::StepPassageEnd(m_curVLRecs[i], sign))
            AfterEntryChange(true, true);
        return true;
    }
    if (ctrl) {
        delta > 0 ? ZoomIn() : ZoomOut();
        // The zoom changes the height of the text above, so the current entry is brought back into
        // view.
        SelectVerse(i, true);
        return true;
    }
    if (shift && alt) {
        // Turning the wheel up passes -1, which shifts the passage one verse back, as command 31
        // does.
        m_curVLRecs[i].bcvr = _BCVROffset(m_curVLRecs.at(i).bcvr, -sign);
        AfterEntryChange(true, true);
        return true;
    }
    if (shift) {
        if (delta < 1 && i < n - 1)
            ExecuteCommand(2);
        else if (delta > 0 && i > 0)
            ExecuteCommand(1);
        // Also true at either end of the list, so that the reader does not start to scroll when
        // the entry can move no further.
        return true;
    }
    const TMemIniFile* ini = Ini();
    if (ini && !m_iniSection.isEmpty() && ini->ReadBool(m_iniSection, u"dbv.mwheel.moves.verse"_s, false)) {
        if (delta < 0 && i < n - 1)
            SelectVerse(i + 1, true);
        else if (delta > 0 && i > 0)
            SelectVerse(i - 1, true);
        return true;
    }
    return false;
}

bool TfmVerseList::readerKeyDown(int key, Qt::KeyboardModifiers mods)
{
    // Keys of the number pad carry this extra modifier; with it left in, the exact comparisons
    // below would fail for them.
    mods &= ~Qt::KeypadModifier;
    const int n = int(m_curVLRecs.size());
    const int i = m_curVLIndex;
    const bool has = n > 0 && i >= 0 && i < n;
    if (key == Qt::Key_Menu && has) {
        DisplayContextMenu(i, reader->viewport()->mapToGlobal(QPoint(10, 10)));
        return true;
    }
    if (mods == Qt::ControlModifier) {
        switch (key) {
        case Qt::Key_W: cmdVLContentsClick(); return true;
        case Qt::Key_A: reader->selectAll(); return true;
        case Qt::Key_S: cmdVLSaveClick(); return true;
        case Qt::Key_P: cmdPrintClick(); return true;
        case Qt::Key_Plus:
        case Qt::Key_Equal: ZoomIn(); return true;
        case Qt::Key_Minus: ZoomOut(); return true;
        default: break;
        }
    }
    // The page step depends on the number of columns. Page Up and Page Down add it to the current
    // index and hold the result inside the list.
    const int step = VerseListOps::PageStep(m_currentColumns);
    switch (key) {
    case Qt::Key_Home:
        if (n > 0)
            SelectVerse(0, true);
        return true;
    case Qt::Key_End:
        if (n > 0)
            SelectVerse(n - 1, true);
        return true;
    case Qt::Key_PageUp:
        if (n > 0)
            SelectVerse(std::max(0, i - step), true);
        return true;
    case Qt::Key_PageDown:
        if (n > 0)
            SelectVerse(std::min(n - 1, i + step), true);
        return true;
    default: break;
    }
    if (key == Qt::Key_Delete && mods == Qt::ShiftModifier) {
        if (has)
            ExecuteCommand(10);
        return true;
    }
    if (key == Qt::Key_Up || key == Qt::Key_Down) {
        // The arrows with these modifiers act as one notch of the wheel, so both ways share one
        // set of rules: Shift moves the entry, Ctrl+Shift changes the passage end, Shift+Alt
        // shifts the passage.
        const int delta = key == Qt::Key_Up ? 1 : -1;
        if (mods == Qt::ShiftModifier || mods == (Qt::ControlModifier | Qt::ShiftModifier) ||
            mods == (Qt::ShiftModifier | Qt::AltModifier))
            return readerMouseWheel(mods, delta), true;
    }
    if (mods == Qt::NoModifier) {
        if ((key == Qt::Key_Right || key == Qt::Key_Down) && i + 1 < n) {
            SelectVerse(i + 1, true);
            return true;
        }
        if ((key == Qt::Key_Left || key == Qt::Key_Up) && i > 0 && n > 0) {
            SelectVerse(i - 1, true);
            return true;
        }
        // At the ends of the list the plain arrows are still used up, or the reader would move its
        // own text cursor or scroll.
        if (key == Qt::Key_Right || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Up)
            return true;
    }
    return false;
}

// Adds the scroll position to get from the viewport to the document. The fuzzy hit takes the
// nearest text, so a point beside a line still counts as the entry there. Returns -1 where the
// text belongs to no entry.
int TfmVerseList::EntryAt(QPoint viewportPos) const
{
    if (!m_doc)
        return -1;
    const QPointF docPos(viewportPos.x() + reader->horizontalScrollBar()->value(),
                         viewportPos.y() + reader->verticalScrollBar()->value());
    const int pos = m_doc->documentLayout()->hitTest(docPos, Qt::FuzzyHit);
    if (pos < 0)
        return -1;
    return EntryOfTag(TagAt(m_doc, pos));
}

// Joins the rectangles of the entry's blocks, in viewport coordinates. It is empty when no block
// belongs to the entry, which the context-menu branch takes as out of sight.
QRect TfmVerseList::EntryRect(int index) const
{
    QRectF r;
    if (!m_doc || index < 0)
        return {};
    const QPointF offset(-reader->horizontalScrollBar()->value(), -reader->verticalScrollBar()->value());
    int k = 0;
    for (QTextBlock b = m_doc->begin(); b.isValid() && k < m_blockEntries.size(); b = b.next(), ++k)
        if (m_blockEntries.at(k) == index)
            r |= m_doc->documentLayout()->blockBoundingRect(b).translated(offset);
    return r.toAlignedRect();
}

// Fills the one menu of the frame anew and returns it; with show false it is not opened. An index
// outside the list leaves just the command that closes the view.
QMenu* TfmVerseList::DisplayContextMenu(int index, QPoint globalPos, bool show)
{
    m_tbxPopup->clear();
    const auto label = [this](const QString& text) {
        QAction* a = m_tbxPopup->addSection(text);
        a->setEnabled(false);
    };
    if (index >= 0 && index < m_curVLRecs.size()) {
        // The commands of the menu work on the current entry, so the one it was opened for has to
        // become current before any of them is chosen.
        m_curVLIndex = index;
        const TVLRec rec = m_curVLRecs.at(index);
        const int vi = VerseListOps::FirstVerse(rec);
        // A copy is sorted, so that m_vols keeps its order. Below, a Bible is offered for viewing
        // or exchange only if it has the entry's first verse.
        TVolumes offered = m_vols;
        TVolumeManager::SortVolumes(offered);
        TVolume* own = EntryVolume(index);
        label(GlobalUtils::VerseTextRefFromBCV(rec.bcvr, 1) + u' ' + _rc(u"rc_vl_shift_click"_s));
        QMenu* view = m_tbxPopup->addMenu(_rc(u"rc_vl_mnu_view"_s));
        for (TVolume* v : offered)
            if (v && v->isVerseValid(vi))
                view->addAction(v->Description, this, [this, v] { ViewEntryIn(v); });
        QMenu* move = m_tbxPopup->addMenu(_rc(u"rc_vl_mnu_move"_s));
        move->addAction(_rc(u"rc_vl_mnu_up"_s), this, [this] { ExecuteCommand(1); });
        move->addAction(_rc(u"rc_vl_mnu_down"_s), this, [this] { ExecuteCommand(2); });
        move->addAction(_rc(u"rc_vl_mnu_top"_s), this, [this] { ExecuteCommand(3); });
        move->addAction(_rc(u"rc_vl_mnu_bottom"_s), this, [this] { ExecuteCommand(4); });
        // The position is read when the command is chosen, so the verse menu opens where the
        // pointer is at that time.
        m_tbxPopup->addAction(_rc(u"rc_vl_mnu_passage"_s), this, [this] { PassageUntil(QCursor::pos()); });
        QMenu* offset = m_tbxPopup->addMenu(_rc(u"rc_vl_mnu_offset"_s));
        offset->addAction(_rc(u"rc_vl_mnu_offset_minus"_s), this, [this] { ExecuteCommand(31); });
        offset->addAction(_rc(u"rc_vl_mnu_offset_plus"_s), this, [this] { ExecuteCommand(30); });
        m_tbxPopup->addAction(_rc(u"rc_vl_mnu_delete"_s), this, [this] { ExecuteCommand(10); });
        QMenu* change = m_tbxPopup->addMenu(_rc(u"rc_vl_mnu_change_bible"_s));
        for (TVolume* v : offered)
            if (v && v != own && v->isVerseValid(vi))
                change->addAction(v->Description, this, [this, v] { ChangeVolume(v); });
        m_tbxPopup->addSeparator();
        label(_rc(u"rc_vl_mnu_vlactions"_s));
        QMenu* sort = m_tbxPopup->addMenu(_rc(u"rc_vl_mnu_sort"_s));
        sort->addAction(_rc(u"rc_vl_mnu_sort_asc"_s), this, [this] { ExecuteCommand(21); });
        sort->addAction(_rc(u"rc_vl_mnu_sort_desc"_s), this, [this] { ExecuteCommand(22); });
        QMenu* all = m_tbxPopup->addMenu(_rc(u"rc_vl_mnu_change_bible_all"_s));
        for (TVolume* v : offered)
            if (v)
                all->addAction(v->Description, this, [this, v] { ChangeVolumeAll(v); });
        m_tbxPopup->addSeparator();
        QAction* copy = m_tbxPopup->addAction(u"Copy selection"_s, this, [this] { cmdCopySelectionClick(); });
        copy->setShortcut(QKeySequence(u"Ctrl+C"_s));
        copy->setEnabled(reader->textCursor().hasSelection());
        m_tbxPopup->addSeparator();
    }
    m_tbxPopup->addSeparator();
    m_tbxPopup->addAction(_rc(u"rc_main_mnu_closeview"_s), this, [this] { ExecuteCommand(29); });
    if (show)
        m_tbxPopup->popup(globalPos);
    return m_tbxPopup;
}

void TfmVerseList::cmdVLAddClick()
{
    if (m_curVLRecs.size() >= MAX_VERSE_LIST_ENTRIES) {
        ShowMessage(Msg(u"rc_msg_too_many_verses_body"_s, {QString::number(MAX_VERSE_LIST_ENTRIES)}), MB_OK | MB_ICONERROR);
        return;
    }
    // The Bible of the current entry becomes the default for the new one. If that entry has none,
    // the Bible used last stays.
    if (!m_curVLRecs.isEmpty())
        if (TVolume* v = EntryVolume(m_curVLIndex))
            m_lastVolumeUsed = v;
    TfrmAddVerse* popup = TfrmAddVerse::CreateIfNeeded();
    popup->Volume = m_lastVolumeUsed;
    popup->DoPopup(window());
    // The popup can outlive this frame; the guard turns null when the frame is destroyed, and the
    // handler then does nothing.
    popup->OnClose = [this, guard = QPointer<TfmVerseList>(this)](TPopupForm*) {
        if (guard)
            OnFrmAddVerseClose();
    };
}

void TfmVerseList::OnFrmAddVerseClose()
{
    if (!frmAddVerse)
        return;
    frmAddVerse->OnClose = nullptr;
    if (!frmAddVerse->OK)
        return;
    AddVerse(frmAddVerse->BCVR, m_lastVolumeUsed, true);
    // AddVerse has just made the new entry current, so m_curVLIndex names it here.
    SelectVerse(m_curVLIndex, true);
}

// ---- Painting and events ----

TfmVerseList::TEntryLook TfmVerseList::EntryLook() const
{
    const TMemIniFile* ini = Ini();
    const bool haveSec = ini && !m_iniSection.isEmpty();
    const TColor own = haveSec ? TColor(ini->ReadInteger(m_iniSection, BVKey::ActiveVerseColor, NoActiveVerseColor))
                               : TColor(NoActiveVerseColor);
    const int dark = haveSec ? ini->ReadInteger(m_iniSection, BVKey::ActiveVerseHighlightDark, 40) : 40;
    const int light = haveSec ? ini->ReadInteger(m_iniSection, BVKey::ActiveVerseHighlightLight, 20) : 20;
    TEntryLook look;
    // The light value goes in with its sign turned and the dark one as stored: with the defaults,
    // -20 and 40. Whether the reader's background is dark is passed along with them.
    look.brush = VerseMarks::ActiveVerseColor(m_backColor, IsDarkColor(m_backColor), -light, dark, own);
    look.pen = ColorToRGB(m_textColor);
    look.overPicture = m_background->Shows();
    return look;
}

// Runs from the event filter before the reader paints, so the marks lie under the text. Block and
// map position advance together; the loop ends with the shorter of the two, as during a drawing
// the map may not cover the whole document.
void TfmVerseList::PaintEntries(QPainter& p)
{
    if (!m_doc || m_blockEntries.isEmpty())
        return;
    const TEntryLook look = EntryLook();
    const QColor pen = ToQColor(look.pen);
    const QPointF offset(-reader->horizontalScrollBar()->value(), -reader->verticalScrollBar()->value());
    const QRect clip = reader->viewport()->rect();
    p.setRenderHint(QPainter::Antialiasing);
    int k = 0;
    for (QTextBlock b = m_doc->begin(); b.isValid() && k < m_blockEntries.size(); b = b.next(), ++k) {
        const int entry = m_blockEntries.at(k);
        if (entry < 0 || (entry != m_curVLIndex && entry != m_curHoverVLIndex))
            continue;
        // A paragraph not laid out yet is not in sight (a long list is laid
        // out in slices); asking for its place would lay out all before it.
        if (!b.layout() || b.layout()->lineCount() == 0)
            continue;
        const QRectF para = m_doc->documentLayout()->blockBoundingRect(b).translated(offset);
        if (!para.intersects(clip))
            continue;
        const QRectF r = para.adjusted(-3, -1, 3, 1);
        QPainterPath path;
        path.addRoundedRect(r, 8, 8);
        p.save();
        p.setPen(pen);
        if (entry == m_curVLIndex && look.overPicture) {
            // The picture shows through the colour laid over it.
            p.setClipPath(path);
            OverlayColor(p, r.toAlignedRect(), look.brush);
            p.setClipping(false);
            p.setBrush(Qt::NoBrush);
            p.drawPath(path);
        } else if (entry == m_curVLIndex) {
            p.setBrush(ToQColor(look.brush));
            p.drawPath(path);
        } else {
            // The hovered entry: the outline's left and right ends only.
            p.setBrush(Qt::NoBrush);
            // A paragraph from 10 to 200 has an outline from 7 to 203. The two strips then run
            // from 7 to 13 and from 199 to 204, which leaves the rounded ends and cuts the long
            // lines between them.
            p.setClipRegion(QRegion(QRectF(r.left(), r.top(), para.left() + 2 - r.left() + 1, r.height()).toAlignedRect()) +
                            QRegion(QRectF(para.right() - 1, r.top(), r.right() - para.right() + 2, r.height()).toAlignedRect()));
            p.drawPath(path);
        }
        p.restore();
    }
}

void TfmVerseList::LinkPreview(const QPointF& docPos)
{
    const auto services = ReaderLinkServices();
    // The tip belongs to the services; the snapshot above stays in scope to the end of the method
    // and keeps it alive.
    ITipWindow* tip = services->TipWindow.get();
    if (!tip || !tip->GetCanRender())
        return;
    const std::optional<TRichItem> item = ReaderItemAt(reader, docPos);
    if (!item)
        return;
    const QString tag = item->tag();
    if (!item->isLink() || !tag.contains(u"qv://"_s))
        return;
    // A preview: whatever goes wrong while it is made goes to the trace,
    // never to the reader moving the pointer.
    try {
        const IURLData link = ParseQvUrl(tag, nullptr, QString());
        if (!link->GetValid() || !link->GetPopup())
            return;
        if (link->GetIsBookLink()) {
            if (link->GetTopicID() == tip->CacheTID() && link->GetModule() == tip->CacheMD)
                return;
            tip->PrepareFor(TCT_BOOK);
            // The topic is remembered before it is rendered. If rendering fails, further moves
            // over the same link return early instead of trying again each time.
            tip->SetCacheTID(link->GetTopicID());
            tip->CacheMD = link->GetModule();
            // Cleared so that a verse link visited next is drawn anew; otherwise it could be taken
            // for the one shown before this topic.
            tip->CacheVol = nullptr;
            tip->CacheBCVR = BCVR0;
            if (!RvBookUtil::RenderTopic(tip->Content(), tip->Content().root(), link->GetTopicID(), link->GetModule(),
                                         TRenderTopicOptions{}))
                return;
            if (TModule* md = link->GetModule())
                tip->SetAnchor(TTopicContent(*md).GetMetaLinkAnchor(link->GetTopicID()));
            tip->DisplayMe(reader);
            return;
        }
        TVolume* vol = link->GetVolume();
        if (!vol)
            vol = TVolume::ChooseVolume(nullptr, g_volMgr ? g_volMgr->DefaultVolume() : nullptr, false,
                                        link->GetBCVR().fBCV, QGuiApplication::queryKeyboardModifiers());
        // The same verses already shown are not drawn again at every move.
        if (!vol || (tip->CacheVol == vol && tip->CacheBCVR == link->GetBCVR()))
            return;
        tip->PrepareFor(TCT_BIBLE);
        RenderVersesForPopup_Multi(tip->Content(), vol, link->GetBCVRs(), {}, m_iniSection, true, true, false,
                                   QString(), false);
        // Remembered after the rendering, so that verses whose preview threw are tried again at
        // the next move.
        tip->CacheVol = vol;
        tip->CacheBCVR = link->GetBCVR();
        tip->DisplayMe(reader);
    } catch (const std::exception& e) {
        debug(u"Verse-list link preview not shown: "_s + QString::fromUtf8(e.what()));
    }
}

// Sees the events of reader, viewport, toolbar, combo box and zoom buttons before they do. True
// keeps an event from its widget, false passes it on. Most reader branches test for the viewport,
// because positions are in its coordinates.
bool TfmVerseList::eventFilter(QObject* watched, QEvent* event)
{
    QWidget* vp = reader->viewport();
    if (watched == tlbxVsList && event->type() == QEvent::MouseButtonPress) {
        if (OnActivate)
            OnActivate(this);
        return false;
    }
    if (watched == cmbVL && event->type() == QEvent::MouseButtonPress) {
        if (OnActivate)
            OnActivate(this);
        return false;
    }
    if (watched != vp && watched != reader) {
        // A right click on a zoom command puts the zoom back.
        if (event->type() == QEvent::MouseButtonPress &&
            static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
            ZoomReset();
            return true;
        }
        return false;
    }
    switch (event->type()) {
    case QEvent::Paint:
        // The painter may be used on the viewport only, and false lets the reader draw its text
        // over the marks afterwards.
        if (watched == vp) {
            QPainter p(vp);
            PaintEntries(p);
        }
        return false;
    case QEvent::KeyPress: {
        auto* ke = static_cast<QKeyEvent*>(event);
        return readerKeyDown(ke->key(), ke->modifiers());
    }
    case QEvent::Wheel: {
        auto* we = static_cast<QWheelEvent*>(event);
        return readerMouseWheel(we->modifiers(), we->angleDelta().y());
    }
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto* de = static_cast<QDragMoveEvent*>(event);
        if (AcceptsDrag(de->mimeData()))
            de->acceptProposedAction();
        else
            de->ignore();
        // Used up in either case, so the reader's own handling of dragged text does not decide
        // about the drop.
        return true;
    }
    case QEvent::Drop: {
        auto* de = static_cast<QDropEvent*>(event);
        if (DropMimeData(de->mimeData()))
            de->acceptProposedAction();
        else
            de->ignore();
        return true;
    }
    case QEvent::MouseButtonPress: {
        if (watched != vp)
            return false;
        auto* me = static_cast<QMouseEvent*>(event);
        if (OnActivate)
            OnActivate(this);
        if (GrabMode() && me->button() == Qt::LeftButton) {
            FMouseDown = true;
            // Not a point on screen: x keeps the scroll position at the press and y the height of
            // the pointer. The move branch works out the new scroll position from the two.
            FMouseDownPoint = QPoint(reader->verticalScrollBar()->value(), me->position().toPoint().y());
            vp->setCursor(Qt::ClosedHandCursor);
        }
        const int entry = EntryAt(me->position().toPoint());
        // A press makes the entry current without scrolling, so the text does not move away under
        // the pointer.
        if (entry >= 0 && entry < m_curVLRecs.size())
            SelectVerse(entry, false);
        const QPointF docPos(me->position().x() + reader->horizontalScrollBar()->value(),
                             me->position().y() + reader->verticalScrollBar()->value());
        const int pos = m_doc ? m_doc->documentLayout()->hitTest(docPos, Qt::ExactHit) : -1;
        const QString tag = pos >= 0 ? TagAt(m_doc, pos) : QString();
        const bool isRef = tag.contains(u"_VLVREF_"_s);
        if ((isRef || me->button() == Qt::RightButton) && entry >= 0 && entry < m_curVLRecs.size() &&
            (me->modifiers() & Qt::ShiftModifier)) {
            if (OnShowVerse)
                OnShowVerse(this, VerseListOps::FirstVerse(m_curVLRecs.at(entry)), EntryVolume(entry));
            return true;
        }
        // The menus open once the button is up: a menu popped up under a
        // button still held never gets the pointer back on X11, and the
        // reader meets a menu that does not answer. A right button leaves
        // it to the context-menu event that follows.
        if (isRef && me->button() == Qt::LeftButton && entry >= 0 && entry < m_curVLRecs.size()) {
            m_menuOnRelease = entry;
            return true;
        }
        // A right press is kept from the reader so that it leaves the selection alone, and in grab
        // mode the left one is kept too.
        return me->button() == Qt::RightButton || GrabMode();
    }
    case QEvent::ContextMenu: {
        auto* ce = static_cast<QContextMenuEvent*>(event);
        if (ce->reason() == QContextMenuEvent::Keyboard) {
            // The menu key: the current entry's menu, at the entry.
            const bool has = m_curVLIndex >= 0 && m_curVLIndex < m_curVLRecs.size();
            const QRect r = has ? EntryRect(m_curVLIndex) : QRect();
            const QRect sight = vp->rect();
            const QPoint at = r.intersects(sight) ? QPoint(r.left() + 8, std::clamp(r.top() + 16, 0, sight.bottom()))
                                                  : QPoint(8, 8);
            DisplayContextMenu(has ? m_curVLIndex : -1, vp->mapToGlobal(at) + QPoint(0, 5));
            return true;
        }
        // Reader and viewport are both watched, and the event may come to either; the position is
        // brought to viewport coordinates, which EntryAt expects.
        const QPoint local = watched == vp ? ce->pos() : vp->mapFrom(reader, ce->pos());
        const int entry = EntryAt(local);
        DisplayContextMenu(entry >= 0 && entry < m_curVLRecs.size() ? entry : -1, ce->globalPos() + QPoint(0, 5));
        return true;
    }
    case QEvent::MouseMove: {
        if (watched != vp)
            return false;
        auto* me = static_cast<QMouseEvent*>(event);
        if (GrabMode() && FMouseDown) {
            QScrollBar* sb = reader->verticalScrollBar();
            // With the bar at 300 and the press at height 200, moving the pointer up to 150 gives
            // 300 - (150 - 200) = 350: the page follows the pointer. The result is held between 0
            // and the end of the bar.
            const int v = std::clamp(FMouseDownPoint.x() - (me->position().toPoint().y() - FMouseDownPoint.y()), 0,
                                     sb->maximum());
            if (v != sb->value())
                sb->setValue(v);
        }
        const int entry = EntryAt(me->position().toPoint());
        // The hover mark changes only when the pointer reaches another entry. Between entries it
        // stays, which also saves repainting at each move.
        if (entry >= 0 && entry < m_curVLRecs.size() && entry != m_curHoverVLIndex) {
            m_curHoverVLIndex = entry;
            vp->update();
        }
        if (!FMouseDown)
            LinkPreview(QPointF(me->position().x() + reader->horizontalScrollBar()->value(),
                                me->position().y() + reader->verticalScrollBar()->value()));
        return false;
    }
    case QEvent::MouseButtonRelease: {
        if (watched != vp)
            return false;
        auto* me = static_cast<QMouseEvent*>(event);
        if (GrabMode()) {
            FMouseDown = false;
            vp->setCursor(Qt::OpenHandCursor);
        }
        // The exchange clears the mark, so the menu opens once, for the entry that was pressed,
        // even if the pointer has moved on since.
        if (const int entry = std::exchange(m_menuOnRelease, -1); entry >= 0 && entry < m_curVLRecs.size()) {
            DisplayContextMenu(entry, me->globalPosition().toPoint() + QPoint(0, 5));
            return true;
        }
        ReadColumnWidths();
        const QPointF docPos(me->position().x() + reader->horizontalScrollBar()->value(),
                             me->position().y() + reader->verticalScrollBar()->value());
        // Stored before the event goes on to the browser, whose anchorClicked handler reads it.
        m_linkPos = docPos;
        const int pos = m_doc ? m_doc->documentLayout()->hitTest(docPos, Qt::ExactHit) : -1;
        const QString tag = pos >= 0 ? TagAt(m_doc, pos) : QString();
        if (tag.startsWith(u"vl:"_s)) {
            // The tag gives the list's id and not its row, so a save that adds a list in between
            // does not change which list is opened.
            if (const auto id = DocVocab::ParseVerseListLineTag(tag); id && CheckAndSaveVL())
                DisplayVerseList(*id);
            return true;
        }
        if (OnWordClick && me->button() == Qt::LeftButton && !GrabMode()) {
            // Selected text goes before the word under the pointer. The word is looked for only
            // when the click hit text exactly, so a click on empty space reports nothing.
            QString word = reader->textCursor().selectedText();
            if (word.isEmpty() && pos >= 0) {
                QTextCursor c(m_doc);
                c.setPosition(pos);
                c.select(QTextCursor::WordUnderCursor);
                word = c.selectedText();
            }
            if (!word.trimmed().isEmpty())
                OnWordClick(this, word.trimmed());
        }
        return false;
    }
    default: return false;
    }
}

void TfmVerseList::resizeEvent(QResizeEvent* e)
{
    QWidget::resizeEvent(e);
    LayOut();
}

// The combo box is in no layout and is placed by hand over the reader, between toolbar and scroll
// bar. For a width of 600, a toolbar of 120 and a scroll bar of 16, it starts at 121 and is 463
// wide, so it ends where the scroll bar begins. It does not get narrower than 40.
void TfmVerseList::LayOut()
{
    const int sbw = style()->pixelMetric(QStyle::PM_ScrollBarExtent);
    const int left = tlbxVsList->width() + 1;
    cmbVL->setGeometry(left, 0, std::max(40, width() - tlbxVsList->width() - sbw - 1), cmbVL->sizeHint().height());
    cmbVL->raise();
}
