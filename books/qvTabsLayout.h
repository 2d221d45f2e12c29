#pragma once
// Tab layouts: how the installed book modules are arranged into module tabs
// and folders.
//
// A layout is an ordered list of records. A record is a folder when other
// records name it as their parent (pid), a module tab when it holds a module,
// and otherwise a bold tab that does nothing. The list order is the order of
// the tabs inside each folder and of the folders themselves. Records point
// at modules without owning them; a record whose module is not installed
// keeps the module's id (hold_modid) so that it survives in storage and
// becomes a normal tab again once the module is back.
//
// A virtual layout is defined only by module kinds and an order; its records
// are derived from the installed modules and never stored.
//
// Storage. One INI section holds one layout in keys beginning with "btl.";
// every other key of the section belongs to the section's owner (a book
// view's "bkv." keys, a named set's "order" and "visible") and is kept when
// the layout is written. Named sets live in sections "BTL." + name (module
// sets) and "SETS." + name (book-search sets); built-in sets have names
// beginning with "rc_" and are shown by their message text. A display name
// leads back to its section through GetSectionFromLocalizedTabDescription,
// so "BTL.All modules" is the section "BTL.rc_All_modules"; writing a layout
// under a display name writes into that resolved section, never beside it.
//
// Reading never raises: a section with gaps reads up to its first gap,
// unknown module ids become hidden records, a non-numeric "order" reads as 0.
//
// No widgets here: the book views, the set editor, the library and the Bible
// view's search menu all build on this model. User-interface thread only.

#include "qvModule.h"

#include <QList>
#include <QSet>
#include <QString>

#include <memory>
#include <vector>

class TMemIniFile;
class TModuleManager;

// Order of a virtual layout.
enum TModOrder { moAlpha = 0, moByType = 1 };

using TModTypes = QSet<TModType>;

// One tab or one folder of a layout.
struct TTabLayoutRec {
    QString id;          // module id, folder id or "_recid_" + n
    QString pid;         // the parent folder's id; empty at the top level
    QString hold_modid;  // the module id as read from storage
    TModule* md = nullptr;  // not owned; null for folders and missing modules
    QString caption;
    bool visible = true;  // shown as a tab, written to storage
    bool hide = false;    // kept, but its tab is hidden and disabled
};

// A saved set as listed by LoadSavedNames: its display name and its
// "visible" flag.
struct TSavedSetName {
    QString name;
    bool visible = true;
};
using TSavedSetNames = QList<TSavedSetName>;

class TTabsLayout {
public:
    TTabsLayout() = default;
    TTabsLayout(const TTabsLayout&) = delete;
    TTabsLayout& operator=(const TTabsLayout&) = delete;

    QString Name;
    bool VirtualLayout = false;
    TModTypes VirtualTypes;
    TModOrder VirtualOrder = moAlpha;

    // The modules the groupings and look-ups see: gModules unless set.
    void SetModuleManager(const TModuleManager* manager) { FManager = manager; }

    // ---- Records ----
    static std::unique_ptr<TTabLayoutRec> CreateTabLayoutRec(const QString& id, const QString& pid, TModule* md,
                                                             const QString& caption, bool visible, bool hide,
                                                             const QString& hold_modid);
    static std::unique_ptr<TTabLayoutRec> CreateTabLayoutRec(const TTabLayoutRec& rec);
    int Count() const { return int(FRecs.size()); }
    TTabLayoutRec* Rec(int index) const { return FRecs.at(size_t(index)).get(); }
    void Append(std::unique_ptr<TTabLayoutRec> rec);
    void Insert(int index, std::unique_ptr<TTabLayoutRec> rec);
    void Clear() { FRecs.clear(); }
    // The records whose pid is pid (exact; empty = top level), in order.
    QList<TTabLayoutRec*> GetTabLayoutRecs(const QString& pid) const;
    // Whether any record has pid as its parent.
    bool HasChildren(const QString& id) const;
    void SetTabLayoutRecCaption(const TModule* md, const QString& newCaption);
    // Deletes every record of the module; a virtual layout is left alone.
    void RemoveRecsOfModule(const TModule* md);
    // Copies of all records and the same Name; not the virtual fields.
    std::unique_ptr<TTabsLayout> Duplicate() const;

    // ---- Groupings (each empties the layout first) ----
    void GroupAllModulesByType(const TModTypes& Exclude);
    void GroupAllModulesByTypePersonal(const TModTypes& Exclude);
    void GroupAllModulesByFirstLetter(const TModTypes& Exclude);
    void GroupAllModulesByCategories(const TModTypes& Exclude);
    void GroupAllModulesByKeywords(const TModTypes& Exclude);
    void GroupAllModulesByPublishers(const TModTypes& Exclude);
    void GroupAllModulesByAuthors(const TModTypes& Exclude);
    void GroupAllModulesByLanguages(const TModTypes& Exclude);
    void GroupAllFlat(const TModTypes& Exclude);
    // Makes the layout virtual and appends one record per matching module.
    void CreateVirtualLayout(const TModTypes& types, TModOrder order);

    // ---- Storage ----
    void SaveToIni(TMemIniFile* ini, const QString& section) const;
    void LoadFromIni(TMemIniFile* ini, const QString& section, const QString& prefix);

    static QString LocalizeLayoutName(const QString& name);
    static QString GetSectionFromLocalizedTabDescription(const TMemIniFile* ini, const QString& text,
                                                         const QString& prefix);
    static void LoadSavedNames(TSavedSetNames& list, const TMemIniFile* ini, const QString& prefix,
                               bool IncludeDefaultSets);
    static void SaveLayoutOrder(const TSavedSetNames& list, TMemIniFile* ini, const QString& prefix);
    // Appends the display names of the saved user sets ("BTL.") holding md.
    static void GetNamesThatContainModule(TMemIniFile* ini, const TModule* md, QStringList& names,
                                          const TModuleManager* manager = nullptr);

private:
    TModules Modules() const;
    TModule* FindModule(const QString& id) const;
    void GroupByType(const TModTypes& Exclude, bool personal);
    enum class TSplit { Property, Author, FirstLetter };
    void GroupByText(const TModTypes& Exclude, TSplit split, const QString& attribute, const QString& emptyKey,
                     const QString& idSuffix);

    std::vector<std::unique_ptr<TTabLayoutRec>> FRecs;
    const TModuleManager* FManager = nullptr;
};
