// The reader's context menu, built afresh at each right click from what
// lies under the pointer.
//
// The builder fills the view's fields that the commands read (the verse the
// menu acts on, the search patterns and Bible, the lookup values, the
// ranges), so that each item acts on the values of the menu it belongs to.
// Items that run a numbered command keep the code in their data and go to
// OnHtmlRightClick (qvBibleViewCommands.cpp); the book-search scopes and the
// dictionary lists have handlers here.
//
// Search entries are disabled, not hidden, when there is no Bible to search
// in; a find entry's caption names what it searches and where.

#include "qvBibleView.h"

#include "qvStudyToolServices.h"

#include "qvDocVocabulary.h"
#include "qvDebug.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvModule.h"
#include "qvModuleManager.h"
#include "qvReaderLinks.h"
#include "qvRichHelpers.h"
#include "qvSubjectIndex.h"
#include "qvTabsLayout.h"
#include "qvTextFormats.h"
#include "qvVerseMarks.h"
#include "qvVerseParsers.h"
#include "qvVolume.h"
#include "qvWordStudy.h"
#include "qvXrefs.h"

#include <QAbstractTextDocumentLayout>
#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QGuiApplication>
#include <QMenu>
#include <QScrollBar>
#include <QTextBrowser>
#include <QTimer>

#include <algorithm>
#include <array>

using namespace Qt::StringLiterals;

namespace {

// Captions of up to 50 characters stay whole; a longer text becomes its first 50 characters plus
// three dots, 53 in all.
QString Cut50(const QString& s)
{
    return s.size() > 50 ? s.left(50) + u"..."_s : s;
}

QString Fmt(const QString& key, const QString& arg)
{
    return GlobalUtils::FormatSafe(_rcw(key), {arg});
}

// Tag markers of group g: "_STRONG_" for 1, "_STRONG2_" .. "_STRONG6_".
QString GroupMarker(const QString& base, int g)
{
    return g == 1 ? u"_"_s + base + u"_"_s : u"_"_s + base + QString::number(g) + u"_"_s;
}

}  // namespace

// X and Y are viewport coordinates of sender, or of reader when sender is null. The result is null
// where this view has nothing to act on; otherwise it is a menu owned by the view, which the next
// call deletes. The menu is only built here: HandleRightClickContextMenu shows it. The order
// matters, because later entries read fields that earlier steps fill, first the verse, then the
// search Bible, then the word.
QMenu* TfmBibleView::BuildReaderPopup(int X, int Y, QTextEdit* sender)
{
    if (!sender)
        sender = reader;
    FsendReader = sender;
    const int vi = m_currentVsRef.first().vindex;
    // The single and interlinear kinds show one Bible, so the menu needs that Bible to be present
    // and to hold the first verse of the current reference.
    if ((m_currentViewType == vtSingle || m_currentViewType == vtInterlinear) &&
        (!m_currentVolume || !m_currentVolume->isVerseValid(vi)))
        return nullptr;
    if (m_currentViewType == vtParallel && m_currentValidParVols.isEmpty())
        return nullptr;
    if (m_currentViewType == vtList)
        return nullptr;

    // Taken at the click, in screen coordinates, because the pointer will have moved by the time
    // an entry is chosen.
    m_WordStudyPT = QCursor::pos();
    // The layout's hit test works in document coordinates, so the scrolled distance is added. With
    // the view scrolled down by 300, a click at Y 40 is looked up at 340.
    const QPointF docPos = QPointF(X, Y) + QPointF(sender->horizontalScrollBar()->value(),
                                                   sender->verticalScrollBar()->value());
    const int verse = GetVerseNumber(docPos.x(), docPos.y(), sender);
    // A fuzzy hit gives the nearest text position, so a click in a margin can still find an item.
    // A negative answer means no position, and then no item is looked for.
    const int at = sender->document()->documentLayout()->hitTest(docPos, Qt::FuzzyHit);
    std::optional<TRichItem> item;
    if (const TRichDoc* doc = TRichDoc::of(sender->document()); doc && at >= 0)
        if (const auto found = VerseMarks::ItemAtPosition(*doc, at)) {
            // The index is checked against the item list before use. When it lies outside, item
            // stays unset and the tag below stays empty, which the later steps treat as a click on
            // plain ground.
            const QList<TRichItem> items = found->first.items();
            if (found->second >= 0 && found->second < items.size())
                item = items.at(found->second);
        }
    const QString tag = item ? item->tag() : QString();
    if (m_currentViewType == vtParallel)
        m_compareViewClickedVolume = ExtractVolumeFromURL(tag, m_defaultVolume);
    // Null outside the parallel kind. The copy entries and their captions rely on this to name a
    // Bible only where several are shown side by side.
    TVolume* clicked = m_currentViewType == vtParallel ? m_compareViewClickedVolume : nullptr;

    // Deleting the old menu also deletes its submenus, the actions it created and their
    // connections. The view's shared actions, such as actParallelSelect, are merely added to the
    // menu, which does not own them, so they outlive it.
    delete m_readerPopup;
    m_readerPopup = new QMenu(this);
    m_readerPopup->setObjectName(u"mnuReaderPopup"_s);
    QMenu* menu = m_readerPopup;

    // The verse the commands act on, kept inside the shown chapter.
    if (m_currentChapter >= 1 && m_currentChapter <= CHAPTER_COUNT) {
        const int first = GlobalUtils::verseFromChapterIndex(m_currentChapter);
        const int count = gc_VsPerCh[std::size_t(m_currentChapter)];
        // GetVerseNumber's answer counts within the chapter, while m_currentRSVerse is an index
        // over the whole versification. In a chapter that starts at index 100 and has 20 verses,
        // verse 5 gives 104. An answer outside 1 to 20 keeps the earlier verse, unless that one
        // lies outside 100 to 119; then the chapter's first verse is taken.
        if (verse >= 1 && verse <= count)
            m_currentRSVerse = first + verse - 1;
        if (m_currentRSVerse < first || m_currentRSVerse > first + count - 1)
            m_currentRSVerse = first;
    }

    // Where searches run.
    QString description;
    m_searchVolumes.clear();
    if (OnSearchInfos)
        OnSearchInfos(this, description, m_searchVolumes);
    // The first Bible of the list stands for the search in captions and in the lemma checks.
    // Without a list from OnSearchInfos, the clicked column's Bible is used, then the current one,
    // and the list is made to hold just that Bible.
    m_searchVolume = m_searchVolumes.isEmpty() ? nullptr : m_searchVolumes.first();
    if (!m_searchVolume) {
        m_searchVolume = clicked ? clicked : m_currentVolume;
        description = m_searchVolume ? m_searchVolume->Description : QString();
        if (m_searchVolume)
            m_searchVolumes = {m_searchVolume};
    }
    description = Cut50(description);
    const QString inBible = u" ["_s + description + u"]"_s;
    const bool canSearch = m_searchVolume != nullptr;

    QString word = RvGetWordAt(sender->textCursor(), at);
    // The code goes into the action's data as an int, which is how the triggered handler at the
    // end of this method recognises a numbered command. The Bible travels as a void pointer in a
    // property; where the property is not set, reading it back gives null.
    const auto addItem = [menu](QMenu* to, const QString& caption, int code, TVolume* vol = nullptr) {
        QAction* a = to->addAction(caption);
        a->setData(code);
        if (vol)
            a->setProperty("qvVolume", QVariant::fromValue(static_cast<void*>(vol)));
        Q_UNUSED(menu);
        return a;
    };

    // 1..4: the parallel arrangement.
    if (m_currentViewType == vtParallel) {
        menu->addAction(actParallelSelect);
        QFont f = menu->font();
        f.setBold(true);
        actParallelSelect->setFont(f);
        menu->addAction(actParHorizontal);
        menu->addAction(actParVertical);
        menu->addAction(actParCompare);
        menu->addSeparator();
        // The base and secondary marks concern one column, so they are offered only when the click
        // hit a tagged item and its Bible is known.
        if (!tag.isEmpty() && clicked) {
            actParBase->setCheckable(true);
            actParSecondary->setCheckable(true);
            actParBase->setChecked(IsParBase());
            actParSecondary->setChecked(IsParSecondary());
            menu->addAction(actParBase);
            menu->addAction(actParSecondary);
            menu->addSeparator();
        }
    }

    // 5..10: word study and the find entries.
    const bool notSearchable = tag.contains(u"_NB_"_s) || tag.contains(u"_ORIGTRANSLIT_"_s) ||
                               tag.contains(u"_ORIGGLOSS_"_s) || tag.contains(u"_LEMTRANSLIT_"_s);
    // These fields belong to the view and outlive the menu. They are emptied first so that a value
    // from an earlier click can't be searched or looked up through this menu.
    for (auto* arr : {&m_searchPatternW_strong, &m_searchPatternW_morph, &m_searchPatternW_lemma,
                      &m_searchPatternW_lookup_Strong, &m_searchPatternW_lookup_Morph, &m_searchPatternW_lookup_Lemma})
        arr->fill(QString());
    m_searchPatternW_lemma_or_lemma.clear();
    m_searchPatternW_strong_or_lemma.clear();
    m_searchPatternW_lookup_OrigWord_NF.clear();
    if (notSearchable) {
        m_searchPatternW.clear();
        QAction* nb = menu->addAction(_rcw(u"rc_main_mnu_nb"_s));
        nb->setObjectName(u"mnuNotSearchable"_s);
        nb->setEnabled(false);
        // The note that the text can't be searched is shown only when there is a word it could
        // refer to.
        nb->setVisible(!word.isEmpty());
    } else {
        const QString morph1 = GlobalUtils::ExtractTagFromUrl(tag, u"_MORPH_"_s);
        // When the clicked word is itself the morphology code of its tag, it must be searched as
        // morphology, so it gets the m/ prefix. A word V-PAI under a tag whose _MORPH_ value is
        // V-PAI becomes m/V-PAI, in the pattern as in the captions.
        if (!word.isEmpty() && word == morph1)
            word = u"m/"_s + word;
        // Only the part before a carriage return is kept, so that pattern and caption stay on one
        // line.
        if (const qsizetype cr = word.indexOf(u'\r'); cr >= 0)
            word.truncate(cr);
        m_searchPatternW = word;
        if (!word.isEmpty()) {
            QAction* study = addItem(menu, Fmt(u"rc_wordstudy_rightclick"_s, Cut50(word)) + inBible, 200);
            // A second study can't be started from here while one is running.
            study->setEnabled(!g_WordStudy.IsBusy());
            menu->addSeparator();
        }
        // The entry is created even without a word and then hidden, so it can be found by its
        // object name in either case. With a word but no Bible it stays visible and disabled.
        QAction* find = addItem(menu, Fmt(u"rc_main_mnu_find"_s, Cut50(word)) + inBible, 1);
        find->setObjectName(u"mnuFindWord"_s);
        find->setVisible(!word.isEmpty());
        find->setEnabled(canSearch);
        QString heldLemma;
        if (item && canSearch) {
            // A tag can carry up to six groups of values. Group g stores its patterns at index g -
            // 1 and uses the codes 20 + g, 30 + g and 40 + g: the Strong's value of group 2 goes
            // to index 1 and runs as code 22. CommandAvailable covers these codes with its range
            // 21 to 46.
            for (int g = 1; g <= 6; ++g) {
                const QString strong = GlobalUtils::ExtractTagFromUrl(tag, GroupMarker(u"STRONG"_s, g));
                const QString morph = GlobalUtils::ExtractTagFromUrl(tag, GroupMarker(u"MORPH"_s, g));
                const QString lemma = GlobalUtils::ExtractTagFromUrl(tag, GroupMarker(u"LEMMA"_s, g));
                const auto gen = [&](const QString& value, const QString& prefix, const QString& suffix,
                                     QString& field, int code, const QString& caption) {
                    // An empty value gets no entry, and neither does one equal to the clicked
                    // word, because the plain find entry above already searches for it.
                    if (value.isEmpty() || value == m_searchPatternW)
                        return;
                    field = prefix + value + suffix;
                    addItem(menu, Fmt(u"rc_main_mnu_find"_s, caption + u": "_s + Cut50(value)) + inBible, code);
                };
                gen(strong, QString(), QString(), m_searchPatternW_strong[std::size_t(g - 1)], 20 + g, u"Strongs"_s);
                gen(morph, u"m/"_s, QString(), m_searchPatternW_morph[std::size_t(g - 1)], 30 + g, _rcw(u"rc_morph"_s));
                // The suffix follows the morphology code of the same group: a code that starts
                // with a percent sign gives %*, any other, or none, gives @*. The lemma logos with
                // the morphology N-NSM thus becomes m/logos@*.
                gen(lemma, u"m/"_s, morph.startsWith(u'%') ? u"%*"_s : u"@*"_s,
                    m_searchPatternW_lemma[std::size_t(g - 1)], 40 + g, _rcw(u"rc_lemma"_s));
                // Only the first group's lemma is kept for the combined entries below, which go
                // with the first group's Strong's number.
                if (g == 1)
                    heldLemma = lemma;
            }
            const QString strong1 = GlobalUtils::ExtractTagFromUrl(tag, u"_STRONG_"_s);
            const bool hebrew = strong1.startsWith(u'H', Qt::CaseInsensitive);
            QString lemma = heldLemma;
            // The tag has no lemma of its own, so one is derived from the Strong's number. If that
            // yields nothing, both this entry and the combined one are left out.
            if (lemma.isEmpty() && !strong1.isEmpty()) {
                lemma = StrongsToLemma(strong1);
                if (!lemma.isEmpty()) {
                    // A number starting with H, in either case, is taken as Hebrew and searched
                    // with both suffixes, because the tag gives no morphology to choose by. For a
                    // lemma X this gives m/X@* OR m/X%*, while a Greek number gives m/X@* alone.
                    m_searchPatternW_lemma_or_lemma =
                        u"m/"_s + lemma + u"@*"_s + (hebrew ? u" OR m/"_s + lemma + u"%*"_s : QString());
                    QAction* a = addItem(menu, Fmt(u"rc_main_mnu_find"_s, _rcw(u"rc_lemma"_s) + u": "_s + lemma) +
                                                   inBible, 50);
                    a->setToolTip(_rcw(u"rc_strong_to_lemma_hint"_s));
                    // The entry needs a Bible with lemmas. The pointer can be used without a check
                    // because this block runs only when canSearch is true.
                    a->setEnabled(m_searchVolume->HasLemma());
                }
            }
            if (!strong1.isEmpty() && !lemma.isEmpty()) {
                // The combined pattern also finds text that carries only one of the two marks. G26
                // with the lemma X gives G26 OR m/X@*. The lemma may come from the tag itself or
                // from the derivation above.
                m_searchPatternW_strong_or_lemma = strong1 + u" OR m/"_s + lemma + u"@*"_s +
                                                   (hebrew ? u" OR m/"_s + lemma + u"%*"_s : QString());
                QAction* a = addItem(menu, Fmt(u"rc_main_mnu_find"_s, _rcw(u"rc_strongs_or_lemma"_s) + u": "_s +
                                                                          strong1 + u" OR "_s + lemma) +
                                               inBible,
                                     51);
                a->setToolTip(_rcw(u"rc_strong_to_lemma_hint"_s));
                a->setEnabled(m_searchVolume->HasLemma());
            }
        }
    }

    // 11..14: book searches and lookups.
    const TBCV itemBCV = item ? GetItemBCV(&item->part(), item->index()) : TBCV{};
    if (!word.isEmpty() || !itemBCV.isZero())
        menu->addSeparator();
    if (!word.isEmpty() && !notSearchable) {
        m_searchPatternBk = word;
        QMenu* sub = menu->addMenu(Fmt(u"rc_bksearch"_s, Cut50(word)));
        // DisableUnboundEntries recognises the book-search submenus by this property, since a
        // submenu's entry has no command code.
        sub->setProperty("qvBookSearch", true);
        sub->setToolTip(_rcw(u"rc_bksearch_hint"_s));
        PopulateSearchMenu(sub, false);
    }
    if (!itemBCV.isZero()) {
        // The reference has its own field beside m_searchPatternBk, because one menu can offer
        // both a word search and a reference search. OnBookSearchClick picks between them by
        // isRef.
        m_searchPatternBkRef = GlobalUtils::VerseTextRefFromBCV(_BCVR(itemBCV), 1);
        QMenu* sub = menu->addMenu(Fmt(u"rc_bksearch_ref"_s, m_searchPatternBkRef));
        sub->setProperty("qvBookSearch", true);
        sub->setToolTip(_rcw(u"rc_bksearch_ref_hint"_s));
        PopulateSearchMenu(sub, true);
    }
    if (item) {
        // The submenu is created empty and filled only when it opens, so building the menu does
        // not query the dictionaries. Its code is held by the connection and not put in the
        // action's data; lookup codes such as 1, 4 or 100 may therefore equal command codes
        // without running those commands.
        const auto lookupMenu = [this](QMenu* parent, const QString& caption, int code) {
            QMenu* sub = parent->addMenu(caption);
            sub->setObjectName(u"mnuLookupList"_s + QString::number(code));
            connect(sub, &QMenu::aboutToShow, this, [this, sub, code] { OnLookupWordPopup(sub, code); });
            return sub;
        };
        static const QStringList markers = {u"_STRONG_"_s,  u"_MORPH_"_s,   u"_LEMMA_"_s,         u"_LEMTRANSLIT_"_s,
                                            u"_ORIGWORD_"_s, u"_ORIGLANG_"_s, u"_ORIGTRANSLIT_"_s, u"_ORIGGLOSS_"_s};
        const bool anyValue = std::any_of(markers.begin(), markers.end(), [&](const QString& m) {
            return !GlobalUtils::ExtractTagFromUrl(tag, m).isEmpty();
        });
        if (word.isEmpty() && !anyValue) {
            // Nothing to look up: the word's lookup only (hidden without a word).
            lookupMenu(menu, Fmt(u"rc_bookview_lookup"_s, QString()), 1)->menuAction()->setVisible(false);
        } else {
            QMenu* lookups = menu->addMenu(_rcw(u"rc_lookup"_s));
            lookups->setObjectName(u"mnuLookup"_s);
            if (!word.isEmpty()) {
                lookupMenu(lookups, Fmt(u"rc_bookview_lookup"_s, Cut50(word)), 1);
                m_searchPatternW_lookup_OrigWord_NF = Cut50(word);
                lookupMenu(lookups, GlobalUtils::FormatSafe(_rcw(u"rc_bookview_lookup_nf"_s),
                                                            {_rcw(u"rc_word_nf"_s), Cut50(word)}),
                           100);
            } else {
                // With no word under the pointer, the original-language text of the tag takes its
                // place, from _ORIGLANG_ or else from _ORIGWORD_. Whatever follows a \par mark is
                // dropped.
                QString orig = GlobalUtils::ExtractTagFromUrl(tag, u"_ORIGLANG_"_s);
                if (orig.isEmpty())
                    orig = GlobalUtils::ExtractTagFromUrl(tag, u"_ORIGWORD_"_s);
                if (const qsizetype par = orig.indexOf(u"\\par"_s); par >= 0)
                    orig.truncate(par);
                orig = Cut50(orig);
                // Removing punctuation also removes the three dots that Cut50 adds to a long text,
                // so they don't get into the lookup value.
                orig.remove(QRegularExpression(u"[\\p{P}]"_s));
                orig = orig.trimmed();
                // LookupText returns m_searchPatternW for code 1, so the text must be stored here
                // for that submenu to find it.
                m_searchPatternW = orig;
                m_searchPatternW_lookup_OrigWord_NF = orig;
                if (!orig.isEmpty()) {
                    lookupMenu(lookups, Fmt(u"rc_bookview_lookup"_s, orig), 1);
                    lookupMenu(lookups, GlobalUtils::FormatSafe(_rcw(u"rc_bookview_lookup_nf"_s),
                                                                {_rcw(u"rc_word_nf"_s), orig}),
                               100);
                }
            }
            for (int g = 1; g <= 6; ++g) {
                // Each group takes three consecutive codes from 2 on: group 1 has 2, 3 and 4,
                // group 6 has 17, 18 and 19. LookupText reverses this sum, so the two must change
                // together.
                const int base = 2 + (g - 1) * 3;
                const struct {
                    QString marker, caption;
                    std::array<QString, 6>* field;
                    int code;
                } gens[] = {{GroupMarker(u"STRONG"_s, g), u"Strongs"_s, &m_searchPatternW_lookup_Strong, base},
                            {GroupMarker(u"MORPH"_s, g), _rcw(u"rc_morph"_s), &m_searchPatternW_lookup_Morph, base + 1},
                            {GroupMarker(u"LEMMA"_s, g), _rcw(u"rc_lemma"_s), &m_searchPatternW_lookup_Lemma, base + 2}};
                for (const auto& gen : gens) {
                    const QString value = GlobalUtils::ExtractTagFromUrl(tag, gen.marker);
                    if (value.isEmpty())
                        continue;
                    (*gen.field)[std::size_t(g - 1)] = value;
                    lookupMenu(lookups, Fmt(u"rc_bookview_lookup"_s, gen.caption + u": "_s + value), gen.code);
                }
                // For the first group a missing lemma is derived from the Strong's number, as for
                // the find entries. It takes code 4, the lemma code of group 1, which is free
                // because the loop above found no lemma.
                if (g == 1 && m_searchPatternW_lookup_Lemma[0].isEmpty()) {
                    const QString strong1 = GlobalUtils::ExtractTagFromUrl(tag, u"_STRONG_"_s);
                    const QString lemma = strong1.isEmpty() ? QString() : StrongsToLemma(strong1);
                    if (!lemma.isEmpty()) {
                        m_searchPatternW_lookup_Lemma[0] = lemma;
                        lookupMenu(lookups, Fmt(u"rc_bookview_lookup"_s, _rcw(u"rc_lemma"_s) + u": "_s + lemma), 4);
                    }
                }
            }
        }
        menu->addSeparator();
    }

    // 15, 16: cross references.
    const QString rsRef = GlobalUtils::verseTextRefFromIndex(int16_t(m_currentRSVerse), 1, 0);
    QAction* addXref = addItem(menu, Fmt(u"rc_main_mnu_addxef"_s, rsRef), 130);
    addXref->setObjectName(u"mnuAddXRef"_s);
    // A cross reference under the pointer may be deleted when one of the
    // reader's sets the view shows holds it; the caption names its target.
    FRClickHandlerDelXRef = tag.contains(u"_XREF_"_s) ? tag : QString();
    if (const TBCVR pair = TBXrefs::ParseXRefRvTag(FRClickHandlerDelXRef); !pair.fBCV.isZero()) {
        const QList<TBXrefs*> shown = ShownUserXRefs();
        const bool held = std::any_of(shown.begin(), shown.end(), [&](const TBXrefs* set) { return set->Contains(pair); });
        if (held) {
            QString target;
            try {
                // A pair without a target names its source verse instead.
                target = GlobalUtils::VerseTextRefFromBCV(_BCVSpan2BCVR(pair.tBCV.isZero() ? pair.fBCV : pair.tBCV), 1);
            } catch (const ERangeError&) {
                // a target beyond the versification: the entry names none
            }
            QAction* del = menu->addAction(Fmt(u"rc_main_mnu_delxref"_s, target));
            del->setObjectName(u"mnuDelXRef"_s);
            del->setEnabled(bool(StudyToolServices()->DeleteXRef));
            // After the menu closed, as the numbered commands.
            connect(del, &QAction::triggered, this,
                    [this] { QMetaObject::invokeMethod(this, [this] { OnDeleteXRef(); }, Qt::QueuedConnection); });
        }
    }

    // 17..22: copying and selecting.
    menu->addSeparator();
    QAction* copySel = addItem(menu, _rcw(u"rc_main_mnu_copy_selection"_s), 100);
    copySel->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_C));
    copySel->setEnabled(sender->textCursor().hasSelection());
    const QString bibleSuffix = clicked ? u" ["_s + clicked->Description + u"]"_s : QString();
    // The clicked Bible is attached, so that in the parallel kind the copy is asked for from the
    // column that was clicked.
    QAction* copyVerse = addItem(menu, _rcw(u"rc_main_mnu_copy"_s) + u" "_s + rsRef + bibleSuffix, 4, clicked);
    copyVerse->setObjectName(u"mnuCopyVerse"_s);
    QMenu* until = menu->addMenu(Fmt(u"rc_main_mnu_copy_until"_s, rsRef + bibleSuffix));
    until->setObjectName(u"mnuCopyUntil"_s);
    if (m_currentChapter >= 1 && m_currentChapter <= CHAPTER_COUNT) {
        const int last = GlobalUtils::verseFromChapterIndex(m_currentChapter) + gc_VsPerCh[std::size_t(m_currentChapter)] - 1;
        // Lists the verses after the current one up to the chapter's end. In a 20-verse chapter
        // starting at index 100, with verse 5 (index 104) current, the loop runs from 105 to 119
        // and gives 15 entries. The label comes from the verse's number, while the handler gets
        // its index. On the last verse the submenu stays empty and is disabled.
        for (int v = m_currentRSVerse + 1; v <= last; ++v) {
            QAction* a = until->addAction(QString::number(GlobalUtils::verseFromVerseIndex(v)));
            connect(a, &QAction::triggered, this, [this, v, clicked] { OnHtmlRightClick2(v, clicked); });
        }
    }
    until->setEnabled(!until->isEmpty());
    const QString chRef = GlobalUtils::chapterTextRefFromindex(int16_t(m_currentChapter));
    addItem(menu, _rcw(u"rc_main_mnu_copy"_s) + u" "_s + chRef + u" ("_s + _rcw(u"rc_main_mnu_chapter"_s) + u")"_s +
                      bibleSuffix,
            5, clicked);
    addItem(menu, _rcw(u"rc_main_mnu_copy_special"_s), 61);
    menu->addSeparator();
    QAction* selAll = addItem(menu, _rcw(u"rc_mnu_search_select_all"_s), 101);
    selAll->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_A));
    menu->addSeparator();

    // 23..26: verse lists and other views.
    m_BcvrSelVerses = SelectionExists() ? GetSelectedVerses() : TBCVR{};
    const QString selRef = GlobalUtils::VerseTextRefFromBCV(
        m_BcvrSelVerses.fBCV.isZero() ? _BCVR(m_currentRSVerse) : m_BcvrSelVerses, 1);
    QList<TfmBibleView*> views;
    if (OnGetAllBibleViews)
        OnGetAllBibleViews(this, views);
    // This view is taken out, so an empty list means there is no other view to send verses to.
    // Where targets are listed, the view's own entry is added separately and comes first.
    views.removeAll(this);
    const auto listTargets = [&](const QString& caption, bool vref) {
        if (views.isEmpty()) {
            // With no other view a plain entry is enough. The selection's entry runs as numbered
            // command 54, while the link's entry needs a handler of its own, because that code
            // doesn't say which range is meant.
            QAction* a = vref ? menu->addAction(caption) : addItem(menu, caption, 54);
            a->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
            if (vref)
                connect(a, &QAction::triggered, this, [this] { OnMoveToListClick_VREF(this); });
            return;
        }
        QMenu* sub = menu->addMenu(caption);
        QAction* own = sub->addAction(Hint.isEmpty() ? windowTitle() : Hint);
        own->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_L));
        connect(own, &QAction::triggered, this, [this, vref] { vref ? OnMoveToListClick_VREF(this) : OnMoveToListClick(this); });
        for (TfmBibleView* v : views) {
            // Another view may be closed before the entry is chosen. The guarded pointer is then
            // null and the entry does nothing.
            QPointer<TfmBibleView> target(v);
            QAction* a = sub->addAction(v->Hint.isEmpty() ? v->windowTitle() : v->Hint);
            connect(a, &QAction::triggered, this, [this, target, vref] {
                if (target)
                    vref ? OnMoveToListClick_VREF(target) : OnMoveToListClick(target);
            });
        }
    };
    // The study tools' editor entries, filled now (so that the entry is
    // enabled only with an editor to paste to) and again as the submenu
    // opens: its entries copy the verses given last.
    const auto pasteToEditor = [&](const QString& caption, bool vref) {
        QMenu* sub = menu->addMenu(caption);
        sub->setObjectName(vref ? u"mnuPasteToEditorVRef"_s : u"mnuPasteToEditor"_s);
        vref ? OnPasteToEditorVRefPopup(sub) : OnPasteToEditorPopup(sub);
        connect(sub, &QMenu::aboutToShow, this,
                [this, sub, vref] { vref ? OnPasteToEditorVRefPopup(sub) : OnPasteToEditorPopup(sub); });
    };
    listTargets(Fmt(u"rc_mnu_copy_to_list"_s, selRef), false);
    pasteToEditor(Fmt(u"rc_mnu_paste_to_editor"_s, selRef), false);
    m_BcvrUtil = {};
    // The link's range must be set before the two entries below, as OnPasteToEditorVRefPopup reads
    // m_BcvrUtil at once. It stays empty for an item that is neither a link nor a cross reference,
    // and those entries are then left out.
    if (item && (!FRClickHandlerDelXRef.isEmpty() || item->isLink()))
        m_BcvrUtil = LinkRangeOf(tag, item->text(), m_currentRSVerse);
    if (!m_BcvrUtil.fBCV.isZero()) {
        const QString linkRef = GlobalUtils::VerseTextRefFromBCV(m_BcvrUtil, 1);
        listTargets(Fmt(u"rc_mnu_copy_to_list"_s, linkRef), true);
        pasteToEditor(Fmt(u"rc_mnu_paste_to_editor"_s, linkRef), true);
    }
    if (!views.isEmpty()) {
        // The start of the link's range comes before the current verse. The value is copied into
        // the handlers, so the verse opened is the one named in the caption.
        const int shown = m_BcvrUtil.fBCV.isZero() ? m_currentRSVerse : _VerseFromBCV(m_BcvrUtil.fBCV);
        QMenu* sub = menu->addMenu(Fmt(u"rc_main_mnu_view_in_bibleview"_s,
                                       GlobalUtils::verseTextRefFromIndex(int16_t(shown), 1, 0)));
        for (TfmBibleView* v : views) {
            QPointer<TfmBibleView> target(v);
            QAction* a = sub->addAction(v->Hint.isEmpty() ? v->windowTitle() : v->Hint);
            connect(a, &QAction::triggered, this, [target, shown] {
                if (target)
                    target->DisplayVerseCurrentView(shown);
            });
        }
    }

    // 27..29: options, toolbar, close.
    menu->addSeparator();
    if (auto* options = findChild<QAction*>(u"actOptions"_s))
        menu->addAction(options);
    if (auto* icons = findChild<QAction*>(u"actShowHideViewerIcons"_s)) {
        // isHidden tells whether the toolbar itself was hidden; isVisible would also be false
        // while a parent is not shown.
        icons->setChecked(!tlbxBible->isHidden());
        menu->addAction(icons);
    }
    menu->addSeparator();
    QAction* close = addItem(menu, _rcw(u"rc_main_mnu_closeview"_s), 10);
    close->setObjectName(u"mnuCloseView"_s);

    // An entry whose command has no receiver in this program is shown
    // disabled rather than doing nothing when chosen.
    DisableUnboundEntries(menu);

    // Every item with a command code runs it.
    connect(menu, &QMenu::triggered, this, [this](QAction* a) {
        // Actions without an int code, such as the verses of the copy-until submenu, have their
        // own connections and are passed over here.
        if (!a || !a->data().isValid() || a->data().typeId() != QMetaType::Int)
            return;
        auto* vol = static_cast<TVolume*>(a->property("qvVolume").value<void*>());
        // After the menu closed: a command may close the view.
        QMetaObject::invokeMethod(this, [this, code = a->data().toInt(), vol] { OnHtmlRightClick(code, vol); },
                                  Qt::QueuedConnection);
    });
    return menu;
}

// Gives the verse range a link stands for, trying the cross-reference tag first and the visible
// text second. A result with a zero fBCV means there is none, which is what the caller tests.
TBCVR TfmBibleView::LinkRangeOf(const QString& tag, const QString& text, int rsVerse)
{
    // A cross reference carries its pair in the tag: from the source to the
    // target, each with the span of further verses. The other end of the
    // pair than the verse the menu acts on is the one to offer.
    if (const TBCVR pair = TBXrefs::ParseXRefRvTag(tag); !pair.fBCV.isZero()) {
        const TBCV source = pair.fBCV;
        const TBCV target = pair.tBCV.isZero() ? source : pair.tBCV;
        try {
            // For a pair from Genesis 1:1 to John 1:1, a menu on Genesis 1:1 offers John 1:1, and
            // a menu on any other verse offers Genesis 1:1.
            TBCVR range = _BCVSpan2BCVR(_VerseFromBCV(source) == rsVerse ? target : source);
            // The conversion has turned the span into the end of the range, so it is cleared from
            // the start. A single verse gets its start as its end, and the caller receives both
            // ends filled.
            range.fBCV.setSpan(0);
            if (range.tBCV.isZero())
                range.tBCV = range.fBCV;
            return range;
        } catch (const ERangeError&) {
            return {};  // a pair beyond the versification
        }
    }
    int16_t f = 0, t = 0;
    // A reference to one verse leaves t at zero; the range then starts and ends at f.
    if (Utils::parseVerseReference(text, f, t) && f > 0)
        return _BCVR(f, t > 0 ? t : f);
    return {};
}

void TfmBibleView::OnPasteToEditorPopup(QMenu* menu)
{
    // The same choice as for the caption in BuildReaderPopup, so the entry pastes the verses it
    // names.
    const TBCVR range = m_BcvrSelVerses.fBCV.isZero() ? _BCVR(m_currentRSVerse) : m_BcvrSelVerses;
    FillPasteToEditor(menu, range);
}

void TfmBibleView::OnPasteToEditorVRefPopup(QMenu* menu) { FillPasteToEditor(menu, m_BcvrUtil); }

// Runs while the menu is built and again whenever the submenu opens. The old entries are cleared
// first, or they would be listed twice.
void TfmBibleView::FillPasteToEditor(QMenu* menu, const TBCVR& range)
{
    if (!menu)
        return;
    menu->clear();
    // The Bible: the clicked column's in the parallel kind, else the
    // current or the default Bible, whichever holds the first verse (the
    // keys held may ask for the current one).
    TVolume* vol = m_currentViewType == vtParallel && m_compareViewClickedVolume
                       ? m_compareViewClickedVolume
                       : TVolume::ChooseVolume(m_currentVolume, m_defaultVolume, false, range.fBCV,
                                               QGuiApplication::queryKeyboardModifiers());
    // When no Bible was chosen for the first verse, the current one is used, then the default.
    // With neither, or with an empty range, the submenu stays empty.
    if (!vol)
        vol = m_currentVolume ? m_currentVolume : m_defaultVolume;
    const auto services = StudyToolServices();
    if (services->PopulatePasteToEditor && !range.fBCV.isZero() && vol)
        services->PopulatePasteToEditor({range}, menu, {vol});
    // An entry disabled while the menu is being built can't be opened, so it stays disabled until
    // the next right click builds a new menu.
    menu->menuAction()->setEnabled(!menu->isEmpty());
}

// Tells whether a numbered command has something to carry it out. Codes not listed count as
// available, so a new command that depends on a callback needs its own case here, or its entry
// will be enabled without a receiver.
bool TfmBibleView::CommandAvailable(int code) const
{
    if (code == 1 || code == 50 || code == 51 || (code >= 21 && code <= 46))
        return bool(OnSearch);
    switch (code) {
    case 2: return bool(OnEditFootNotes);
    case 8: return bool(OnMoveContentToNotes);
    case 10: return bool(OnCloseView);
    case 61: return bool(OnCopyVerse) || CopyVersesWindowBound();
    case 130: return bool(StudyToolServices()->AddXRef);
    case 200: return bool(OnWordStudy);
    default: return true;
    }
}

void TfmBibleView::DisableUnboundEntries(QMenu* menu) const
{
    // Only the top level is examined. That is enough because BuildReaderPopup puts its coded
    // entries directly into the main menu; of the submenus, just the book searches are checked,
    // through their property.
    for (QAction* a : menu->actions()) {
        if (QMenu* sub = a->menu()) {
            // The book-search submenus need a book search to run.
            if (sub->property("qvBookSearch").toBool() && !OnBookSearch)
                a->setEnabled(false);
            continue;
        }
        if (a->data().isValid() && a->data().typeId() == QMetaType::Int && !CommandAvailable(a->data().toInt()))
            a->setEnabled(false);
    }
}

void TfmBibleView::HandleRightClickContextMenu(int X, int Y, QTextEdit* sender)
{
    QMenu* menu = BuildReaderPopup(X, Y, sender);
    if (!menu)
        return;
    // A hover tip still waiting to appear, or already shown, would get in the way of the menu.
    if (m_hoverTimer)
        m_hoverTimer->stop();
    if (const auto tip = ReaderLinkServices()->TipWindow)
        tip->HideMe(0);
    // The popup takes over the mouse, so the view may not get the release of the button; the
    // pressed state is ended here.
    FMouseDown = false;
    // The small offset normally keeps the pointer off the first entry as the menu opens.
    menu->popup(QCursor::pos() + QPoint(2, 2));
}

// Fills a book-search submenu for the word, or for the reference when isRef is set. The tags 0 to
// 3 are the fixed scopes, 10000 and up the saved sets, 20000 and up the saved layouts;
// OnBookSearchClick decodes them.
void TfmBibleView::PopulateSearchMenu(QMenu* menu, bool isRef)
{
    // A disabled action serves as a heading within the menu.
    const auto label = [menu](const QString& key, const QString& hint = {}) {
        QAction* a = menu->addAction(_rcw(key));
        a->setEnabled(false);
        if (!hint.isEmpty())
            a->setToolTip(_rcw(hint));
    };
    const auto item = [this, menu, isRef](const QString& caption, int tag) {
        QAction* a = menu->addAction(caption);
        // The caption is passed along because for saved sets and layouts it is the name to search
        // by; the tag only tells which kind it is.
        connect(a, &QAction::triggered, this, [this, caption, tag, isRef] { OnBookSearchClick(tag, caption, isRef); });
        return a;
    };
    // The saved book-search sets and book-view layouts, built-in names
    // included, in their order.
    const auto savedNames = [this](const QString& prefix) {
        QStringList names;
        // A bound callback supplies the names in place of the settings file; the two sources are
        // not merged.
        if (OnLoadSavedNames) {
            OnLoadSavedNames(names, prefix);
        } else {
            TSavedSetNames list;
            TTabsLayout::LoadSavedNames(list, Ini(), prefix, true);
            for (const TSavedSetName& n : list)
                names.append(n.name);
        }
        return names;
    };
    label(u"rc_lblModulesToSearch"_s);
    menu->addSeparator();
    item(_rcw(u"rc_cmdSWCurMod"_s), 0);
    item(_rcw(u"rc_cmdSWAllMods"_s), 2);
    menu->addSeparator();
    label(u"rc_cmdSWSavedSet"_s, u"rc_cmdSWSavedSet_Hint"_s);
    item(_rcw(u"rc_cmdSWUserSet"_s), 1);
    const QStringList sets = savedNames(u"SETS."_s);
    // The third set has index 2 and gets tag 10002. The ranges leave room for 10000 sets before
    // the tags of the layouts begin.
    for (int i = 0; i < sets.size(); ++i)
        item(sets[i], 10000 + i);
    if (sets.isEmpty())
        menu->addAction(_rcw(u"rc_no_saved_sets"_s))->setEnabled(false);
    menu->addSeparator();
    label(u"rc_cmdSWSavedLayout"_s, u"rc_cmdSWSavedLayout_Hint"_s);
    item(_rcw(u"rc_cmdSWCurModsOfBKV"_s), 3);
    const QStringList layouts = savedNames(u"BTL."_s);
    for (int i = 0; i < layouts.size(); ++i)
        item(layouts[i], 20000 + i);
    if (layouts.isEmpty())
        menu->addAction(_rcw(u"rc_no_book_view_set"_s))->setEnabled(false);
}

// Turns the tag into a scope and starts the search. Tag 10002 gives scope 4 with the caption as
// set name, tag 20000 gives scope 5 with the caption as layout name, and 0 to 3 are scopes
// themselves. The choice is kept separately for word and reference searches, and is stored even
// when no search is bound.
void TfmBibleView::OnBookSearchClick(int tag, const QString& caption, bool isRef)
{
    // TSearchWhat: 0 current module, 1 user set, 2 all modules, 3 modules
    // of the active book view, 4 a saved set, 5 a saved layout.
    int what = 0;
    QString set, layout;
    if (tag >= 0 && tag <= 3)
        what = tag;
    else if (tag >= 10000 && tag < 20000) {
        what = 4;
        set = caption;
    } else if (tag >= 20000 && tag < 30000) {
        what = 5;
        layout = caption;
    }
    (isRef ? FBSVSearchWhatRef : FBSVSearchWhat) = what;
    (isRef ? FBSVSetRef : FBSVSet) = set;
    (isRef ? FBSVLayoutRef : FBSVLayout) = layout;
    if (OnBookSearch)
        OnBookSearch(isRef ? m_searchPatternBkRef : m_searchPatternBk, set, what, isRef, layout);
}

// Maps a lookup code back to the field that BuildReaderPopup filled. For code 12, (12 - 2) / 3 is
// 3, the index of group 4, and the remainder 1 selects the morphology. Code 19 gives index 5, the
// last of the six. An unknown code gives an empty text.
QString TfmBibleView::LookupText(int code) const
{
    if (code == 1)
        return m_searchPatternW;
    if (code == 100)
        return m_searchPatternW_lookup_OrigWord_NF;
    if (code >= 2 && code <= 19) {
        const std::size_t g = std::size_t((code - 2) / 3);
        switch ((code - 2) % 3) {
        case 0: return m_searchPatternW_lookup_Strong[g];
        case 1: return m_searchPatternW_lookup_Morph[g];
        default: return m_searchPatternW_lookup_Lemma[g];
        }
    }
    return {};
}

// Fills a lookup submenu as it opens, with one entry for each dictionary that has the topic. The
// text is read from the fields at that moment, so they must still hold this menu's values.
void TfmBibleView::OnLookupWordPopup(QMenu* menu, int code)
{
    const QString text = LookupText(code);
    // True for the codes 4, 7, 10, 13, 16 and 19 and for the word lookup 100. For these the
    // dictionaries are asked with fuzzy off.
    const bool lemma = code == 100 || (code >= 2 && code <= 19 && (code - 2) % 3 == 2);
    menu->clear();
    // Qt stacks override cursors, so this call must be matched by the restore after the loop. An
    // early return in between would leave the wait cursor on.
    QApplication::setOverrideCursor(Qt::WaitCursor);
    if (gModules && !text.isEmpty()) {
        for (TModule* md : gModules->Modules()) {
            if (!dynamic_cast<TqVDictionary*>(md))
                continue;
            // Declared inside the loop so that the look-up in each dictionary starts from the same
            // values.
            bool fuzzy = !lemma, reorient = true;
            int tid = -1;
            try {
                tid = TopicExists(*md, text, fuzzy, reorient, true, false, false);
            } catch (const EQvException& e) {
                // One dictionary that cannot be read leaves the others listed.
                debug(u"Lookup in %1: %2"_s.arg(md->Abbrev(), e.Message()));
                continue;
            }
            // The look-up answers 0 when the dictionary has no such topic.
            if (tid <= 0)
                continue;
            // In a menu text a single ampersand marks a shortcut letter and is not shown, so it is
            // doubled in the abbreviation.
            QString caption = QString(md->Abbrev()).replace(u"&"_s, u"&&"_s) + u" ("_s + md->GetTopicSubject(tid) + u")"_s;
            if (caption.size() > 100)
                caption = caption.left(99) + u"..."_s;
            QAction* a = menu->addAction(caption);
            // The entry keeps a plain pointer to the module, so the module has to stay loaded for
            // as long as the entry can be chosen.
            connect(a, &QAction::triggered, this, [this, md, tid] {
                if (OnBookTopic)
                    OnBookTopic(this, md, QString::number(tid), QString());
            });
        }
    }
    QApplication::restoreOverrideCursor();
    // An empty text, missing modules and a search without result all end here, so the submenu
    // opens with a disabled line instead of nothing.
    if (menu->isEmpty())
        menu->addAction(_rcw(u"rc_nomatch"_s))->setEnabled(false);
}
