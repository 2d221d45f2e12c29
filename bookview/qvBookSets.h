#pragma once
// Saved module sets and book-set files, without widgets: what the set
// editor and the library do to the configuration store.
//
// A set name becomes part of a section name ("BTL." + name, "SETS." +
// name). A name holding "[", "]" or a control character would make another
// section (or break the file) when the store is written, so such names are
// refused everywhere a name becomes a section (IsStorableSetName).
//
// Book-set files (".qVBookset") are INI texts with one section
// "BTL.Export" holding the "btl." keys of one layout; the set's name is the
// file's name without the extension.
//
// User-interface thread only.

#include <QHash>
#include <QString>

class TMemIniFile;
class TModuleManager;
class TTabsLayout;

extern const QString kBookSetExt;  // ".qVBookset"

// Whether a set name may become part of a section name: not blank, no "[",
// "]" and no control character.
bool IsStorableSetName(const QString& name);

// The path an export writes to: every ".qVBookset" taken out of the chosen
// name, then the extension appended once.
QString BookSetFileName(const QString& chosen);
// The set name a book-set file stands for: its file name without the
// extension (every occurrence).
QString BookSetNameOfFile(const QString& path);

// Writes layout into section prefix + name. A new set gets the next free
// position and is visible; an existing one keeps its "order" and "visible".
// False (nothing written) for a name IsStorableSetName refuses.
bool SaveNamedSet(TMemIniFile* ini, const QString& prefix, const QString& name, const TTabsLayout& layout);

// Erases the set shown as displayName; a built-in module set ("BTL.rc_...")
// is also marked deleted in [general] so it is not made again at the next
// start. Returns the erased section, empty when there was none.
QString DeleteSavedSet(TMemIniFile* ini, const QString& prefix, const QString& displayName);

enum class TBookSetExport { Written, NothingToWrite, WriteFailed };
// Writes layout into section "BTL.Export" of the file BookSetFileName(chosen)
// (the file's other sections stay). A null or empty layout writes nothing.
TBookSetExport ExportBookSet(const TTabsLayout* layout, const QString& chosen, QString* writtenPath = nullptr);

struct TBookSetImport {
    bool ok = false;
    QString name;   // the set made (on success)
    QString error;  // the reason shown to the reader (on failure)
};
// Copies the "btl." keys of the file's "BTL.Export" section into section
// "BTL." + the file's set name of config, replacing that set's "btl." keys;
// the set keeps its "order" and "visible", a new one gets the next free
// position, visible. Refused (config unchanged) when the name is not
// storable, the file cannot be read, is no INI text or has no "BTL.Export".
// The largest book set file imported (a set is a few lines).
inline constexpr qint64 kMaxBookSetFileBytes = 1024 * 1024;
TBookSetImport ImportBookSet(TMemIniFile* config, const QString& path);

// Module id -> number of records holding the module in the saved user sets
// ("BTL.", built-in sets excluded; a virtual set counts the installed
// modules of its kinds).
QHash<QString, int> CountModulesInSets(TMemIniFile* ini, const TModuleManager* manager = nullptr);
