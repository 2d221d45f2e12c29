/*
 * Builds the list of tab records that a set of module tabs consists of, and stores it in or reads
 * it from an ini section. Records form a tree kept flat: a record whose pid equals another's id
 * lies in that folder, and an empty pid means top level. The grouping methods clear the list, then
 * append folders and module records made from the modules of FManager, or of gModules when no
 * manager is set, so the manager has to be set first. A virtual layout stores only kinds and an
 * order, and its records are made anew from the modules on loading. Saving, loading and ordering
 * share one lookup that turns a display name back into its section name.
 */
#include "qvTabsLayout.h"

#include "qvConst.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvModuleManager.h"

#include <QCollator>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

const QString kBtl = u"btl."_s;
const QString kRc = u"rc_"_s;

// One table serves both SaveToIni and LoadFromIni, so a kind without an entry here is lost from a
// saved virtual layout. The keys are stored in users' ini files: changing one makes the old entry
// read as false.
struct TKindKey {
    TModType type;
    QString key;
};

// The kinds a virtual layout may hold, with their keys.
const TKindKey kKindKeys[] = {
    {mtDct, u"btl.dct"_s}, {mtCmt, u"btl.cmt"_s}, {mtBook, u"btl.book"_s},
    {mtMedia, u"btl.media"_s}, {mtPlan, u"btl.plan"_s},
};

// Gives the key of one field of record n: RecKey(3, "pid") is "btl.3.pid".
QString RecKey(int n, const char* field)
{
    return u"btl.%1.%2"_s.arg(n).arg(QLatin1StringView(field));
}

// Groups and set names are both matched and sorted with this collator, so names differing only in
// case, such as "Prayer" and "prayer", compare equal and end up side by side.
QCollator CaseInsensitiveCollator()
{
    QCollator c;
    c.setCaseSensitivity(Qt::CaseInsensitive);
    return c;
}

bool StartsWithRc(const QString& name)
{
    return name.startsWith(kRc);
}

}  // namespace

// ---- Records ----

std::unique_ptr<TTabLayoutRec> TTabsLayout::CreateTabLayoutRec(const QString& id, const QString& pid, TModule* md,
                                                               const QString& caption, bool visible, bool hide,
                                                               const QString& hold_modid)
{
    auto rec = std::make_unique<TTabLayoutRec>();
    rec->id = id;
    rec->pid = pid;
    rec->md = md;
    rec->caption = caption;
    rec->visible = visible;
    rec->hide = hide;
    rec->hold_modid = hold_modid;
    return rec;
}

// Copies every field, including the plain module pointer: both records then refer to the same
// module, which neither owns.
std::unique_ptr<TTabLayoutRec> TTabsLayout::CreateTabLayoutRec(const TTabLayoutRec& rec)
{
    return std::make_unique<TTabLayoutRec>(rec);
}

void TTabsLayout::Append(std::unique_ptr<TTabLayoutRec> rec)
{
    Q_ASSERT(rec);
    FRecs.push_back(std::move(rec));
}

// An index equal to Count() appends. The bounds are checked by assertion only, so the caller must
// keep to them in release builds.
void TTabsLayout::Insert(int index, std::unique_ptr<TTabLayoutRec> rec)
{
    Q_ASSERT(rec && index >= 0 && index <= Count());
    FRecs.insert(FRecs.begin() + index, std::move(rec));
}

// Returns the direct children of pid in list order, or the top-level records for an empty pid. The
// layout still owns the records; the pointers survive an Append or Insert, since only the
// unique_ptrs move, but not the removal of their record.
QList<TTabLayoutRec*> TTabsLayout::GetTabLayoutRecs(const QString& pid) const
{
    QList<TTabLayoutRec*> recs;
    for (const auto& r : FRecs)
        if (r->pid == pid)
            recs.append(r.get());
    return recs;
}

bool TTabsLayout::HasChildren(const QString& id) const
{
    return std::any_of(FRecs.cbegin(), FRecs.cend(), [&](const auto& r) { return r->pid == id; });
}

// The module may stand in several folders, so the loop doesn't stop at the first hit. md must not
// be null: folder records have a null md and would all be renamed.
void TTabsLayout::SetTabLayoutRecCaption(const TModule* md, const QString& newCaption)
{
    for (const auto& r : FRecs)
        if (r->md == md)
            r->caption = newCaption;
}

void TTabsLayout::RemoveRecsOfModule(const TModule* md)
{
    if (VirtualLayout)
        return;
    // Destroys the records, so pointers to them from GetTabLayoutRecs must not be used afterwards.
    // A null md would match the folder records.
    std::erase_if(FRecs, [md](const auto& r) { return r->md == md; });
}

std::unique_ptr<TTabsLayout> TTabsLayout::Duplicate() const
{
    auto copy = std::make_unique<TTabsLayout>();
    copy->Name = Name;
    copy->FManager = FManager;
    for (const auto& r : FRecs)
        copy->Append(CreateTabLayoutRec(*r));
    return copy;
}

// ---- Modules ----

TModules TTabsLayout::Modules() const
{
    if (FManager)
        return FManager->Modules();
    return gModules ? gModules->Modules() : TModules();
}

// Null is a normal result: LoadFromIni then keeps the record with its stored module id instead of
// dropping it.
TModule* TTabsLayout::FindModule(const QString& id) const
{
    if (id.isEmpty())
        return nullptr;
    const TModuleManager* m = FManager ? FManager : gModules.get();
    return m ? m->GetModule(id, mtNone) : nullptr;
}

// ---- Groupings ----

void TTabsLayout::GroupByType(const TModTypes& Exclude, bool personal)
{
    Clear();
    struct TFolder {
        TModType type;
        const char* id;
        const char* key;
    };
    static const TFolder folders[] = {
        {mtDct, "DCTS", "rc_custtabs_dcts"}, {mtCmt, "CMTS", "rc_custtabs_cmts"}, {mtBook, "BKS", "rc_custtabs_bks"},
        {mtMedia, "MAPS", "rc_custtabs_maps"}, {mtPlan, "PLANS", "rc_custtabs_plans"},
    };
    // Folders are appended before any module, so they keep the order of the table above whatever
    // the modules are called.
    for (const TFolder& f : folders)
        if (!Exclude.contains(f.type))
            Append(CreateTabLayoutRec(QString::fromLatin1(f.id), QString(), nullptr,
                                      _rcw(QString::fromLatin1(f.key)), true, false, QString()));
    if (personal)
        Append(CreateTabLayoutRec(u"PERSONAL"_s, QString(), nullptr, _rcw(u"rc_custtabs_personal"_s), true, false,
                                  QString()));

    // Sorted by title with author although the tabs show the abbreviation, so captions inside a
    // folder can look unordered.
    TModules mods = Modules();
    std::stable_sort(mods.begin(), mods.end(), [](const TModule* a, const TModule* b) {
        return GlobalUtils::StrCompIU(a->GetFriendlyTitleWithAuthor(), b->GetFriendlyTitleWithAuthor()) < 0;
    });
    for (TModule* md : mods) {
        QString pid;
        // Being a user module outranks the kind: with personal set, such a dictionary goes to
        // PERSONAL and not to DCTS as well.
        if (personal && md->GetIsUserModule()) {
            pid = u"PERSONAL"_s;
        } else {
            for (const TFolder& f : folders)
                if (f.type == md->GetModType())
                    pid = QString::fromLatin1(f.id);
        }
        if (pid.isEmpty())
            continue;  // a virtual book has no folder of its own
        Append(CreateTabLayoutRec(md->ModuleID(), pid, md, md->Abbrev(), true, false, QString()));
    }
}

void TTabsLayout::GroupAllModulesByType(const TModTypes& Exclude)
{
    GroupByType(Exclude, false);
}

void TTabsLayout::GroupAllModulesByTypePersonal(const TModTypes& Exclude)
{
    GroupByType(Exclude, true);
}

// Collects the groups first and appends records only at the end, because groups are sorted by name
// while they are found in module order. A module with several values gets one record in each
// matching folder, all with the same id, so a record id alone does not identify a tab here.
void TTabsLayout::GroupByText(const TModTypes& Exclude, TSplit split, const QString& attribute,
                              const QString& emptyKey, const QString& idSuffix)
{
    Clear();
    struct TGroup {
        QString text;
        TModules mods;
    };
    // Groups in the order first met; a group is found without regard to
    // case, so the first module met names it.
    std::vector<TGroup> groups;
    const QCollator collator = CaseInsensitiveCollator();
    auto join = [&](const QString& text, TModule* md) {
        auto it = std::find_if(groups.begin(), groups.end(),
                               [&](const TGroup& g) { return collator.compare(g.text, text) == 0; });
        if (it == groups.end()) {
            groups.push_back({text, {}});
            // push_back may reallocate the vector and invalidate the iterator, hence it is set
            // again.
            it = groups.end() - 1;
        }
        // A value repeated within one attribute, such as "Greek; greek", must not list the module
        // twice in the same folder.
        if (!it->mods.contains(md))
            it->mods.append(md);
    };

    for (TModule* md : Modules()) {
        if (Exclude.contains(md->GetModType()))
            continue;
        if (split == TSplit::FirstLetter) {
            // A module without an abbreviation goes into the group with the
            // empty name rather than into its neighbour's.
            join(md->Abbrev().left(1), md);
            continue;
        }
        QString value = md->GetAttribute(attribute);
        // The replacement text passes through the same splitting as a real value, so a translation
        // holding a comma or semicolon would give more than one group.
        if (value.isEmpty())
            value = _rcw(emptyKey);
        // A backslash separates values like a semicolon does: "Bible\Maps" puts the module into
        // the two top-level groups "Bible" and "Maps", not into a nested folder. With
        // TSplit::Author, "Henry, Matthew; Wesley, John" gives two groups, while the same text as
        // a Property would give four.
        value = GlobalUtils::StringReplaceIU(value, u"\\"_s, u";"_s);
        // An author's name may hold a comma ("Henry, Matthew").
        if (split == TSplit::Property)
            value = GlobalUtils::StringReplaceIU(value, u","_s, u";"_s);
        QStringList pieces;
        GlobalUtils::SplitStringW(value, u';', pieces, true);
        for (const QString& piece : std::as_const(pieces))
            join(piece.trimmed(), md);
    }

    std::stable_sort(groups.begin(), groups.end(),
                     [&](const TGroup& a, const TGroup& b) { return collator.compare(a.text, b.text) < 0; });
    for (const TGroup& g : groups) {
        // The suffix keeps a folder's id apart from module ids and from being empty. For modules
        // without an abbreviation the group text is empty and the id is "_group_alpha_"; with an
        // empty id its modules would count as top level, and LoadFromIni would stop reading at
        // that record.
        const QString folderId = g.text + idSuffix;
        Append(CreateTabLayoutRec(folderId, QString(), nullptr, g.text, true, false, QString()));
        for (TModule* md : g.mods)
            Append(CreateTabLayoutRec(md->ModuleID(), folderId, md, md->Abbrev(), true, false, QString()));
    }
}

void TTabsLayout::GroupAllModulesByFirstLetter(const TModTypes& Exclude)
{
    GroupByText(Exclude, TSplit::FirstLetter, QString(), QString(), u"_group_alpha_"_s);
}

void TTabsLayout::GroupAllModulesByCategories(const TModTypes& Exclude)
{
    GroupByText(Exclude, TSplit::Property, u"categories"_s, u"rc_custtabs_nocategory"_s, u"_group_category_"_s);
}

void TTabsLayout::GroupAllModulesByKeywords(const TModTypes& Exclude)
{
    GroupByText(Exclude, TSplit::Property, u"keywords"_s, u"rc_custtabs_nokeyword"_s, u"_group_keyword_"_s);
}

void TTabsLayout::GroupAllModulesByPublishers(const TModTypes& Exclude)
{
    GroupByText(Exclude, TSplit::Property, u"publisher"_s, u"rc_custtabs_nopublisher"_s, u"_group_publisher_"_s);
}

void TTabsLayout::GroupAllModulesByAuthors(const TModTypes& Exclude)
{
    GroupByText(Exclude, TSplit::Author, u"author"_s, u"rc_custtabs_noauthor"_s, u"_group_author_"_s);
}

void TTabsLayout::GroupAllModulesByLanguages(const TModTypes& Exclude)
{
    GroupByText(Exclude, TSplit::Property, u"lang"_s, u"rc_custtabs_nolanguage"_s, u"_group_language_"_s);
}

void TTabsLayout::GroupAllFlat(const TModTypes& Exclude)
{
    Clear();
    for (TModule* md : Modules())
        if (!Exclude.contains(md->GetModType()))
            Append(CreateTabLayoutRec(md->ModuleID(), QString(), md, md->Abbrev(), true, false, QString()));
}

// Appends without clearing, so the layout should be empty beforehand. By type, the modules come
// kind by kind in the fixed order below; otherwise they stay in the order Modules() returns, as
// nothing is sorted here.
void TTabsLayout::CreateVirtualLayout(const TModTypes& types, TModOrder order)
{
    VirtualLayout = true;
    VirtualTypes = types;
    VirtualOrder = order;
    const TModules mods = Modules();
    auto add = [this](TModule* md) {
        Append(CreateTabLayoutRec(md->ModuleID(), QString(), md, md->Abbrev(), true, false, QString()));
    };
    if (order == moByType) {
        // A kind added to kKindKeys has to be added here too, or its modules are missing from the
        // by-type order.
        for (TModType t : {mtCmt, mtDct, mtBook, mtMedia, mtPlan})
            if (types.contains(t))
                for (TModule* md : mods)
                    if (md->GetModType() == t)
                        add(md);
        return;
    }
    for (TModule* md : mods)
        if (types.contains(md->GetModType()))
            add(md);
}

// ---- Storage ----

QString TTabsLayout::LocalizeLayoutName(const QString& name)
{
    if (!StartsWithRc(name))
        return name;
    const QString text = _rcw(name);
    // "..." is taken to mean that no text exists for the key; the name is then made readable from
    // the key itself, so "rc_my_set" becomes "my set".
    if (text != u"..."_s)
        return text;
    QString plain = name.mid(kRc.size());
    plain.replace(u'_', u' ');
    return plain;
}

// Compares each section's display name with text, ignoring case. If "rc_x" is shown as "By kind",
// the text "BTL.By kind" yields the section "BTL.rc_x". Without a match the text comes back
// unchanged, which covers both raw section names and sets not saved yet.
QString TTabsLayout::GetSectionFromLocalizedTabDescription(const TMemIniFile* ini, const QString& text,
                                                           const QString& prefix)
{
    for (const QString& s : ini->ReadSections()) {
        // Skips sections of other kinds and one that is the bare prefix with no name after it.
        if (s.size() <= prefix.size() || !s.startsWith(prefix, Qt::CaseInsensitive))
            continue;
        const QString display = prefix + LocalizeLayoutName(s.mid(prefix.size()));
        if (display.compare(text, Qt::CaseInsensitive) == 0)
            return s;
    }
    return text;
}

void TTabsLayout::SaveToIni(TMemIniFile* ini, const QString& section) const
{
    // Saving under a display name writes into the section that name stands
    // for: writing beside it would leave two sets of one name once the
    // built-in set is made again at the next start.
    const QString target = GetSectionFromLocalizedTabDescription(ini, section, kBtl);
    // Entries that don't begin with "btl.", such as the "order" and "visible" that SaveLayoutOrder
    // writes, are not part of the layout and have to survive the save. They must be read before
    // EraseSection, which is needed so that a layout that has become shorter leaves no old records
    // behind.
    QList<std::pair<QString, QString>> kept;
    for (const QString& line : ini->ReadSectionValues(target)) {
        const qsizetype eq = line.indexOf(u'=');
        const QString name = eq < 0 ? line : line.left(eq);
        if (name.left(4).compare(kBtl, Qt::CaseInsensitive) != 0)
            kept.append({name, eq < 0 ? QString() : line.mid(eq + 1)});
    }
    ini->EraseSection(target);
    for (const auto& [name, value] : kept)
        ini->WriteString(target, name, value);

    // Only the rule is stored, not the records, so modules installed later appear in the set by
    // themselves.
    if (VirtualLayout) {
        ini->WriteString(target, u"btl.virtual"_s, u"1"_s);
        for (const TKindKey& k : kKindKeys)
            if (VirtualTypes.contains(k.type))
                ini->WriteString(target, k.key, u"1"_s);
        ini->WriteString(target, u"btl.order.alpha"_s, VirtualOrder == moAlpha ? u"1"_s : u"0"_s);
        return;
    }
    // n counts written records, not list positions, because LoadFromIni stops at the first missing
    // id: a gap left by an invisible record would cut off everything after it.
    int n = 0;
    for (const auto& r : FRecs) {
        if (!r->visible)
            continue;
        ini->WriteString(target, RecKey(n, "id"), r->id);
        ini->WriteString(target, RecKey(n, "pid"), r->pid);
        // A module's caption is not stored, since loading takes the current abbreviation.
        if (!r->md)
            ini->WriteString(target, RecKey(n, "caption"), r->caption);
        ini->WriteString(target, RecKey(n, "visible"), u"1"_s);
        // hold_modid carries the id of a module that was not found on loading, so saving the set
        // in the meantime does not lose its tab.
        if (r->md)
            ini->WriteString(target, RecKey(n, "modid"), r->md->ModuleID());
        else if (!r->hold_modid.isEmpty())
            ini->WriteString(target, RecKey(n, "modid"), r->hold_modid);
        ++n;
    }
}

// Adds to the records already present, so it is meant for a fresh layout, with its manager set.
void TTabsLayout::LoadFromIni(TMemIniFile* ini, const QString& section, const QString& prefix)
{
    const QString r = GetSectionFromLocalizedTabDescription(ini, section, prefix);
    if (ini->ReadBool(r, u"btl.virtual"_s, false)) {
        TModTypes types;
        for (const TKindKey& k : kKindKeys)
            if (ini->ReadBool(r, k.key, false))
                types.insert(k.type);
        CreateVirtualLayout(types, ini->ReadBool(r, u"btl.order.alpha"_s, true) ? moAlpha : moByType);
    } else {
        for (int n = 0;; ++n) {
            const QString id = ini->ReadString(r, RecKey(n, "id"), QString());
            if (id.isEmpty())
                break;
            const QString modid = ini->ReadString(r, RecKey(n, "modid"), QString());
            auto rec = CreateTabLayoutRec(id, ini->ReadString(r, RecKey(n, "pid"), QString()), nullptr,
                                          ini->ReadString(r, RecKey(n, "caption"), QString()),
                                          ini->ReadBool(r, RecKey(n, "visible"), true), false, modid);
            if (TModule* md = FindModule(modid)) {
                rec->md = md;
                rec->caption = md->Abbrev();
            }
            // This is typically a module tab whose module was not found, as no caption is saved
            // for those. It is hidden but stays visible as far as SaveToIni is concerned, so it is
            // written back and returns with the module.
            if (rec->caption.isEmpty())
                rec->hide = true;
            Append(std::move(rec));
        }
    }
    // Name receives the stored name, not the display name: a built-in set keeps its "rc_" key.
    if (r.startsWith(prefix))
        Name = r.mid(prefix.size());
}

// Lists display names sorted by stored order, then by name. The order is padded to five digits so
// that comparing text sorts by number: "00002Psalms" comes before "00010Acts", where "2Psalms"
// would come after "10Acts". Sets that were never ordered have 0 and come first.
void TTabsLayout::LoadSavedNames(TSavedSetNames& list, const TMemIniFile* ini, const QString& prefix,
                                 bool IncludeDefaultSets)
{
    struct TEntry {
        QString key;  // order as five digits, then the display name
        bool visible;
    };
    std::vector<TEntry> entries;
    const QCollator collator = CaseInsensitiveCollator();
    for (const QString& s : ini->ReadSections()) {
        if (!s.startsWith(prefix))
            continue;
        const QString name = s.mid(prefix.size());
        if (!IncludeDefaultSets && StartsWithRc(name))
            continue;
        const QString key = QString::asprintf("%.5d", ini->ReadInteger(s, u"order"_s, 0)) + LocalizeLayoutName(name);
        entries.push_back({key, ini->ReadBool(s, u"visible"_s, true)});
    }
    std::stable_sort(entries.begin(), entries.end(),
                     [&](const TEntry& a, const TEntry& b) { return collator.compare(a.key, b.key) < 0; });
    // Sorting has put equal keys next to each other, so comparing with the previous entry is
    // enough. Of such a run, the first one supplies the visible flag. mid(5) then strips the order
    // digits again.
    for (size_t i = 0; i < entries.size(); ++i) {
        // A set of the same order and name (ignoring case) is listed once.
        if (i > 0 && collator.compare(entries[i - 1].key, entries[i].key) == 0)
            continue;
        list.append({entries[i].key.mid(5), entries[i].visible});
    }
}

// Names in list are display names, as LoadSavedNames returns them. Orders start at 1, and a set
// whose section is gone is skipped instead of being created with only these two values; the gap in
// the numbers does no harm, since only their sequence counts.
void TTabsLayout::SaveLayoutOrder(const TSavedSetNames& list, TMemIniFile* ini, const QString& prefix)
{
    for (int j = 0; j < list.size(); ++j) {
        const QString s = GetSectionFromLocalizedTabDescription(ini, prefix + list.at(j).name, prefix);
        if (!ini->SectionExists(s))
            continue;
        ini->WriteBool(s, u"visible"_s, list.at(j).visible);
        ini->WriteInteger(s, u"order"_s, j + 1);
    }
}

// Built-in sets are left out. Each remaining set is loaded into a temporary layout, whose manager
// must be set before LoadFromIni because the records' modules are looked up there. A null md
// leaves names untouched.
void TTabsLayout::GetNamesThatContainModule(TMemIniFile* ini, const TModule* md, QStringList& names,
                                            const TModuleManager* manager)
{
    if (!md)
        return;
    const QString prefix = u"BTL."_s;
    TSavedSetNames sets;
    LoadSavedNames(sets, ini, prefix, false);
    for (const TSavedSetName& set : std::as_const(sets)) {
        TTabsLayout layout;
        layout.SetModuleManager(manager);
        layout.LoadFromIni(ini, prefix + set.name, prefix);
        // A virtual set holds the module if it includes its kind, and is named once.
        if (layout.VirtualLayout) {
            if (layout.VirtualTypes.contains(md->GetModType()))
                names.append(set.name);
            continue;
        }
        // Once per record: a module standing in two folders counts twice.
        for (const auto& r : layout.FRecs)
            if (r->md && r->md->ModuleID() == md->ModuleID())
                names.append(set.name);
    }
}
