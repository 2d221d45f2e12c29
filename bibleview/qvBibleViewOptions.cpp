// The Bible view's display options: the view-options menu on its toolbar,
// the opening of the options dialog for this view, and the selected text
// of one verse.
//
// Every switch of the menu is a key of the view's section; executing an
// entry writes the key and renders the view again, and the check marks are
// taken from the keys each time the menu opens (aboutToShow), so they show
// what is stored however it was changed (the dialog, another view's copy,
// a hand-edited file). Keys that exist per mode carry ".int" while the
// view shows column text.

#include "qvBibleView.h"
#include "qvBibleViewOptions.h"

#include "qvConst.h"
#include "qvDocVocabulary.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvRenderPrep.h"
#include "qvRichDoc.h"
#include "qvVerseListView.h"
#include "qvVerseMarks.h"
#include "qvVersification.h"
#include "qvVolume.h"
#include "uFrmOptions.h"

#include <QAction>
#include <QActionGroup>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QTextBrowser>
#include <QTextCursor>
#include <QTextTable>
#include <QToolBar>
#include <QToolButton>
#include <QWidgetAction>

using namespace Qt::StringLiterals;

// ---- Selected text ----

bool SelectedVerseText(const TRichDoc& doc, int selStart, int selEnd, int& verseIndex, int& start, int& length)
{
    // Positions are document positions with selEnd exclusive. The selection is cut down to one
    // verse, the first with countable text in it. The result is that verse's index plus an offset
    // and a length in the verse's own text, ignored items not counted. The early returns leave the
    // three out parameters untouched.
    if (selEnd <= selStart)
        return false;
    const auto at = VerseMarks::ItemAtPosition(doc, selStart);
    if (!at)
        return false;
    const TRichPart part = at->first;
    const QList<TRichItem> items = part.items();
    const int n = int(items.size());
    int si = at->second;
    // The index from the lookup is checked before any items[] access, since every lambda below
    // indexes without a check of its own.
    if (si < 0 || si >= n)
        return false;
    // The end item: the last item of the part that begins before selEnd.
    int ei = si;
    // The comparison is strict, so an item starting exactly at selEnd is not part of the
    // selection. The search stays inside this part, so a selection running on into another part
    // ends at this one's last item.
    while (ei + 1 < n && items[ei + 1].position() < selEnd)
        ++ei;
    auto ignored = [&](int i) { return items[i].tag().contains(DocVocab::IGNORE); };
    auto verseOf = [&](int i) { return VerseMarks::ItemBCV(part, i); };
    // Items that are not text count as zero characters, so they can lie inside a verse without
    // shifting its offsets.
    auto textLen = [&](int i) { return items[i].isText() ? items[i].length() : 0; };
    // Offsets inside the start and end items, 0-based.
    int sOff = std::clamp(selStart - items[si].position(), 0, textLen(si));
    // The clamp caps a selection that reaches past the end item at that item's text length, and
    // gives 0 when the item is not text.
    int eOff = std::clamp(selEnd - items[ei].position(), 0, textLen(ei));
    // The first item of verse text.
    while (si <= ei && (verseOf(si).val == 0 || ignored(si) || !items[si].isText())) {
        // Moving on to a later item means the selection covers that item from its first character,
        // hence the offset goes back to 0.
        ++si;
        sOff = 0;
    }
    if (si > ei)
        return false;
    // From here the verse is fixed; whatever the selection holds of later verses is dropped.
    const TBCV bcv = verseOf(si);
    auto sameVerse = [&](int i) { return verseOf(i).bi() == bcv.bi() && verseOf(i).ci() == bcv.ci() && verseOf(i).vi() == bcv.vi(); };
    // The last item of that verse's text within the selection.
    int last = ei;
    // Stops at si at the latest, which is known to be countable text of this verse, so the walk
    // needs no failure case.
    while (last > si && !(sameVerse(last) && !ignored(last) && items[last].isText()))
        --last;
    // When the end moved back, the selection runs beyond the new end item, so that item counts to
    // its full length. The old eOff was measured in a different item.
    if (last != ei)
        eOff = textLen(last);
    ei = last;
    // Start: the verse's text before the start item (walking back while the
    // verse holds, never item 0), ignored items left out.
    int s = sOff;
    // Ignored items do not end the walk even if they carry another verse or none; the first
    // counted item of a different verse does.
    for (int i = si - 1; i > 0 && (sameVerse(i) || ignored(i)); --i)
        if (!ignored(i) && sameVerse(i))
            s += textLen(i);
    int len = 0;
    if (si == ei) {
        len = eOff - sOff;
    } else {
        // Example: the verse has "In the " (7), an ignored note, then "beginning" (9). A selection
        // from offset 3 of the first to offset 5 of the last gives 7 - 3 + 5 = 9; the note between
        // adds nothing.
        len = textLen(si) - sOff + eOff;
        for (int i = si + 1; i < ei; ++i)
            if (!ignored(i) && sameVerse(i))
                len += textLen(i);
    }
    verseIndex = _VerseFromBCV(bcv);
    start = s;
    length = len;
    // The out parameters are already written here, so a caller must go by the return value and not
    // by their contents.
    return start >= 0 && length > 0 && verseIndex >= 1;
}

bool LookupSetApplies(const TMemIniFile& ini, const QString& section, const QString& title)
{
    // Entries are numbered from 1 without gaps: the first empty one ends the search, so an entry
    // behind a gap is never looked at.
    for (int n = 1;; ++n) {
        const QString v = ini.ReadString(section, u"dbv.lookup.mods."_s + QString::number(n), QString());
        if (v.isEmpty())
            return false;
        QStringList pieces;
        GlobalUtils::SplitStringW(v, u'|', pieces, true);
        // An entry counts only with something after its first piece. That piece names the volume,
        // compared without regard to case, or stands for all volumes. With an empty title only the
        // all-volumes form can match.
        if (pieces.size() >= 2
            && (pieces.first() == u"_all_volumes_"_s || (!title.isEmpty() && pieces.first().compare(title, Qt::CaseInsensitive) == 0)))
            return true;
    }
}

bool TfmBibleView::GetSelectedBibleText_RV(int& verseIndex, int& start, int& length) const
{
    // Only the single view with a volume, a reader and a document can map a selection to a verse;
    // in the other kinds the call fails at once.
    if (m_currentViewType != vtSingle || !m_currentVolume || !reader || !m_doc)
        return false;
    const QTextCursor c = reader->textCursor();
    if (!c.hasSelection())
        return false;
    // Cells selected as wholes are no text of a verse.
    if (c.hasComplexSelection())
        return false;
    // QTextCursor orders these two ends itself, so a selection dragged backwards arrives here in
    // the right order.
    return SelectedVerseText(*m_doc, c.selectionStart(), c.selectionEnd(), verseIndex, start, length);
}

// ---- The options dialog ----

void TfmBibleView::ConfigureAndShowOptions(const QString& targetPage)
{
    // The dialog is one shared instance, so everything that ties it to this view has to be set
    // again on each opening, before exec().
    TfrmOptions::CreateIfNeeded();
    TfrmOptions* dlg = TfrmOptions::Instance();
    if (!dlg)
        return;
    TVolume* vol = GetActiveVolume();
    const bool interlinear = m_currentViewType == vtInterlinear;
    dlg->IniSection = m_iniSection;
    dlg->InterlinearMode = interlinear;
    dlg->m_currentModuleID = GetModuleID(vol);
    if (m_ini)
        dlg->SetIni(m_ini);
    // Empty outside the interlinear mode, so "%s" in the label texts below then simply disappears.
    const QString suffix = interlinear ? RcOr(u"rc_bibleview_opts_BibleMode_Interlinear"_s, u" (interlinear mode)"_s) : QString();
    const std::pair<const char*, const char*> labels[] = {
        {"lblBStrongs", "rc_bibleview_opts_pgBibleStrong_strongs"},
        {"lblBMorph", "rc_bibleview_opts_pgBibleMorph_morphology"},
        {"lblBOrigWordTransl", "rc_bibleview_opts_pgBibleMorph_original_trans"},
        {"lblBLemma", "rc_bibleview_opts_pgBibleMorph_lemma"},
        {"lblBLemTransl", "rc_bibleview_opts_pgBibleMorph_lemma_trans"}};
    for (const auto& [name, key] : labels)
        if (QLabel* l = dlg->SectionLabel(QLatin1String(name))) {
            // A text that is absent or just "..." is replaced by the label's present caption, cut
            // at the first " (". The cut removes the suffix a previous opening added: "Lemma
            // (interlinear mode)" becomes "Lemma%s" and then takes the suffix of this opening.
            QString fmt = _rcw(QLatin1String(key));
            if (fmt.isEmpty() || fmt == u"..."_s)
                fmt = l->text().section(u" ("_s, 0, 0) + u"%s"_s;
            l->setText(QString(fmt).replace(u"%s"_s, suffix));
        }
    if (QLabel* l = dlg->SectionLabel(u"lblUserToggles"_s)) {
        const QString fmt = RcOr(u"rc_bibleview_opts_pgUserToggles_lbl"_s, u"User toggles for %s"_s);
        // The list kind names the verse list even if a volume is active, and so does a view
        // without a volume. The mode suffix goes only with a volume's description.
        if (vol && m_currentViewType != vtList)
            l->setText(QString(fmt).replace(u"%s"_s, u'(' + vol->Description + u')' + suffix));
        else if (m_currentViewType == vtList || !vol)
            l->setText(QString(fmt).replace(u"%s"_s, u'(' + RcOr(u"rc_bibleview_opts_pgUserToggles_list"_s, u"verse list"_s) + u')'));
    }
    // Queued because exec() blocks: the call is delivered by the dialog's own event loop, when it
    // is already running. A direct call would come before the dialog is shown.
    if (!targetPage.isEmpty())
        QMetaObject::invokeMethod(dlg, "FocusTab", Qt::QueuedConnection, Q_ARG(QString, targetPage.toLower()));
    dlg->exec();
}

// The switch follows the reader's choice, not what is on screen: a view not
// shown (or in the list kind) would otherwise flip the saved choice wrongly.
void TfmBibleView::actShowHideViewerIconsExecute() { SetNavigationBarChosen(!NavigationBarChosen()); }

// ---- The view-options menu ----

namespace {

struct TDisplayEntry {
    // Becomes the action's object name, by which cmdViewOptionsInitPopup finds the table row
    // again, so it must be unique in the table.
    const char* action;
    const char* caption;
    const char* key;
    // The key is stored separately for the interlinear mode; see DisplayKey.
    bool modeVariant;
    // After the new rendering the current verse is selected again.
    bool select;
    // Read without ".int" in either mode, unlike insteadKey. Null means the entry is never
    // underlined by the table.
    const char* ctrlKey;     // underlined when true
    const char* insteadKey;  // italic when true (".int" in column text)
};

// The plain display switches, in menu order; the entries between them
// (user formatting, inline commentaries, word definitions) are made apart.
const TDisplayEntry DisplayEntries[] = {
    {"actShowHideVerseNumbers", "Show/Hide Verse Number", "dbv.verse.numbers", false, true, nullptr, nullptr},
    {"actChapterHeadings", "Chapter headings", "dbv.chapter.headings", false, true, nullptr, nullptr},
    {"actFootnotes", "Footnotes (translator's)", "dbv.footnotes", false, true, nullptr, nullptr},
    {"actWOJ", "Highlight words of Jesus", "dbv.woj", false, false, nullptr, nullptr},
    {"actOTQuotes", "Display Old Testament quotes in bold", "dbv.ot.quotes", false, false, nullptr, nullptr},
    {"actParagraphMode", "Paragraph mode", "dbv.paragraph.mode", false, true, nullptr, nullptr},
    {"actXRefs", "Cross references", "dbv.xrefs", false, true, "dbv.xrefs.ctrl", nullptr},
    {"actOrig", "Original Word", "dbv.origword.popup", true, true, "dbv.origword.ctrl", nullptr},
    {"actOrigTransl", "Original Word Transliteration (Hebrew/Greek)", "dbv.origtransl", true, true, "dbv.origtransl.ctrl",
     "dbv.origtransl.instead.popup"},
    {"actStrongs", "Strong's numbers", "dbv.strongs", true, true, "dbv.strongs.ctrl", "dbv.strongs.instead.popup"},
    {"actGloss", "Gloss", "dbv.origgloss", true, true, "dbv.origgloss.ctrl", "dbv.origgloss.instead.popup"},
    {"actLemma", "Lemma", "dbv.lemma", true, true, "dbv.lemma.ctrl", "dbv.lemma.instead.popup"},
    {"actLemTransl", "Lemma Transliteration", "dbv.lemtransl", true, true, "dbv.lemtransl.ctrl", "dbv.lemtransl.instead.popup"},
    {"actMorph", "Morphological codes (grammatical)", "dbv.morph", true, true, "dbv.morph.ctrl", "dbv.morph.instead.popup"},
    {"actHeaderFooter", "Header and footer in view", "dbv.show.header.footer", false, true, nullptr, nullptr},
    {"actCmtLinks", "Commentary links", "dbv.cmt.links", false, true, nullptr, nullptr},
};

// The position of a letter here is also its index in m_toggleActions; the popup code relies on the
// two staying in step.
const QString ToggleLettersOfMenu = u"abegikrvyz"_s;

}  // namespace

QString TfmBibleView::DisplayKey(const QString& key, bool modeVariant) const
{
    // In the interlinear kind "dbv.strongs" becomes "dbv.strongs.int", while "dbv.footnotes",
    // which is not per mode, stays as it is. The view kind is read at the call, so callers must
    // not keep the result across a change of kind.
    return modeVariant && m_currentViewType == vtInterlinear ? key + u".int"_s : key;
}

void TfmBibleView::SetupViewOptions()
{
    actOptions = new QAction(u"Options..."_s, this);
    actOptions->setObjectName(u"actOptions"_s);
    connect(actOptions, &QAction::triggered, this, [this] { ConfigureAndShowOptions(QString()); });
    actShowHideViewerIcons = new QAction(u"Show/Hide toolbar"_s, this);
    actShowHideViewerIcons->setObjectName(u"actShowHideViewerIcons"_s);
    // Checked while the toolbar shows; the menus that offer it set the mark
    // as they are built.
    actShowHideViewerIcons->setCheckable(true);
    // Connected to triggered and not toggled, so setting the check mark from code does not switch
    // the toolbar.
    connect(actShowHideViewerIcons, &QAction::triggered, this, [this] { actShowHideViewerIconsExecute(); });
    // Qt fires an action's shortcut only through a widget that holds the action, so the view holds
    // it besides the menus.
    addAction(actShowHideViewerIcons);

    m_viewOptionsMenu = new QMenu(this);
    m_viewOptionsMenu->setObjectName(u"mnuViewOptions"_s);
    auto addEntry = [this](const TDisplayEntry& e) {
        auto* a = m_viewOptionsMenu->addAction(QString::fromUtf8(e.caption));
        a->setObjectName(QLatin1String(e.action));
        a->setCheckable(true);
        const QString key = QLatin1String(e.key);
        // Copied out of the row for the lambda, which runs long after addEntry has returned. The
        // full key is not built here because the view kind may change in between.
        const bool variant = e.modeVariant, select = e.select;
        // The new state is the stored one flipped, so that a key that runs
        // the entry while the menu's marks are stale still switches.
        connect(a, &QAction::triggered, this, [this, a, key, variant, select] {
            if (TMemIniFile* ini = Ini()) {
                // A missing key counts as on, so the first use of an entry writes false. The
                // default must be the same as in cmdViewOptionsInitPopup, or mark and action would
                // disagree.
                const bool value = !ini->ReadBool(m_iniSection, DisplayKey(key, variant), true);
                ini->WriteBool(m_iniSection, DisplayKey(key, variant), value);
                // Qt has already flipped the mark before triggered arrives; this sets it to the
                // stored value. It raises no second triggered.
                a->setChecked(value);
            }
            RefreshView();
            if (select)
                SelectVerse(CurrentVerseNumber(), true, 1);
        });
        m_viewOptionActions << a;
        return a;
    };
    // The split at 3 puts user formatting after the footnotes entry. These bounds and the 16 below
    // are tied to the table: a row added or removed there means changing them here.
    for (int i = 0; i < 3; ++i)
        addEntry(DisplayEntries[i]);
    cmdShowUserFormatting = m_viewOptionsMenu->addAction(u"Bible highlighting (user formatting)"_s);
    cmdShowUserFormatting->setObjectName(u"cmdShowUserFormatting"_s);
    cmdShowUserFormatting->setCheckable(true);
    connect(cmdShowUserFormatting, &QAction::triggered, this, [this] {
        // Flips the current state as the table entries do, but through the getter and setter
        // instead of a key of its own.
        const bool value = !GetShowUserFormatting();
        cmdShowUserFormatting->setChecked(value);
        SetShowUserFormatting(value);
    });
    for (int i = 3; i < 16; ++i)
        addEntry(DisplayEntries[i]);

    auto* inlineMenu = m_viewOptionsMenu->addMenu(u"Inline commentaries"_s);
    inlineMenu->menuAction()->setObjectName(u"mnuInlineCmts"_s);
    // A QActionGroup is exclusive by default: checking one of the three clears the others, which
    // is what actInlineCmtsExecute reads its answer from.
    auto* group = new QActionGroup(inlineMenu);
    actInlineCmtsOff = inlineMenu->addAction(u"Do not show"_s);
    actInlineCmtsBelow = inlineMenu->addAction(u"Show below each verse"_s);
    actInlineCmtsBeside = inlineMenu->addAction(u"Show besides each verse"_s);
    for (auto [a, name] : {std::pair{actInlineCmtsOff, "actInlineCmtsOff"}, std::pair{actInlineCmtsBelow, "actInlineCmtsBelow"},
                           std::pair{actInlineCmtsBeside, "actInlineCmtsBeside"}}) {
        a->setObjectName(QLatin1String(name));
        a->setCheckable(true);
        group->addAction(a);
        connect(a, &QAction::triggered, this, [this] { actInlineCmtsExecute(); });
    }
    inlineMenu->addSeparator();
    auto* choose = inlineMenu->addAction(u"Choose commentaries to show inline..."_s);
    choose->setObjectName(u"cmdChooseCommentaries"_s);
    connect(choose, &QAction::triggered, this, [this] { ConfigureAndShowOptions(u"pgBibleInlineCmts"_s); });

    actDcts = m_viewOptionsMenu->addAction(u"Word definitions (dictionary lookups)"_s);
    actDcts->setObjectName(u"actDcts"_s);
    actDcts->setCheckable(true);
    connect(actDcts, &QAction::triggered, this, [this] {
        const TMemIniFile* ini = Ini();
        // Lookups are off while the key is missing, in contrast to the table entries, which
        // default to on.
        const bool value = !(ini && ini->ReadBool(m_iniSection, u"dbv.lookup"_s, false));
        actDcts->setChecked(value);
        actDctsExecute(value);
    });

    m_viewOptionsMenu->addSeparator();
    lblBibleNameAbbr = new QWidgetAction(m_viewOptionsMenu);
    auto* lbl = new QLabel(m_viewOptionsMenu);
    lbl->setObjectName(u"lblBibleNameAbbr"_s);
    QFont f = lbl->font();
    f.setBold(true);
    lbl->setFont(f);
    lbl->setContentsMargins(8, 2, 8, 2);
    lblBibleNameAbbr->setDefaultWidget(lbl);
    m_viewOptionsMenu->addAction(lblBibleNameAbbr);
    // One entry is made for each letter, whatever the module; the popup code hides those the
    // active module does not offer.
    for (const QChar c : ToggleLettersOfMenu) {
        auto* a = m_viewOptionsMenu->addAction(u"\""_s + c + u"\" Toggle"_s);
        a->setObjectName(u"act"_s + c + u"Toggle"_s);
        a->setCheckable(true);
        const QString letter(c);
        connect(a, &QAction::triggered, this, [this, a, letter] {
            // The ID is worked out at the click, from the view kind and volume of that moment, so
            // one action serves every module.
            const QString id = SwitchAbleKeysModuleID(m_currentViewType == vtInterlinear, GetActiveVolume());
            const bool value = !TfrmOptions::SwitchableKeysFromId(Ini(), m_iniSection, id, letter);
            TfrmOptions::WriteSwitchableKeysToId(Ini(), m_iniSection, id, letter, value);
            a->setChecked(value);
            RefreshView();
            SelectVerse(CurrentVerseNumber(), true, 1);
        });
        m_toggleActions << a;
    }
    m_viewOptionsMenu->addSeparator();
    m_viewOptionsMenu->addAction(actOptions);
    // Marks, fonts and visibility are set only here and in the overflow menu's handler, so neither
    // menu needs updating when a key changes elsewhere.
    connect(m_viewOptionsMenu, &QMenu::aboutToShow, this, [this] { cmdViewOptionsInitPopup(); });

    // The toolbar's item: its button runs the options command and drops the
    // menu down; while the toolbar is too narrow for it, its overflow menu
    // offers the item as a submenu of the same entries (the command itself
    // is the last of them).
    auto* item = new QAction(actOptions->text(), this);
    item->setObjectName(u"cmdViewOptions"_s);
    connect(item, &QAction::triggered, actOptions, &QAction::trigger);
    // Keeps the toolbar item's caption in step when the text of the options action is set later.
    // The item as context ends the connection with the item.
    connect(actOptions, &QAction::changed, item, [this, item] { item->setText(actOptions->text()); });
    auto* overflow = new QMenu(this);
    overflow->setObjectName(u"mnuViewOptionsOverflow"_s);
    item->setMenu(overflow);
    connect(overflow, &QMenu::aboutToShow, this, [this, overflow] {
        cmdViewOptionsInitPopup();
        // The entries belong to the view or the drop-down menu, so clear() only takes them out of
        // this menu and does not delete them. Refilling at each opening keeps the order of the
        // drop-down.
        overflow->clear();
        // The Bible's label is one widget and stays with the drop-down.
        for (QAction* a : m_viewOptionsMenu->actions())
            if (!qobject_cast<QWidgetAction*>(a))
                overflow->addAction(a);
    });
    tlbxBible->addSeparator();
    cmdViewOptions = AddToolButton(item, u"cmdViewOptions"_s, m_viewOptionsMenu);
}

QAction* TfmBibleView::ViewOptionAction(const QString& name) const
{
    // The search goes into submenus too, so the inline commentary entries are found. The options
    // action is a child of the view and is not found here. Null before SetupViewOptions has run.
    return m_viewOptionsMenu ? m_viewOptionsMenu->findChild<QAction*>(name) : nullptr;
}

void TfmBibleView::cmdViewOptionsInitPopup()
{
    const TMemIniFile* ini = Ini();
    // Without an ini the default is taken, so the menu can still open.
    auto readBool = [&](const QString& key, bool def) { return ini ? ini->ReadBool(m_iniSection, key, def) : def; };
    const bool interlinear = m_currentViewType == vtInterlinear;
    for (QAction* a : m_viewOptionActions) {
        for (const TDisplayEntry& e : DisplayEntries) {
            if (a->objectName() != QLatin1String(e.action))
                continue;
            a->setChecked(readBool(DisplayKey(QLatin1String(e.key), e.modeVariant), true));
            QFont f = a->font();
            // The null test comes first because many rows have no such key; the font is then set
            // back to plain, which also clears a style left from an earlier opening.
            f.setUnderline(e.ctrlKey && readBool(QLatin1String(e.ctrlKey), false));
            f.setItalic(e.insteadKey && readBool(QLatin1String(e.insteadKey) + (interlinear ? u".int"_s : QString()), false));
            a->setFont(f);
        }
        // This entry has no ctrlKey, so the loop has just cleared its underline. It is set here
        // from an integer key, where only the value 2 underlines.
        if (a->objectName() == u"actCmtLinks"_s) {
            QFont f = a->font();
            f.setUnderline(ini && ini->ReadInteger(m_iniSection, u"dbv.cmt.links.popup"_s, 0) == 2);
            a->setFont(f);
        }
    }
    cmdShowUserFormatting->setChecked(GetShowUserFormatting());
    // Inline commentaries: one of the three.
    const bool shown = readBool(u"dbv.inline.cmts"_s, false);
    // Has no effect while the commentaries are off. Shown with this key missing means beside the
    // verse. Checking one action clears the other two through the group.
    const bool after = readBool(u"dbv.inline.cmts.after"_s, false);
    (!shown ? actInlineCmtsOff : after ? actInlineCmtsBelow : actInlineCmtsBeside)->setChecked(true);
    actDcts->setChecked(readBool(u"dbv.lookup"_s, false));
    QFont df = actDcts->font();
    df.setUnderline(readBool(u"dbv.lookup.ctrl"_s, false));
    actDcts->setFont(df);
    // The module's own toggles.
    TVolume* vol = GetActiveVolume();
    const QString moduleID = GetModuleID(vol);
    // Two IDs are in use: the module's own decides whether a letter is offered, the one for the
    // current mode whether it is switched on.
    const QString id = SwitchAbleKeysModuleID(interlinear, moduleID);
    bool any = false;
    for (int i = 0; i < m_toggleActions.size(); ++i) {
        const QString letter = ToggleLettersOfMenu.mid(i, 1);
        const bool offered = TfrmOptions::SwitchableKeysInModule(ini, m_iniSection, moduleID, letter);
        m_toggleActions[i]->setVisible(offered);
        // A letter that is not offered is also unchecked, so its hidden action keeps no mark from
        // the module shown before.
        m_toggleActions[i]->setChecked(offered && TfrmOptions::SwitchableKeysFromId(ini, m_iniSection, id, letter));
        any = any || offered;
    }
    if (auto* lbl = qobject_cast<QLabel*>(lblBibleNameAbbr->defaultWidget()))
        lbl->setText(vol ? vol->Description : QString());
    // The module's name is only a heading for the toggles and goes when none of them is visible.
    lblBibleNameAbbr->setVisible(any);
}

void TfmBibleView::actInlineCmtsExecute()
{
    if (TMemIniFile* ini = Ini()) {
        // The group has already moved the mark to the chosen entry, so the actions themselves tell
        // the choice. Off writes both keys as false, beside writes true and false, below writes
        // both as true.
        const bool shown = !actInlineCmtsOff->isChecked();
        ini->WriteBool(m_iniSection, u"dbv.inline.cmts"_s, shown);
        ini->WriteBool(m_iniSection, u"dbv.inline.cmts.after"_s, actInlineCmtsBelow->isChecked());
        // Asked after the keys are stored, and only when switching on with an empty list. The
        // dialog closes before RefreshView below, so the rendering comes after the choice.
        if (shown && ini->ReadString(m_iniSection, u"dbv.inline.cmts.list"_s, QString()).isEmpty()
            && QMessageBox::question(this, windowTitle(), RcOr(u"rc_select_inline_cmts"_s,
                                                               u"Would you like to select the commentaries to show inline now?"_s),
                                     QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
            ConfigureAndShowOptions(u"pgBibleInlineCmts"_s);
    }
    RefreshView();
    SelectVerse(CurrentVerseNumber(), true, 1);
}

void TfmBibleView::actDctsExecute(bool checked)
{
    TMemIniFile* ini = Ini();
    if (!ini)
        return;
    ini->WriteBool(m_iniSection, u"dbv.lookup"_s, checked);
    // Switching off ends here: no question and no rendering by this method.
    if (!checked)
        return;
    TVolume* vol = GetActiveVolume();
    // Without an active volume the title is empty, so only an all-volumes entry keeps the question
    // from being asked.
    if (!LookupSetApplies(*ini, m_iniSection, vol ? vol->Title : QString())
        && QMessageBox::question(this, windowTitle(), RcOr(u"rc_select_lookup_dcts"_s, u"Would you like to select the lookup dictionaries now?"_s),
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        ConfigureAndShowOptions(u"pgBibleDcts"_s);
    RefreshView();
}
