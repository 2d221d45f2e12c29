/*
 * Holds the fixed data of the view kinds and the part of their controller that handles numbers,
 * hooks and templates. When a view closes, SaveClosingViewTemplates copies its settings and its
 * panel's place to the template sections, and Retire then erases the view's own sections. A later
 * view is started from those copies by SeedNewViewSection and DockTemplateAsPlace, and
 * EraseTemplates ends their use. The store is used without a null check and is not owned, so it
 * must outlive the controller.
 */
#include "qvViewKinds.h"

#include "qvConst.h"
#include "qvLang.h"
#include "qvMemIniFile.h"

using namespace Qt::StringLiterals;

const TViewKindInfo& ViewKindInfo(TViewKind kind)
{
    // The rows are indexed by the enum's value, so they must stay in the order of TViewKind. The
    // table is static, which keeps the returned references valid.
    static const TViewKindInfo infos[] = {
        {u"_bible_view_dock_"_s, u"_bible_view_"_s, u"bibleview"_s, tcBlue, 2, u"use.dock.colors.bible"_s, 0x00EDE0BA,
         clNone, TActiveAfterClose::First},
        {u"_book_view_dock_"_s, u"_book_view_"_s, u"bookview"_s, tcOrange, 3, u"use.dock.colors.book"_s, 0x00327BE6,
         clNone, TActiveAfterClose::Neighbour},
        {u"_search_view_dock_"_s, u"_search_view_"_s, u"searchview"_s, tcGreen, 1, u"use.dock.colors.search"_s,
         0x00B8EFD3, 0x00EDE0BA, TActiveAfterClose::Neighbour},
        {u"_book_search_view_dock_"_s, u"_book_search_view_"_s, u"booksearchview"_s, tcPurple, 4,
         u"use.dock.colors.book"_s, 0x007657A8, 0x00B8EFD3, TActiveAfterClose::Neighbour},
    };
    return infos[int(kind)];
}

QString ViewKindCaption(TViewKind kind, int number)
{
    switch (kind) {
    case TViewKind::Bible: return _rcw(u"rc_bibleview_title"_s);
    case TViewKind::Book: return _rcw(u"rc_bookview_title"_s) + u" ["_s + QString::number(number) + u"]"_s;
    case TViewKind::Search:
        return GlobalUtils::FormatSafe(_rcw(u"rc_searchview_title"_s), {QString::number(number)});
    // Leaves the switch for the final return, so the function has a result on every path.
    case TViewKind::BookSearch: break;
    }
    return _rcw(u"rc_booksearchview_title"_s) + u" ["_s + QString::number(number) + u"]"_s;
}

QString ViewSection(const QObject* viewOrPanel)
{
    // The object must not be null and must already carry its final name: "_bible_view_3" gives
    // "tlbx._bible_view_3".
    return u"tlbx."_s + viewOrPanel->objectName();
}

TViewKindBase::TViewKindBase(TViewKind kind, TMemIniFile* ini) : FKind(kind), FIni(ini) {}

QString TViewKindBase::ViewTemplateSection(TViewKind kind)
{
    return u"tlbx.%1.template"_s.arg(ViewKindInfo(kind).templateName);
}

QString TViewKindBase::DockTemplateSection(TViewKind kind)
{
    return u"tlbx.%1_dock.template"_s.arg(ViewKindInfo(kind).templateName);
}

int TViewKindBase::NewNumber(const QString& dockName, const std::function<bool(const QString& panelName)>& nameTaken)
{
    if (!dockName.isEmpty()) {
        bool ok = false;
        // "_bible_view_dock_7" yields 7. A name that does not end in a positive number falls
        // through to the counter.
        const int n = dockName.mid(dockName.lastIndexOf(u'_') + 1).toInt(&ok);
        if (ok && n > 0) {
            // A layout's number is taken as it is; the counter never hands
            // it out again during this run.
            FCounter = std::max(FCounter, n);
            return n;
        }
    }
    // The counter moves before the first test, so after 7 the first candidate is 8. Without
    // nameTaken that one is accepted at once.
    do
        ++FCounter;
    while (nameTaken && nameTaken(Info().panelPrefix + QString::number(FCounter)));
    return FCounter;
}

const TViewHooks* TViewKindBase::Hooks(const QWidget* view) const
{
    // The pointer leads into the map and holds until the view's entry is erased by Retire or
    // ClearHooks.
    const auto it = FHooks.find(view);
    return it == FHooks.end() ? nullptr : &it->second;
}

bool TViewKindBase::SaveView(QWidget* view, const QString& section) const
{
    const TViewHooks* hooks = Hooks(view);
    if (!hooks || !hooks->save)
        return false;
    hooks->save(view, FIni, section);
    return true;
}

bool TViewKindBase::HasViewTemplate() const
{
    return FIni->SectionExists(ViewTemplateSection());
}

bool TViewKindBase::HasDockTemplate() const
{
    return FIni->SectionExists(DockTemplateSection());
}

QString TViewKindBase::SeedNewViewSection(const QString& section, QWidget* lastActive)
{
    QString source;
    if (HasViewTemplate()) {
        source = ViewTemplateSection();
    } else if (lastActive) {
        source = ViewSection(lastActive);
        // Without a save hook the section may be out of date, so it is not used as a source.
        if (!SaveView(lastActive, source))
            source.clear();  // a view that cannot write itself gives nothing
    }
    // The template stays in the store after the copy; EraseTemplates is a separate step.
    if (!source.isEmpty())
        GlobalUtils::IniCopySection(FIni, source, section);
    return source;
}

bool TViewKindBase::DockTemplateAsPlace(const QString& panelSection, TMemIniFile& positions) const
{
    if (!HasDockTemplate())
        return false;
    GlobalUtils::IniCopySection(&positions, DockTemplateSection(), panelSection, FIni);
    // Written after the copy, so that it replaces a hidden state the closed panel may have left.
    positions.WriteInteger(panelSection, u"Visible"_s, 1);
    return true;
}

void TViewKindBase::EraseTemplates()
{
    FIni->EraseSection(ViewTemplateSection());
    FIni->EraseSection(DockTemplateSection());
}

void TViewKindBase::SaveClosingViewTemplates(QWidget* view, const QString& panelSection, TMemIniFile& positions)
{
    const QString section = ViewSection(view);
    // The copy below reads the store, not the widget, so the view must write itself first. This
    // has to run before Retire, which drops both the section and the hooks.
    SaveView(view, section);
    GlobalUtils::IniCopySection(FIni, section, ViewTemplateSection());
    GlobalUtils::IniCopySection(FIni, panelSection, DockTemplateSection(), &positions);
}

void TViewKindBase::Retire(QWidget* view, const QString& panelSection)
{
    // The view is still asked for its object name here, so it must not have been deleted yet.
    FIni->EraseSection(ViewSection(view));
    FIni->EraseSection(panelSection);
    FHooks.erase(view);
}
