/*
 * Saves, deletes, exports and imports named tab layouts, and counts the modules they hold. In the
 * configuration each set is one INI section, whose name is a prefix plus the set's name; in a file
 * of its own it is the single section BTL.Export. Saving and importing both find the section
 * through TTabsLayout, and give an order and visibility only to a section that did not exist
 * before, so overwriting a set keeps its place. Failures come back as results, not as messages to
 * the user.
 */
#include "qvBookSets.h"

#include "qvExceptions.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvModuleManager.h"
#include "qvTabsLayout.h"

#include <QFile>
#include <QFileInfo>

#include <algorithm>

using namespace Qt::StringLiterals;

const QString kBookSetExt = u".qVBookset"_s;

namespace {

const QString kExportSection = u"BTL.Export"_s;
const QString kBtlPrefix = u"BTL."_s;

// The position after every saved set of the prefix.
int NextFreeOrder(const TMemIniFile* ini, const QString& prefix)
{
    // Sets without an order count as 0, so orders 1, 2 and 7 give 8, gaps are not filled, and the
    // first set gets 1.
    int top = 0;
    for (const QString& s : ini->ReadSections())
        if (s.startsWith(prefix, Qt::CaseInsensitive) && s.size() > prefix.size())
            top = std::max(top, ini->ReadInteger(s, u"order"_s, 0));
    return top + 1;
}

bool IsBtlKey(const QString& key)
{
    // A key shorter than four characters yields a shorter left part and fails the comparison:
    // "BTL.x" passes, "btl" does not.
    return key.left(4).compare(u"btl."_s, Qt::CaseInsensitive) == 0;
}

}  // namespace

bool IsStorableSetName(const QString& name)
{
    if (name.trimmed().isEmpty())
        return false;
    // The name becomes part of an INI section header, where a bracket or a line break would end or
    // split the header.
    return std::none_of(name.cbegin(), name.cend(), [](QChar c) {
        return c == u'[' || c == u']' || c.category() == QChar::Other_Control;
    });
}

QString BookSetFileName(const QString& chosen)
{
    // The extension is taken off in any letter case before it is added, so "Sunday" and
    // "Sunday.QVBOOKSET" both give "Sunday.qVBookset".
    QString path = chosen;
    path.remove(kBookSetExt, Qt::CaseInsensitive);
    return path + kBookSetExt;
}

QString BookSetNameOfFile(const QString& path)
{
    QString name = QFileInfo(path).fileName();
    name.remove(kBookSetExt, Qt::CaseInsensitive);
    return name;
}

bool SaveNamedSet(TMemIniFile* ini, const QString& prefix, const QString& name, const TTabsLayout& layout)
{
    if (!ini || !IsStorableSetName(name))
        return false;
    const QString section = TTabsLayout::GetSectionFromLocalizedTabDescription(ini, prefix + name, prefix);
    // Must be asked before SaveToIni writes to the section, or a new set would look like an old
    // one and get no order.
    const bool isNew = !ini->SectionExists(section);
    const int order = NextFreeOrder(ini, prefix);
    layout.SaveToIni(ini, section);
    if (isNew) {
        ini->WriteInteger(section, u"order"_s, order);
        ini->WriteBool(section, u"visible"_s, true);
    }
    return true;
}

QString DeleteSavedSet(TMemIniFile* ini, const QString& prefix, const QString& displayName)
{
    if (!ini)
        return QString();
    const QString section = TTabsLayout::GetSectionFromLocalizedTabDescription(ini, prefix + displayName, prefix);
    if (!ini->SectionExists(section))
        return QString();
    // The flag lies in the general section, so it outlives the erased set: deleting BTL.rc_a
    // leaves the key "BTL.rc_a.deleted" there.
    if (section.startsWith(u"BTL.rc_"_s, Qt::CaseInsensitive))
        ini->WriteBool(u"general"_s, section + u".deleted"_s, true);
    ini->EraseSection(section);
    return section;
}

TBookSetExport ExportBookSet(const TTabsLayout* layout, const QString& chosen, QString* writtenPath)
{
    // A virtual layout may be exported even when it has no tabs.
    if (!layout || (!layout->VirtualLayout && layout->Count() == 0))
        return TBookSetExport::NothingToWrite;
    const QString path = BookSetFileName(chosen);
    try {
        TMemIniFile file(path);
        // Without this, keys of an earlier export to the same file could remain among the new
        // ones.
        file.EraseSection(kExportSection);
        layout->SaveToIni(&file, kExportSection);
        file.UpdateFile();
    } catch (const EQvException&) {
        return TBookSetExport::WriteFailed;
    }
    if (writtenPath)
        *writtenPath = path;
    return TBookSetExport::Written;
}

TBookSetImport ImportBookSet(TMemIniFile* config, const QString& path)
{
    TBookSetImport result;
    const QString name = BookSetNameOfFile(path);
    if (!config || !IsStorableSetName(name)) {
        result.error = _rcw(u"rc_custtabs_badsetname"_s);
        return result;
    }
    // A set is a few lines: only a regular file of a sane size is read (a
    // large file would hold the window, a device would never end).
    QFile f(path);
    if (!QFileInfo(path).isFile() || QFileInfo(path).size() > kMaxBookSetFileBytes || !f.open(QIODevice::ReadOnly)) {
        result.error = _rcw(u"rc_custtabs_badsetfile"_s);
        return result;
    }
    // One byte more than the limit is asked for, so a file that grew after the size check is still
    // noticed.
    const QByteArray bytes = f.read(kMaxBookSetFileBytes + 1);
    if (bytes.size() > kMaxBookSetFileBytes) {
        result.error = _rcw(u"rc_custtabs_badsetfile"_s);
        return result;
    }
    const TIniTextCheck check = TMemIniFile::CheckBytes(bytes);
    if (check.empty || check.Damaged()) {
        result.error = _rcw(u"rc_custtabs_badsetfile"_s);
        return result;
    }
    TMemIniFile file{QString()};
    file.SetStrings(check.readable);
    // Keys are gathered before the configuration is touched, so a file without usable keys leaves
    // an existing set as it was.
    QList<std::pair<QString, QString>> keys;
    for (const QString& line : file.ReadSectionValues(kExportSection)) {
        // Split at the first equals sign: "btl.a=b=c" gives the key "btl.a" and the value "b=c".
        // Lines with no key are passed over.
        const qsizetype eq = line.indexOf(u'=');
        if (eq > 0 && IsBtlKey(line.left(eq)))
            keys.append({line.left(eq), line.mid(eq + 1)});
    }
    if (keys.isEmpty()) {
        result.error = _rcw(u"rc_custtabs_badsetfile"_s);
        return result;
    }

    const QString section = TTabsLayout::GetSectionFromLocalizedTabDescription(config, kBtlPrefix + name, kBtlPrefix);
    const bool isNew = !config->SectionExists(section);
    const int order = NextFreeOrder(config, kBtlPrefix);
    // The set's own keys stay; its layout keys are the file's.
    for (const QString& key : config->ReadSection(section))
        if (IsBtlKey(key))
            config->DeleteKey(section, key);
    for (const auto& [key, value] : keys)
        config->WriteString(section, key, value);
    if (isNew) {
        config->WriteInteger(section, u"order"_s, order);
        config->WriteBool(section, u"visible"_s, true);
    }
    result.ok = true;
    // The name reported is that of the section actually written, which the lookup may have made
    // different from the file's name.
    result.name = section.mid(kBtlPrefix.size());
    return result;
}

QHash<QString, int> CountModulesInSets(TMemIniFile* ini, const TModuleManager* manager)
{
    QHash<QString, int> counts;
    if (!ini)
        return counts;
    TSavedSetNames sets;
    TTabsLayout::LoadSavedNames(sets, ini, kBtlPrefix, false);
    for (const TSavedSetName& set : std::as_const(sets)) {
        TTabsLayout layout;
        layout.SetModuleManager(manager);
        layout.LoadFromIni(ini, kBtlPrefix + set.name, kBtlPrefix);
        // Counts tabs, so a module open twice in one set adds 2; tabs with no module are skipped.
        for (int i = 0; i < layout.Count(); ++i)
            if (const TModule* md = layout.Rec(i)->md)
                ++counts[md->ModuleID()];
    }
    return counts;
}
