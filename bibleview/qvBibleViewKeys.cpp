// The Bible view's keys and mouse buttons.
//
// Every key pressed in the reader comes to readerKeyDown, which runs a
// fixed table of steps in order; a step that handles a key sets it to 0 so
// that the later steps (and the reader itself) do not see it, unless the
// step passes the key on. The order matters: Backspace and Alt+Left are
// history moves before Left is a chapter move; the single-letter display
// shortcuts come after every modified key.
//
// AltGr. International keyboards type characters with AltGr, which X11
// reports as a group switch (Qt::GroupSwitchModifier) or, depending on the
// layout, as Ctrl+Alt together with the typed character. Either way such a
// key reaches no command: "Ctrl+Alt+C" typing "©" is not Alt+C.
//
// The digit jump. Digits typed within 700 ms of each other build one
// number: a verse of the shown chapter, or with Shift a chapter of the
// shown book. The clock is TickCount (a test injects one); ticks are
// compared as unsigned 32-bit numbers, so a clock that wraps still works.
//
// Mouse buttons. The back and forward buttons move the history one step per
// click: the press is swallowed and the release acts. The middle button
// auto-scrolls the reader towards the pointer until the next click.

#include "qvBibleView.h"

#include "qvDigitKeys.h"
#include "qvDocVocabulary.h"
#include "qvGlobals.h"
#include "qvMemIniFile.h"
#include "qvModule.h"
#include "qvPanningWindow.h"
#include "qvVerseListView.h"
#include "qvReaderLinks.h"
#include "qvVolume.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QElapsedTimer>
#include <QScreen>
#include <QScrollBar>
#include <QTabBar>
#include <QTextBrowser>
#include <QTextCursor>

using namespace Qt::StringLiterals;

namespace {

constexpr quint32 kDigitWindowMs = 700;

quint32 SystemTicks()
{
    static QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return quint32(clock.elapsed());
}

// The single-letter shortcuts of the view's display actions, in the order
// of its action list: the first action of a key that exists runs.
struct TLetterAction {
    int key;
    const char* action;
};
constexpr TLetterAction kLetterActions[] = {
    {Qt::Key_P, "actParagraphMode"}, {Qt::Key_H, "actChapterHeadings"}, {Qt::Key_F, "actFootnotes"},
    {Qt::Key_J, "actWOJ"},           {Qt::Key_O, "actOTQuotes"},        {Qt::Key_X, "actXRefs"},
    {Qt::Key_S, "actStrongs"},       {Qt::Key_M, "actMorph"},           {Qt::Key_L, "actLemma"},
    {Qt::Key_Q, "actHeaderFooter"},  {Qt::Key_N, "actInlineCmtsOff"},   {Qt::Key_C, "actInlineCmtsBelow"},
    {Qt::Key_T, "actInlineCmtsBeside"}, {Qt::Key_D, "actDcts"},         {Qt::Key_W, "actNewWindow"},
    {Qt::Key_A, "actaToggle"},       {Qt::Key_B, "actbToggle"},         {Qt::Key_E, "acteToggle"},
    {Qt::Key_G, "actgToggle"},       {Qt::Key_I, "actiToggle"},         {Qt::Key_K, "actkToggle"},
    {Qt::Key_R, "actrToggle"},       {Qt::Key_V, "actvToggle"},         {Qt::Key_Y, "actyToggle"},
    {Qt::Key_Z, "actzToggle"},
};

}  // namespace

bool TfmBibleView::DigitJump(int digit, bool shift)
{
    const quint32 now = TickCount ? TickCount() : SystemTicks();
    int number = digit;
    if (quint32(now - FLastNumericKeyPressTime) < kDigitWindowMs) {
        if (shift && FLastNumericKeyPressType == 2)
            number = GetChapter() * 10 + digit;
        else if (!shift && FLastNumericKeyPressType == 1)
            number = GetVerse() * 10 + digit;
    }
    if (shift) {
        const int count = m_currentBook >= 1 && m_currentBook <= BOOK_COUNT ? GlobalUtils::BkToChpCnt(m_currentBook) : 0;
        number = std::min(number, count);
        if (number >= 1)
            SetChapter(number);
        FLastNumericKeyPressType = 2;
    } else {
        const int count = m_currentChapter >= 1 && m_currentChapter <= CHAPTER_COUNT
                              ? int(gc_VsPerCh[std::size_t(m_currentChapter)])
                              : 0;
        SetVerse(std::min(number, count));
        FLastNumericKeyPressType = 1;
    }
    FLastNumericKeyPressTime = now;
    return true;
}

void TfmBibleView::readerKeyDown(QTextEdit* Sender, int& Key, Qt::KeyboardModifiers Shift, const QString& text)
{
    FsendReader = Sender;
    if (OnActivate && !m_active)
        SetActive(true);
    const Qt::KeyboardModifiers mods = Shift & ~Qt::KeypadModifier;
    // AltGr: a group switch, or Ctrl+Alt typing a character.
    if (mods & Qt::GroupSwitchModifier)
        return;
    if ((mods & Qt::ControlModifier) && (mods & Qt::AltModifier) && !text.isEmpty() && text.at(0).isPrint())
        return;
    const bool ctrl = mods.testFlag(Qt::ControlModifier);
    const bool exactlyCtrl = mods == Qt::ControlModifier;
    const bool exactlyAlt = mods == Qt::AltModifier;
    const bool exactlyShift = mods == Qt::ShiftModifier;
    const auto runAction = [this](const char* name) {
        if (auto* a = findChild<QAction*>(QString::fromLatin1(name)); a && a->isEnabled()) {
            // A display switch flips what the view shows now: its check
            // mark is brought up to date first, as the menu does on opening.
            if (a->isCheckable())
                cmdViewOptionsInitPopup();
            a->trigger();
            return true;
        }
        return false;
    };

    // 1: the context-menu key opens the menu at the current verse.
    if (Key == Qt::Key_Menu) {
        if (m_currentViewType == vtSingle || m_currentViewType == vtParallel) {
            QPoint pt(4, 4);
            const TRichDoc* doc = m_doc;
            if (doc) {
                const auto cp = doc->root().findCheckpointByTag(DocVocab::VerseCheckpointTag(CurrentVerseNumber()));
                if (cp) {
                    const QList<TRichItem> items = cp->part.items();
                    if (cp->itemNo >= 0 && cp->itemNo < items.size()) {
                        QTextCursor c(reader->document());
                        c.setPosition(items.at(cp->itemNo).position());
                        pt = reader->cursorRect(c).center();
                    }
                }
            }
            HandleRightClickContextMenu(pt.x(), pt.y(), reader);
        }
        return;  // passes on
    }
    switch (Key) {
    case Qt::Key_Down:  // 2
        if (!ctrl) {
            SetVerse(GetVerse() + 1);
            Key = 0;
        }
        break;
    case Qt::Key_Up:  // 3
        if (!ctrl) {
            SetVerse(GetVerse() - 1);
            Key = 0;
        }
        break;
    case Qt::Key_Backspace:  // 4
        actBibleHistoryBackExecute();
        Key = 0;
        break;
    case Qt::Key_Left:
    case Qt::Key_Right: {
        const int step = Key == Qt::Key_Right ? 1 : -1;
        if (exactlyAlt)  // 4, 5
            step < 0 ? actBibleHistoryBackExecute() : actBibleHistoryNextExecute();
        else if (exactlyCtrl)  // 6
            SetBook(m_currentBook + step);
        else  // 7
            SetChapter(GetChapter() + step);
        Key = 0;
        break;
    }
    case Qt::Key_Space:  // 8
        if (mods == Qt::NoModifier) {
            QScrollBar* bar = reader->verticalScrollBar();
            if (bar->value() >= bar->maximum()) {
                SetChapter(GetChapter() + 1);
            } else {
                bar->setValue(bar->value() + reader->viewport()->height());
                const int v = GetVerseNumber(50, bar->value() + 10, reader);
                if (v > 0 && v != CurrentVerseNumber())
                    SetVerse(v);
            }
            Key = 0;  // the reader would page once more
        }
        break;
    default: break;
    }
    if (Key == 0)
        return;

    const int digit = DigitOfKey(Key);
    if (exactlyAlt && digit >= 0) {  // 9
        const int p = digit == 0 ? 10 : digit;
        if (p <= m_vols.size())
            SwitchToTab(TabItemFromVolume(m_vols[p - 1]));
        Key = 0;
        return;
    }
    if (exactlyAlt && (Key == Qt::Key_I || Key == Qt::Key_P || Key == Qt::Key_L)) {  // 10
        SwitchToTab(TabItemFromType(Key == Qt::Key_I ? vtInterlinear : Key == Qt::Key_P ? vtParallel : vtList));
        Key = 0;
        return;
    }
    if (exactlyAlt && Key == Qt::Key_C) {  // 11
        runAction("actCmtLinks");
        Key = 0;
        return;
    }
    if (exactlyCtrl && Key == Qt::Key_L) {  // 12
        AddCurrentVersesToList();
        Key = 0;
        return;
    }
    if (exactlyCtrl && Key == Qt::Key_C) {  // 13
        if (SelectionExists())
            return;  // the reader copies its selection
        if ((m_currentViewType == vtSingle || m_currentViewType == vtInterlinear) && m_currentVolume) {
            const int vi = m_currentVsRef.first().vindex;
            m_currentRSVerse = vi;
            if (vi >= 1 && vi <= VERSE_COUNT)
                OnHtmlRightClick(4, m_currentVolume);
        }
        Key = 0;
        return;
    }
    if (exactlyCtrl && (Key == Qt::Key_O || Key == Qt::Key_P || Key == Qt::Key_T)) {  // 14
        if (Key == Qt::Key_P)
            actBiblePrintTextExecute();
        else
            runAction(Key == Qt::Key_O ? "actOptions" : "actShowHideViewerIcons");
        Key = 0;
        return;
    }
    if (exactlyShift && (Key == Qt::Key_M || Key == Qt::Key_S || Key == Qt::Key_L)) {  // 15
        QString key = Key == Qt::Key_M   ? u"dbv.morph.instead.popup"_s
                      : Key == Qt::Key_S ? u"dbv.strongs.instead.popup"_s
                                         : u"dbv.lemma.instead.popup"_s;
        if (m_currentViewType == vtInterlinear)
            key += u".int"_s;
        if (TMemIniFile* ini = Ini())
            ini->WriteBool(m_iniSection, key, !ini->ReadBool(m_iniSection, key, false));
        const int verse = CurrentVerseNumber();
        RefreshView();
        SelectVerse(verse, true, 1);
        Key = 0;
        return;
    }
    if (exactlyCtrl && (Key == Qt::Key_H || Key == Qt::Key_J)) {  // 16
        if (m_currentViewType == vtParallel) {
            const bool vertical = Key == Qt::Key_J;
            const TMemIniFile* ini = Ini();
            const bool nowVertical = ini ? ini->ReadBool(m_iniSection, BVKey::ParVertical, false) : false;
            if (vertical != nowVertical)
                actParArrangeExecute(vertical ? actParVertical : actParHorizontal);
            Key = 0;
        }
        return;
    }
    if (exactlyCtrl && (Key == Qt::Key_Plus || Key == Qt::Key_Equal)) {  // 17
        actBibleZoomInExecute();
        Key = 0;
        return;
    }
    if (exactlyCtrl && Key == Qt::Key_Minus) {  // 18
        actBibleZoomOutExecute();
        Key = 0;
        return;
    }
    if (mods == Qt::NoModifier) {
        for (const TLetterAction& la : kLetterActions)  // 19
            if (la.key == Key && runAction(la.action)) {
                Key = 0;
                return;
            }
        if (Key == Qt::Key_U) {  // 20
            SetShowUserFormatting(!GetShowUserFormatting());
            Key = 0;
            return;
        }
    }
    if (digit >= 0 && !(mods & Qt::AltModifier) && !ctrl)  // 21: the key stays
        DigitJump(digit, mods.testFlag(Qt::ShiftModifier));
}

void TfmBibleView::WMXButtonUp(Qt::MouseButton button)
{
    if (button == Qt::ForwardButton)
        actBibleHistoryNextExecute();
    else if (button == Qt::BackButton)
        actBibleHistoryBackExecute();
}

void TfmBibleView::tlbxZoomMouseDown()
{
    const QScreen* screen = reader->screen();
    const int dpi = screen ? int(std::lround(screen->logicalDotsPerInchY())) : 96;
    if (m_ppi == dpi)
        return;
    reader->setUpdatesEnabled(false);
    m_ppi = dpi;
    ApplyZoom(reader->document());
    reader->setUpdatesEnabled(true);
    CalculateReaderWheelStep();
}

void TfmBibleView::ModuleWillBeDeleted(TModule* Module)
{
    if (!Module)
        return;
    // The study handed over last may have gone into this module: the same
    // study asked for again goes to the book that takes its place.
    ForgetWordStudy();
    const TBibleFormatOptions& BFO = m_parsingHelper->BFO;
    const bool shown = (BFO.showRelCmts && BFO.relCmts.contains(Module)) ||
                       (BFO.showInlineCmts && BFO.inlineCmts.contains(Module));
    m_lookupModules.removeAll(Module);
    const bool plan = dynamic_cast<TReadingPlan*>(Module) != nullptr;
    if (plan && CurRPS.RP == Module)
        CurRPS = {};
    if (shown || plan)
        RefreshView();
}

TRenderReadingSessions TfmBibleView::CurrentReadingSessions() const
{
    return CurRPS.RP ? TRenderReadingSessions{CurRPS} : TRenderReadingSessions{};
}

void TfmBibleView::ReadingPlanSessionUpdated(const TRenderReadingSession& RPS)
{
    if (!RPS.RP || RPS.RP != CurRPS.RP || RPS.sid != CurRPS.sid)
        return;
    for (const QString& url : RPS.URLs) {
        const TBCVR r = _BCVRFromStr(url);
        if (!_BCVRValid(r))
            continue;
        const int book = m_currentBook, chapter = GetChapter();
        const bool endHere = !r.tBCV.isZero() && r.tbi() == book && r.tci() == chapter;
        if ((r.fbi() == book && r.fci() == chapter) || endHere) {
            CurRPS = RPS;
            RefreshView();
            return;
        }
    }
}

bool TfmBibleView::ReaderInputEvent(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton &&
        (watched->objectName() == u"cmdZoomIn"_s || watched->objectName() == u"cmdZoomOut"_s)) {
        tlbxZoomMouseDown();
        return true;
    }
    const bool onReader = watched == reader || watched == reader->viewport();
    switch (event->type()) {
    case QEvent::KeyPress: {
        if (watched != reader)
            return false;
        auto* ke = static_cast<QKeyEvent*>(event);
        int key = ke->key();
        const int before = key;
        readerKeyDown(reader, key, ke->modifiers(), ke->text());
        // A digit is handled once, here: the reader does nothing with it.
        return key == 0 || (DigitOfKey(before) >= 0 && !(ke->modifiers() & (Qt::AltModifier | Qt::ControlModifier)));
    }
    case QEvent::ContextMenu: {
        if (!onReader)
            return false;
        auto* ce = static_cast<QContextMenuEvent*>(event);
        if (ce->reason() == QContextMenuEvent::Keyboard) {
            int key = Qt::Key_Menu;
            readerKeyDown(reader, key, ce->modifiers());
        } else {
            const QPoint p = watched == reader ? reader->viewport()->mapFrom(reader, ce->pos()) : ce->pos();
            HandleRightClickContextMenu(p.x(), p.y(), reader);
        }
        return true;
    }
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove: {
        if (!onReader && watched != this)
            return false;
        auto* me = static_cast<QMouseEvent*>(event);
        if (me->button() == Qt::BackButton || me->button() == Qt::ForwardButton) {
            if (event->type() == QEvent::MouseButtonRelease)
                WMXButtonUp(me->button());
            return event->type() != QEvent::MouseMove;
        }
        if (watched != reader->viewport())
            return false;
        // The middle button starts auto-scrolling (the shared panning
        // window); it ends on any button, the wheel or a loss of focus.
        if (event->type() == QEvent::MouseButtonPress && me->button() == Qt::MiddleButton) {
            if (const auto tip = ReaderLinkServices()->TipWindow)
                tip->HideMe(0);
            StartPan(reader, me->globalPosition().toPoint());
            return true;
        }
        return false;
    }
    default: return false;
    }
}
