/*
 * Keeps the current language of the program in one core object, which lists the language files of
 * a folder plus an optional built-in one and answers string lookups from the loaded file. Managers
 * register with the core and translators with a manager. A change of language loads the new file,
 * then runs down from core to managers to translators, and each translator comes back to the core
 * to have its parent object filled from the file. The core has to exist before the first manager
 * is constructed, since a manager registers only in its constructor. One lock guards the languages
 * and the file, another the list of managers.
 */
#include "bsPolyglotUn.h"

#include "qvCoreServices.h"
#include "qvExceptions.h"

#include <QDir>
#include <QFileInfo>

#include <cstdio>

TbsPolyglotManager* g_polMgr = nullptr;

namespace {
// The pointer itself is read without a lock, so CreateCore and FreeCore must not run while another
// thread uses the core.
TbsCorePolyglot* FCorePolyglot = nullptr;

// Language names and the keys of remembered originals are looked up in this form, so "English" and
// "ENGLISH" are the same entry.
QString Fold(const QString& s)
{
    return s.toCaseFolded();
}

// An empty path stays empty and so keeps meaning "no folder"; with a slash added it would name the
// root directory.
QString WithSlash(const QString& p)
{
    return p.isEmpty() || p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/');
}

TbsCorePolyglot* CoreOrThrow()
{
    if (!FCorePolyglot)
        throw EQvException(QStringLiteral("Core polyglot is not assigned."));
    return FCorePolyglot;
}
}  // namespace

// ---- value literals ----

QString ConvertDFMStringToString(const QString& value)
{
    const QString& v = value;
    if (v.size() < 2)
        return {};
    // Plain text: a value written without quotes is taken as it stands, so
    // an apostrophe inside it is just an apostrophe.
    if (v[0] != QLatin1Char('\'') && v[0] != QLatin1Char('#'))
        return v;
    // From here the value is a chain of quoted pieces and character codes. For example 'It''s'#33
    // gives It's! because the doubled apostrophe yields one and code 33 is the exclamation mark.
    QString out;
    qsizetype i = 0;
    while (i < v.size()) {
        const QChar c = v[i];
        if (c == QLatin1Char('#')) {
            qsizetype j = i + 1;
            while (j < v.size() && v[j] >= QLatin1Char('0') && v[j] <= QLatin1Char('9'))
                ++j;
            // A "#" without digits leaves an empty number, which fails to convert and raises just
            // as #256 does.
            bool ok = false;
            const uint code = v.mid(i + 1, j - i - 1).toUInt(&ok);
            if (!ok || code > 255)
                throw EConvertError(QStringLiteral("Invalid character code"));
            out += QChar(char16_t(code));
            i = j;
        } else if (c == QLatin1Char('\'')) {
            ++i;
            bool closed = false;
            while (i < v.size()) {
                if (v[i] == QLatin1Char('\'')) {
                    if (i + 1 < v.size() && v[i + 1] == QLatin1Char('\'')) {
                        out += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                out += v[i++];
            }
            // A piece must close, and a closed piece must be followed by a
            // character code or the end of the value.
            if (!closed || (i < v.size() && v[i] != QLatin1Char('#')))
                return {};
        } else {
            // Reached only right after a character code, because a closed quoted piece must be
            // followed by "#" or the end: #65bc gives Abc.
            out += c;
            ++i;
        }
    }
    return out;
}

// ---- core ----

TbsCorePolyglot::TbsCorePolyglot() = default;

TbsCorePolyglot* TbsCorePolyglot::GetCorePolyglot()
{
    return FCorePolyglot;
}

void TbsCorePolyglot::CreateCore()
{
    if (FCorePolyglot)
        throw EQvException(QStringLiteral("Core Multi Lang is single instance class. Please use GetCorePolyglot class function to obtain an instance."));
    FCorePolyglot = new TbsCorePolyglot();
}

void TbsCorePolyglot::FreeCore()
{
    // The pointer is cleared after the delete, so managers and translators that outlive the core
    // find null and leave it alone.
    delete FCorePolyglot;
    FCorePolyglot = nullptr;
}

QString TbsCorePolyglot::LangsDir() const
{
    QMutexLocker lock(&FFileLock);
    return FLangsDir;
}

void TbsCorePolyglot::SetLangsDir(const QString& folder)
{
    const QString dir = WithSlash(folder);
    QString previous;
    {
        QMutexLocker lock(&FFileLock);
        // The same folder in other letter case is not read again. An empty folder always goes on,
        // which clears the list down to the built-in language.
        if (!dir.isEmpty() && dir.compare(FLangsDir, Qt::CaseInsensitive) == 0)
            return;
        // Remembered before the reset so that the same language can be chosen again if the new
        // folder has it. Clearing the current name also makes SetCurrentLang load the file anew
        // instead of returning early.
        previous = FCurrentLang;
        FCurrentLang.clear();
        FFile.reset();
        FLangsDir = dir;
        FLangs.clear();
        FLangFiles.clear();
        if (!dir.isEmpty()) {
            // "*.lng" without regard to case: "English.LNG" is a language too.
            const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files, QDir::Name);
            for (const QFileInfo& f : files) {
                if (f.suffix().compare(QLatin1String("lng"), Qt::CaseInsensitive) != 0)
                    continue;
                const QString name = f.completeBaseName();
                // Of two files whose names differ only in case, the first in name order is kept.
                if (FLangFiles.contains(Fold(name)))
                    continue;
                FLangs << name;
                FLangFiles.insert(Fold(name), f.absoluteFilePath());
            }
        }
        AddBuiltInLang();
    }
    // Called after the lock's block has ended, because it takes the lock itself and may notify the
    // managers.
    InitializeLang(previous);
}

// Expects the caller to hold the file lock. A file in the folder with the same name takes
// precedence over the built-in one.
void TbsCorePolyglot::AddBuiltInLang()
{
    // Kept in the folder's name order, so the language menu stays sorted.
    if (FBuiltInName.isEmpty() || FLangFiles.contains(Fold(FBuiltInName)))
        return;
    // With "Deutsch" and "Russian" listed, "English" stops at index 1 and goes between them.
    qsizetype at = 0;
    while (at < FLangs.size() && FLangs.at(at).compare(FBuiltInName, Qt::CaseInsensitive) < 0)
        ++at;
    FLangs.insert(at, FBuiltInName);
    FLangFiles.insert(Fold(FBuiltInName), FBuiltInPath);
}

void TbsCorePolyglot::SetBuiltInLang(const QString& name, const QString& path)
{
    QMutexLocker lock(&FFileLock);
    // The old entry is removed only if its path is the built-in one; a folder file of the same
    // name stays listed.
    if (!FBuiltInName.isEmpty() && FLangFiles.value(Fold(FBuiltInName)) == FBuiltInPath) {
        FLangs.removeAll(FBuiltInName);
        FLangFiles.remove(Fold(FBuiltInName));
    }
    FBuiltInName = path.isEmpty() ? QString() : name;
    FBuiltInPath = path;
    AddBuiltInLang();
}

QString TbsCorePolyglot::CurrentLang() const
{
    QMutexLocker lock(&FFileLock);
    return FCurrentLang;
}

QStringList TbsCorePolyglot::Langs() const
{
    QMutexLocker lock(&FFileLock);
    return FLangs;
}

QString TbsCorePolyglot::LangFilePath(const QString& name) const
{
    QMutexLocker lock(&FFileLock);
    return FLangFiles.value(Fold(name));
}

// An unknown name is ignored and the current language stays. An empty name is accepted: it unloads
// the file, and the notification then puts the original texts back.
void TbsCorePolyglot::SetCurrentLang(const QString& name)
{
    {
        QMutexLocker lock(&FFileLock);
        if (name == FCurrentLang)
            return;
        if (!name.isEmpty() && !FLangFiles.contains(Fold(name)))
            return;
        FFile.reset();
        FCurrentLang = name;
        const QString path = FLangFiles.value(Fold(name));
        if (!path.isEmpty()) {
            try {
                FFile = std::make_unique<TMemIniFile>(path);
            } catch (const EQvException& e) {
                // The language stays chosen without a file: lookups return their defaults and the
                // managers are still notified.
                std::fprintf(stderr, "quorvel: language file %s: %s\n", qPrintable(path), e.what());
            }
        }
    }
    // Notified outside the file lock: the managers' lock is taken first there, and the file lock
    // again inside it for each translator.
    DoLangChanged();
}

// Falls back to the first language of the list when the wanted one is empty or not listed.
void TbsCorePolyglot::InitializeLang(const QString& name)
{
    SetCurrentLang(name);
    QString first;
    {
        QMutexLocker lock(&FFileLock);
        if (!FCurrentLang.isEmpty() || FLangs.isEmpty())
            return;
        first = FLangs.first();
    }
    SetCurrentLang(first);
}

QString TbsCorePolyglot::GetString(const QString& section, const QString& key, const QString& def) const
{
    QMutexLocker lock(&FFileLock);
    // Tells a missing key, which gives def, from one that is present with an empty value.
    if (!FFile || !FFile->ValueExists(section, key))
        return def;
    try {
        return ConvertDFMStringToString(FFile->ReadString(section, key, QString()));
    } catch (const EQvException&) {
        return def;
    }
}

QString TbsCorePolyglot::GetSectionAsString(const QString& section, const QString& def) const
{
    QMutexLocker lock(&FFileLock);
    if (!FFile)
        return def;
    // The lines are joined as they stand in the file, without the decoding of quotes and codes
    // that GetString does.
    const QStringList lines = FFile->ReadSectionValues(section);
    return lines.isEmpty() ? def : lines.join(QStringLiteral("\r\n"));
}

QStringList TbsCorePolyglot::GetSectionLines(const QString& section) const
{
    QMutexLocker lock(&FFileLock);
    if (!FFile)
        return {};
    return FFile->ReadSectionValues(section);
}

void TbsCorePolyglot::RegisterManager(TbsPolyglotManager* m)
{
    QMutexLocker lock(&FManagerLock);
    if (!FManagers.contains(m))
        FManagers << m;
}

void TbsCorePolyglot::UnRegisterManager(TbsPolyglotManager* m)
{
    QMutexLocker lock(&FManagerLock);
    FManagers.removeAll(m);
}

void TbsCorePolyglot::DoLangChanged()
{
    // The lock is held until the last manager has finished, so a manager being destroyed on
    // another thread waits in UnRegisterManager. The loop runs over a copy, which changes to
    // FManagers do not disturb.
    QMutexLocker lock(&FManagerLock);
    const QList<TbsPolyglotManager*> managers = FManagers;
    for (TbsPolyglotManager* m : managers)
        m->NotifyLangChanged();
}

void TbsCorePolyglot::TranslateFromSection(QObject* root, TbsPolyglotTranslator* translator)
{
    QMutexLocker lock(&FFileLock);
    // Comes before the check for a file, so that choosing no language also undoes the last one.
    // Keys the new file lacks then show their original value, not the previous language's.
    translator->RestoreOriginals();
    if (!FFile)
        return;
    const auto& translateKey = CoreServices().translateFormKey;
    // The section is named after the root object's run-time class, so renaming a form class cuts
    // it off from its translations.
    const QString section = QString::fromLatin1(root->metaObject()->className());
    for (const QString& key : FFile->ReadSection(section)) {
        if (!translateKey) {
            // Forms exist only where the widgets library bound the desktop.
            translator->AddProblem(QStringLiteral("No form translator for %1.%2").arg(section, key));
            continue;
        }
        // One bad value must not keep the rest of the form in the old language.
        try {
            translateKey(root, key, FFile->ReadString(section, key, QString()), translator);
        } catch (const EQvException& e) {
            translator->AddProblem(QStringLiteral("%1.%2: %3").arg(section, key, e.Message()));
        }
    }
    for (const QString& p : translator->Problems())
        std::fprintf(stderr, "quorvel: language file %s: %s\n", qPrintable(FCurrentLang), qPrintable(p));
}

// ---- manager ----

TbsPolyglotManager::TbsPolyglotManager(QObject* parent) : QObject(parent)
{
    if (FCorePolyglot)
        FCorePolyglot->RegisterManager(this);
}

TbsPolyglotManager::~TbsPolyglotManager()
{
    for (const QPointer<TbsPolyglotTranslator>& t : FTranslators)
        if (t && t->Manager() == this)
            t->SetManager(nullptr);
    if (FCorePolyglot)
        FCorePolyglot->UnRegisterManager(this);
}

QString TbsPolyglotManager::CurrentLang() const
{
    return CoreOrThrow()->CurrentLang();
}

void TbsPolyglotManager::SetCurrentLang(const QString& name)
{
    TbsCorePolyglot* core = FCorePolyglot;
    if (!core)
        throw EQvException(QStringLiteral("Core multi lang is not assigned"));
    // The handler may set cancel to keep the current language. It is asked even when the name is
    // already current or is not in the list.
    bool cancel = false;
    if (CurrentLangChanging)
        CurrentLangChanging(core->CurrentLang(), name, cancel);
    if (!cancel)
        core->SetCurrentLang(name);
}

QString TbsPolyglotManager::LangsDir() const
{
    return CoreOrThrow()->LangsDir();
}

void TbsPolyglotManager::SetLangsDir(const QString& folder)
{
    TbsCorePolyglot* core = FCorePolyglot;
    if (!core)
        throw EQvException(QStringLiteral("Core multi lang is not assigned"));
    bool cancel = false;
    if (LangsDirChanging)
        LangsDirChanging(core->LangsDir(), folder, cancel);
    if (!cancel)
        core->SetLangsDir(folder);
}

int TbsPolyglotManager::LangCount() const
{
    return int(CoreOrThrow()->Langs().size());
}

QString TbsPolyglotManager::Langs(int index) const
{
    // Takes one copy of the list and checks the index against it, so a list that has shrunk since
    // LangCount gives an empty name.
    const QStringList l = CoreOrThrow()->Langs();
    return index >= 0 && index < l.size() ? l[index] : QString();
}

void TbsPolyglotManager::RegisterTranslator(TbsPolyglotTranslator* t)
{
    if (!FTranslators.contains(t))
        FTranslators << t;
}

void TbsPolyglotManager::UnRegisterTranslator(TbsPolyglotTranslator* t)
{
    FTranslators.removeAll(t);
}

void TbsPolyglotManager::NotifyLangChanged()
{
    if (BeforeAllTranslate)
        BeforeAllTranslate();
    // Goes over a copy of guarded pointers: a translator destroyed during the loop turns null and
    // is skipped, and one added during it waits for the next change.
    const auto translators = FTranslators;
    for (const QPointer<TbsPolyglotTranslator>& t : translators)
        if (t)
            t->Translate();
    if (AfterAllTranslate)
        AfterAllTranslate();
}

// ---- translator ----

TbsPolyglotTranslator::TbsPolyglotTranslator(QObject* form) : QObject(form)
{
    setObjectName(QStringLiteral("polTr"));
}

TbsPolyglotTranslator::~TbsPolyglotTranslator()
{
    if (FManager)
        FManager->UnRegisterTranslator(this);
}

void TbsPolyglotTranslator::SetManager(TbsPolyglotManager* manager)
{
    if (FManager == manager)
        return;
    // Leaves the old manager before joining the new one, so a translator is notified by one
    // manager at a time. Joining does not translate; that waits for the next change or a call of
    // Translate.
    if (FManager)
        FManager->UnRegisterTranslator(this);
    FManager = manager;
    if (FManager)
        FManager->RegisterTranslator(this);
}

void TbsPolyglotTranslator::Translate()
{
    if (BeforeTranslate)
        BeforeTranslate();
    FProblems.clear();
    // Without a parent, a manager or the core nothing is translated, but both handlers still run.
    if (parent() && FManager && FCorePolyglot)
        FCorePolyglot->TranslateFromSection(parent(), this);
    if (AfterTranslate)
        AfterTranslate();
}

void TbsPolyglotTranslator::RememberOriginal(const QString& fullKey, std::function<void()> restore)
{
    const QString k = Fold(fullKey);
    // Only the first call for a key counts; a later one would record a value that is already
    // translated.
    if (FOriginals.contains(k))
        return;
    FOriginals.insert(k, std::move(restore));
    FOriginalOrder << k;
}

void TbsPolyglotTranslator::RestoreOriginals()
{
    // Undone in reverse order, so a value changed under several keys ends at its earliest state.
    // Clearing the lists afterwards lets the next language record the originals afresh.
    for (qsizetype i = FOriginalOrder.size() - 1; i >= 0; --i)
        FOriginals.value(FOriginalOrder[i])();
    FOriginals.clear();
    FOriginalOrder.clear();
}
