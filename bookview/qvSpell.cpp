#include "qvSpell.h"

#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvConst.h"
#include "qvDebug.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvPrompt.h"
#include "qvStorageFailure.h"
#include "uUtils.h"
#include "qvSystem.h"

#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QThread>

#include <hunspell/hunspell.hxx>

#include <algorithm>
#include <atomic>
#include <mutex>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

const QString kGeneral = u"general"_s;

TMemIniFile* ConfigIni()
{
    return _getGlobalIni();
}

QStringList SplitBars(const QString& s)
{
    return s.split(u'|', Qt::SkipEmptyParts);
}

// Hunspell's names of encodings ("SET" of the ".aff") as Qt knows them.
QByteArray QtEncodingName(QByteArray name)
{
    name = name.trimmed();
    if (name.isEmpty())
        return "ISO-8859-1";
    if (name.toUpper().startsWith("ISO8859-"))
        return "ISO-8859-" + name.mid(8);
    if (name.compare("microsoft-cp1251", Qt::CaseInsensitive) == 0)
        return "windows-1251";
    if (name.toUpper().startsWith("TIS620"))
        return "TIS-620";
    return name;
}

// The file base + ext (ext given in lower case) of folder, its extension
// in any letter case ("en_US.AFF" copied from elsewhere); empty when there
// is none.
QString FindWithExt(const QString& folder, const QString& base, const QString& ext)
{
    const QDir dir(folder);
    if (QFileInfo(dir.filePath(base + ext)).isFile())
        return dir.filePath(base + ext);
    for (const QString& name : dir.entryList(QDir::Files, QDir::Name))
        if (name.startsWith(base) && name.compare(base + ext, Qt::CaseInsensitive) == 0)
            return dir.filePath(name);
    return {};
}

// The first words of a ".dic" file, raw, in the file's encoding: a sound
// dictionary knows at least one of them.
std::vector<std::string> SampleWords(const QString& dicPath)
{
    std::vector<std::string> words;
    QFile f(dicPath);
    if (!f.open(QIODevice::ReadOnly))
        return words;
    QByteArray count = f.readLine().trimmed();
    if (count.startsWith("\xEF\xBB\xBF"))
        count = count.mid(3);
    bool ok = false;
    if (count.toInt(&ok) <= 0 || !ok)
        return words;
    for (int i = 0; i < 200 && !f.atEnd(); ++i) {
        QByteArray line = f.readLine();
        qsizetype end = 0;
        while (end < line.size() && line[end] != '/' && line[end] != '\t' && line[end] != ' ' && line[end] != '\r' &&
               line[end] != '\n')
            ++end;
        if (end > 0)
            words.push_back(line.left(end).toStdString());
    }
    return words;
}

class THunspellDictionary final : public TSpellDictionary {
public:
    // Null when the pair is missing, unreadable, in an encoding this
    // program cannot convert to, or knows none of its own first words.
    static std::unique_ptr<THunspellDictionary> Load(const QString& folder, const QString& base, const QString& lang)
    {
        const QString aff = FindWithExt(folder, base, u".aff"_s);
        const QString dic = FindWithExt(folder, base, u".dic"_s);
        if (aff.isEmpty() || dic.isEmpty())
            return nullptr;
        QFile affFile(aff);
        if (!affFile.open(QIODevice::ReadOnly))
            return nullptr;
        affFile.close();
        const std::vector<std::string> sample = SampleWords(dic);
        if (sample.empty())
            return nullptr;
        auto d = std::unique_ptr<THunspellDictionary>(new THunspellDictionary(lang));
        d->FEngine = std::make_unique<Hunspell>(QFile::encodeName(aff).constData(), QFile::encodeName(dic).constData());
        const QByteArray enc = QtEncodingName(QByteArray(d->FEngine->get_dic_encoding()));
        d->FEncoder = QStringEncoder(enc.constData());
        d->FDecoder = QStringDecoder(enc.constData());
        if (!d->FEncoder.isValid() || !d->FDecoder.isValid())
            return nullptr;
        for (const std::string& w : sample)
            if (d->FEngine->spell(w))
                return d;
        return nullptr;
    }

    QString Language() const override { return FLanguage; }
    bool Spell(const QString& word) override
    {
        std::string w;
        // A word this dictionary's encoding cannot hold is not in it.
        return Encode(word, w) && FEngine->spell(w);
    }
    QStringList Suggest(const QString& word) override
    {
        QStringList out;
        std::string w;
        if (!Encode(word, w))
            return out;
        for (const std::string& s : FEngine->suggest(w)) {
            FDecoder.resetState();
            out.append(FDecoder(QByteArray::fromStdString(s)));
        }
        return out;
    }

private:
    explicit THunspellDictionary(QString lang) : FLanguage(std::move(lang)) {}

    bool Encode(const QString& word, std::string& out)
    {
        FEncoder.resetState();
        const QByteArray bytes = FEncoder(word);
        if (FEncoder.hasError())
            return false;
        out = bytes.toStdString();
        return true;
    }

    QString FLanguage;
    std::unique_ptr<Hunspell> FEngine;
    QStringEncoder FEncoder;
    QStringDecoder FDecoder;
};

// The item of the program's own rules.
class TCallbackSpellDictionary final : public TSpellDictionary {
public:
    QString Language() const override { return {}; }
    bool Spell(const QString& word) override { return VirtualOnSpell(word); }
    QStringList Suggest(const QString&) override { return {}; }
};

}  // namespace

// ---- The checker ----

namespace {

// Every surrogate of text is one of a pair.
bool IsWellFormed(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
            ++i;
        else if (text.at(i).isSurrogate())
            return false;
    }
    return true;
}

}  // namespace

struct TSpellChecker::TData {
    std::recursive_mutex lock;
    std::vector<std::unique_ptr<TSpellDictionary>> items;
    QString customFile;
    QStringList customWords;
    QSet<QString> custom, ignored;
    // What is known of the file: not read yet (the list holds only the
    // words added since), read (the list is the file's words and those
    // added), or there but unreadable (left as it is for the reader).
    enum class TFileState { NotRead, Read, Unreadable } fileState = TFileState::NotRead;
    // Why the file is Unreadable, as the reader is told; and whether the
    // reader was told that words added now stay in this run only (once a
    // file), or that a word could not be saved (once until a save works).
    QString fileProblem;
    bool toldUnreadable = false;
    bool toldSaveFailed = false;

    void Append(const QString& w)
    {
        if (!w.isEmpty() && !custom.contains(w)) {
            custom.insert(w);
            customWords.append(w);
        }
    }
};

TSpellChecker::TSpellChecker() : d(std::make_unique<TData>()) {}

TSpellChecker::~TSpellChecker() = default;

bool TSpellChecker::IsCorrect(const QString& word)
{
    if (word.size() < 2)
        return true;
    std::lock_guard lock(d->lock);
    if (d->ignored.contains(word) || d->custom.contains(word))
        return true;
    bool anyWordList = false;
    for (const auto& item : d->items) {
        if (item->Spell(word))
            return true;
        anyWordList = anyWordList || dynamic_cast<TCallbackSpellDictionary*>(item.get()) == nullptr;
    }
    return !anyWordList;
}

QStringList TSpellChecker::Suggest(const QString& word)
{
    std::lock_guard lock(d->lock);
    QStringList out;
    for (const auto& item : d->items)
        for (const QString& s : item->Suggest(word))
            if (!out.contains(s))
                out.append(s);
    return out;
}

void TSpellChecker::AddToUserDictionary(const QString& word)
{
    QString notice;
    {
        std::lock_guard lock(d->lock);
        if (word.isEmpty() || d->custom.contains(word))
            return;
        d->custom.insert(word);
        d->customWords.append(word);
        // Kept at once, not only at the end of the run: a crash or a kill
        // must not take the reader's word with it.
        if (d->fileState == TData::TFileState::Read) {
            const QString error = SaveCustom();
            if (!error.isEmpty() && !std::exchange(d->toldSaveFailed, true))
                notice = GlobalUtils::FormatSafe(
                    _rcw_key(u"Messages"_s, u"rc_spell_custom_save_failed"_s,
                             u"The word \"%s\" could not be saved in your custom dictionary \"%s\":\n%s\n\n"
                             u"It is kept for this session only."_s),
                    {word, QDir::toNativeSeparators(d->customFile), StorageFailureReason(error)});
        } else if (d->fileState == TData::TFileState::Unreadable && !std::exchange(d->toldUnreadable, true)) {
            // The file is the reader's and stays as it is; the words wait in
            // this run only, and nothing saves them at the end.
            notice = GlobalUtils::FormatSafe(
                _rcw_key(u"Messages"_s, u"rc_spell_custom_unreadable"_s,
                         u"The word \"%s\" is kept for this session only: your custom dictionary \"%s\" "
                         u"cannot be read, so no words are added to it.\n%s"_s),
                {word, QDir::toNativeSeparators(d->customFile), d->fileProblem});
        }
    }
    // Told outside the lock: the loader may want the checker meanwhile.
    if (!notice.isEmpty())
        NotifyUser(notice, MB_ICONWARNING);
}

void TSpellChecker::IgnoreAll(const QString& word)
{
    std::lock_guard lock(d->lock);
    d->ignored.insert(word);
}

bool TSpellChecker::Ready()
{
    return SpellingActive();
}

int TSpellChecker::DictionaryCount()
{
    std::lock_guard lock(d->lock);
    return int(d->items.size());
}

QStringList TSpellChecker::Languages()
{
    std::lock_guard lock(d->lock);
    QStringList out;
    for (const auto& item : d->items)
        out.append(item->Language());
    return out;
}

bool TSpellChecker::AddDictionary(const QString& folder, const QString& baseName, const QString& language)
{
    // Loaded outside the lock: a large dictionary takes seconds, and the
    // views keep checking with the others meanwhile.
    auto item = THunspellDictionary::Load(folder, baseName, language);
    if (!item)
        return false;
    std::lock_guard lock(d->lock);
    d->items.push_back(std::move(item));
    return true;
}

void TSpellChecker::AddRuleItem()
{
    std::lock_guard lock(d->lock);
    d->items.push_back(std::make_unique<TCallbackSpellDictionary>());
}

bool TSpellChecker::RemoveLanguage(const QString& language)
{
    std::lock_guard lock(d->lock);
    for (auto it = d->items.begin(); it != d->items.end(); ++it)
        if (!dynamic_cast<TCallbackSpellDictionary*>(it->get()) &&
            (*it)->Language().compare(language, Qt::CaseInsensitive) == 0) {
            d->items.erase(it);
            return true;
        }
    return false;
}

bool TSpellChecker::HasLanguage(const QString& language)
{
    std::lock_guard lock(d->lock);
    for (const auto& item : d->items)
        if (!dynamic_cast<TCallbackSpellDictionary*>(item.get()) &&
            item->Language().compare(language, Qt::CaseInsensitive) == 0)
            return true;
    return false;
}

QString TSpellChecker::CustomFile()
{
    std::lock_guard lock(d->lock);
    return d->customFile;
}

void TSpellChecker::SetCustomFile(const QString& path)
{
    std::lock_guard lock(d->lock);
    if (path != d->customFile) {
        d->fileState = TData::TFileState::NotRead;
        d->toldUnreadable = d->toldSaveFailed = false;
    }
    d->customFile = path;
}

void TSpellChecker::OpenCustom(const QString& path)
{
    std::lock_guard lock(d->lock);
    d->customWords.clear();
    d->custom.clear();
    d->customFile = path;
    d->fileState = TData::TFileState::NotRead;
    d->toldUnreadable = d->toldSaveFailed = false;
    LoadCustom();
}

QStringList TSpellChecker::CustomWords()
{
    std::lock_guard lock(d->lock);
    return d->customWords;
}

QString CustomDctFileProblem(const QString& path)
{
    const QFileInfo info(path);
    if (path.isEmpty() || !info.exists())
        return {};
    const QString shown = QDir::toNativeSeparators(path);
    // A device or a pipe never ends, or never answers; a folder holds no
    // words.
    if (!info.isFile())
        return GlobalUtils::FormatSafe(_rcw(u"rc_spell_custom_not_file"_s), {shown});
    if (info.size() > kMaxCustomDctBytes)
        return GlobalUtils::FormatSafe(_rcw(u"rc_spell_custom_too_large"_s),
                                       {shown, QString::number(kMaxCustomDctBytes / (1024 * 1024))});
    return {};
}

// The file: UTF-16 little-endian without byte-order mark, one word per line
// ended by CR LF. A mark at the start is passed over; a file of odd length
// or one that is no UTF-16 is not read, nor one that is no regular file or
// is larger than kMaxCustomDctBytes.
void TSpellChecker::LoadCustom()
{
    std::lock_guard lock(d->lock);
    using S = TData::TFileState;
    if (d->customFile.isEmpty())
        return;
    QFile f(d->customFile);
    if (!f.exists()) {
        d->fileState = S::Read;  // nothing to lose: the list makes the file
        return;
    }
    if (const QString why = CustomDctFileProblem(d->customFile); !why.isEmpty()) {
        debug(u"Spelling: the word list is not read: "_s + why);
        d->fileState = S::Unreadable;
        d->fileProblem = why;
        return;
    }
    QByteArray data;
    // At most one byte past the limit: a file that grows after the look
    // above is still not read without end. Read in steps as long as the
    // file is, not in one buffer of the limit's size: that buffer was
    // 8 MB for a list of a few words, and once freed it taught malloc to
    // keep blocks that size in the heap for the rest of the run.
    if (f.open(QIODevice::ReadOnly)) {
        data.reserve(qsizetype(std::min<qint64>(f.size(), kMaxCustomDctBytes) + 1));
        char step[64 * 1024];
        while (data.size() <= kMaxCustomDctBytes) {
            const qint64 n = f.read(step, std::min<qint64>(sizeof step, kMaxCustomDctBytes + 1 - data.size()));
            if (n <= 0)
                break;
            data.append(step, qsizetype(n));
        }
    }
    if (data.size() > kMaxCustomDctBytes) {
        debug(u"Spelling: the word list \"%1\" grew past the limit; it is not read"_s.arg(d->customFile));
        d->fileState = S::Unreadable;
        d->fileProblem = GlobalUtils::FormatSafe(
            _rcw(u"rc_spell_custom_too_large"_s),
            {QDir::toNativeSeparators(d->customFile), QString::number(kMaxCustomDctBytes / (1024 * 1024))});
        return;
    }
    QStringDecoder dec(QStringConverter::Utf16LE);
    QString text;
    if (f.isOpen() && f.error() == QFileDevice::NoError && data.size() % 2 == 0)
        text = dec(data);
    // Every word of the list ends its line, and text of one byte a
    // character (UTF-8, a code page) holds no zero bytes, so read as UTF-16
    // it has no line end at all: an even length and valid surrogates alone
    // let such a file through, and the words added were then written into
    // it in another encoding.
    const bool lineEnds = text.isEmpty() || text.contains(u'\n');
    if (!f.isOpen() || f.error() != QFileDevice::NoError || data.size() % 2 != 0 || !IsWellFormed(text) ||
        !lineEnds) {
        debug(u"Spelling: the word list \"%1\" cannot be read; it is left as it is"_s.arg(d->customFile));
        d->fileState = S::Unreadable;
        d->fileProblem = !f.isOpen() || f.error() != QFileDevice::NoError
                             ? f.errorString()
                             : _rcw_key(u"Messages"_s, u"rc_spell_custom_not_utf16"_s,
                                        u"It is not a word list of UTF-16 text, one word a line."_s);
        return;
    }
    if (text.startsWith(QChar(0xFEFF)))
        text.remove(0, 1);
    // The words added before the file was read stay, after the file's.
    const QStringList added = std::exchange(d->customWords, {});
    d->custom.clear();
    for (QString w : text.split(u'\n')) {
        if (w.endsWith(u'\r'))
            w.chop(1);
        d->Append(w);
    }
    for (const QString& w : added)
        d->Append(w);
    d->fileState = S::Read;
}

QString TSpellChecker::SaveCustom()
{
    std::lock_guard lock(d->lock);
    using S = TData::TFileState;
    if (d->customFile.isEmpty())
        return {};
    // A list never read from its file (closing while the loader runs, a
    // loader that failed) is merged with the file first, so the file's
    // words are not lost.
    if (d->fileState == S::NotRead)
        LoadCustom();
    if (d->fileState == S::Unreadable) {
        // The reader was told when the first word was added.
        if (!d->customWords.isEmpty())
            debug(u"Spelling: %1 added word(s) not saved: the word list \"%2\" could not be read"_s.arg(
                d->customWords.size()).arg(d->customFile));
        return {};
    }
    if (d->customWords.isEmpty()) {
        QFile::remove(d->customFile);
        return {};
    }
    QString text;
    for (const QString& w : std::as_const(d->customWords))
        text += w + u"\r\n"_s;
    QStringEncoder enc(QStringConverter::Utf16LE);
    QSaveFile f(d->customFile);
    const QByteArray bytes = enc(text);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !GlobalUtils::CommitWhole(f)) {
        const QString error = f.errorString();
        debug(u"Spelling: the word list \"%1\" not saved: %2"_s.arg(d->customFile, error));
        return error.isEmpty() ? u"write error"_s : error;
    }
    d->toldSaveFailed = false;
    return {};
}

// ---- The run's checker and its loader ----

namespace {

TSpellChecker* g_spell = nullptr;
std::atomic<bool> g_active{false};
std::atomic<bool> g_finished{true};
// Held by the loader whenever it touches something outside its checker (the
// configuration, the user-interface thread), and by FreeSpell when it gives
// the loader up: after that the loader touches nothing outside its checker.
std::mutex g_hostLock;
QThread* g_loader = nullptr;
std::shared_ptr<std::atomic<bool>> g_abandoned;
std::function<void()> g_doLiveSpelling;
bool g_refreshPending = false;
// Between PrepareSpell and the first want of spelling: the loader to start
// then, with its call for when it is done.
std::atomic<bool> g_loadPending{false};
std::function<void()> g_pendingLiveSpelling;

QString DefaultCustomPath()
{
    return GetUserDataFolder() + u"customdct.txt"_s;
}

QString CustomPathSetting()
{
    TMemIniFile* ini = ConfigIni();
    const QString def = DefaultCustomPath();
    return ini ? ini->ReadString(kGeneral, u"spell.custom.dct.path"_s, def) : def;
}

QStringList AllKnownDics(const QString& systemFolder)
{
    QStringList out;
    TFileManager::GetFilesWithExt(u".dic"_s, out);
    if (!systemFolder.isEmpty())
        for (const QFileInfo& fi : QDir(systemFolder).entryInfoList({u"*.dic"_s}, QDir::Files, QDir::Name))
            if (!out.contains(fi.absoluteFilePath(), Qt::CaseInsensitive))
                out.append(fi.absoluteFilePath());
    return out;
}

QString LoadingText(int i, int n, const QString& lang)
{
    QString text = _rcw(u"rc_spell_loading"_s);
    for (const QString& arg : {QString::number(i), QString::number(n), lang}) {
        const qsizetype at = text.indexOf(arg == lang ? u"%s"_s : u"%d"_s);
        if (at >= 0)
            text.replace(at, 2, arg);
    }
    return text;
}

void PostToUi(std::function<void()> call)
{
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(call), Qt::QueuedConnection);
}

// The loading run; false when it was given up or failed (nothing more is
// done then). abandoned: the loader's flag, null on the caller's thread.
bool LoadRun(TSpellChecker* spell, const std::optional<QStringList>& paths, const TSpellHooks& hooks,
             const std::atomic<bool>* abandoned)
{
    const auto givenUp = [abandoned] { return abandoned && abandoned->load(); };
    const QStringList list = paths ? *paths : AllKnownDics(hooks.SystemFolder);
    QStringList known, disabled;
    QString disabledKey;
    {
        std::lock_guard host(g_hostLock);
        if (givenUp())
            return false;
        if (TMemIniFile* ini = ConfigIni())
            disabledKey = ini->ReadString(kGeneral, u"spell.dcts.disabled"_s, QString());
        disabled = SplitBars(disabledKey);
    }
    const QString custom = spell->CustomFile();
    const int n = int(list.size());
    try {
        for (int i = 0; i < n && !givenUp(); ++i) {
            const QString& path = list.at(i);
            if (path.compare(custom, Qt::CaseInsensitive) == 0)
                continue;
            QString base;
            const QString lang = GetLangFromPath(path, base);
            if (lang.isEmpty())
                continue;
            known << path << lang;
            if (disabled.contains(path, Qt::CaseInsensitive))
                continue;
            Utils::StartLongOperation(LoadingText(i + 1, n, lang));
            if (hooks.BeforeLoad)
                hooks.BeforeLoad(path);
            spell->AddDictionary(QFileInfo(path).absolutePath(), base, lang);
        }
    } catch (...) {
        Utils::EndLongOperation();
        return false;
    }
    Utils::EndLongOperation();
    if (givenUp())
        return false;
    spell->AddRuleItem();
    {
        std::lock_guard host(g_hostLock);
        if (givenUp())
            return false;
        if (TMemIniFile* ini = ConfigIni()) {
            ini->WriteString(kGeneral, u"spell.dcts.known"_s, known.join(u'|'));
            // Rewritten only as it was read: a choice the reader made in
            // the Preferences dialog while this ran stays.
            if (ini->ReadString(kGeneral, u"spell.dcts.disabled"_s, QString()) == disabledKey)
                ini->WriteString(kGeneral, u"spell.dcts.disabled"_s, disabled.join(u'|'));
        }
    }
    spell->LoadCustom();
    return true;
}

void RefreshNow()
{
    TSpellChecker* spell = Spell();
    TMemIniFile* ini = ConfigIni();
    const QStringList known = ini ? SplitBars(ini->ReadString(kGeneral, u"spell.dcts.known"_s, QString())) : QStringList();
    const QStringList disabled =
        ini ? SplitBars(ini->ReadString(kGeneral, u"spell.dcts.disabled"_s, QString())) : QStringList();
    for (const QString& path : disabled) {
        QString base;
        const QString lang = GetLangFromPath(path, base);
        if (!lang.isEmpty())
            spell->RemoveLanguage(lang);
    }
    for (qsizetype i = 0; i < known.size(); i += 2) {
        const QString& path = known.at(i);
        if (disabled.contains(path, Qt::CaseInsensitive))
            continue;
        QString base;
        const QString lang = GetLangFromPath(path, base);
        if (lang.isEmpty() || spell->HasLanguage(lang))
            continue;
        spell->AddDictionary(QFileInfo(path).absolutePath(), base, lang);
    }
    g_active = spell->DictionaryCount() > 0;
}

class TLoadThread final : public QThread {
public:
    TLoadThread(TSpellChecker* spell, TSpellHooks hooks, std::shared_ptr<std::atomic<bool>> abandoned)
        : FSpell(spell), FHooks(std::move(hooks)), FAbandoned(std::move(abandoned))
    {
        setObjectName(u"TLoadThread: Spell: TRVHunSpell"_s);
    }

protected:
    void run() override
    {
        // A lower thread priority means nothing to Linux's ordinary
        // scheduler; a higher nice value of this thread alone does, so the
        // reader's typing and scrolling go first while dictionaries load.
        setpriority(PRIO_PROCESS, static_cast<id_t>(::syscall(SYS_gettid)), 10);
        bool ok = false;
        try {
            ok = LoadRun(FSpell, std::nullopt, FHooks, FAbandoned.get());
        } catch (...) {
            ok = false;
        }
        std::lock_guard host(g_hostLock);
        if (FAbandoned->load())
            return;
        if (ok)
            g_active = FSpell->DictionaryCount() > 0;
        g_finished = true;
        // A refresh asked for while this ran is done now, on the
        // user-interface thread; then the views restart live spelling.
        PostToUi([ok, abandoned = FAbandoned] {
            if (abandoned->load())
                return;
            const bool refreshed = std::exchange(g_refreshPending, false);
            if (refreshed)
                RefreshNow();
            if ((ok || refreshed) && g_doLiveSpelling)
                g_doLiveSpelling();
        });
    }

private:
    TSpellChecker* FSpell;
    TSpellHooks FHooks;
    std::shared_ptr<std::atomic<bool>> FAbandoned;
};

// The thread of a loader that has ended, waited for and freed.
void DropEndedLoader()
{
    if (g_loader) {
        g_loader->wait();
        delete g_loader;
        g_loader = nullptr;
    }
}

}  // namespace

TSpellChecker* Spell()
{
    if (!g_spell)
        g_spell = new TSpellChecker();
    return g_spell;
}

std::shared_ptr<IBookSpelling> SpellingService()
{
    class TService final : public IBookSpelling {
    public:
        bool IsMisspelt(const QString& word) override { return g_spell && g_spell->IsMisspelt(word); }
        QStringList Suggest(const QString& word) override { return g_spell ? g_spell->Suggest(word) : QStringList(); }
        void AddToUserDictionary(const QString& word) override
        {
            if (g_spell)
                g_spell->AddToUserDictionary(word);
        }
        void IgnoreAll(const QString& word) override
        {
            if (g_spell)
                g_spell->IgnoreAll(word);
        }
        bool Ready() override
        {
            // A view asks before it spells: the first ask starts the
            // dictionaries, and the views are told to spell when they are in.
            WantSpell();
            return g_spell && SpellingActive();
        }
    };
    return std::make_shared<TService>();
}

bool SpellingActive()
{
    return g_active;
}

bool LoadThreadFinished()
{
    return g_finished;
}

TSpellHooks& SpellHooks()
{
    static TSpellHooks hooks;
    return hooks;
}

QString GetLangFromPath(const QString& path, QString& fileBase)
{
    fileBase.clear();
    if (path.size() <= 4)
        return {};
    const QFileInfo fi(path);
    if (FindWithExt(fi.absolutePath(), fi.completeBaseName(), u".aff"_s).isEmpty())
        return {};
    fileBase = fi.completeBaseName();
    if (fileBase == u"index"_s)
        return fi.absoluteDir().dirName();
    return fileBase;
}

bool VirtualOnSpell(const QString& word)
{
    TMemIniFile* ini = ConfigIni();
    const auto flag = [ini](const QString& key) { return !ini || ini->ReadBool(kGeneral, key, true); };
    if (flag(u"spell.ignore.uppercase"_s) && word == word.toUpper())
        return true;
    if (!flag(u"spell.ignore.words.with.numbers"_s))
        return false;
    for (QChar c : word)
        if (c >= u'0' && c <= u'9')
            return true;
    return false;
}

void LoadAllDictionaries(const std::optional<QStringList>& paths)
{
    LoadRun(Spell(), paths, SpellHooks(), nullptr);
}

void InitializeSpell(std::function<void()> doLiveSpelling)
{
    if (SpellHooks().NoLibrary || !g_finished)
        return;
    DropEndedLoader();
    g_doLiveSpelling = std::move(doLiveSpelling);
    TSpellChecker* spell = Spell();
    const QString custom = CustomPathSetting();
    if (!custom.isEmpty() && !QFileInfo::exists(custom)) {
        QFile f(custom);
        if (f.open(QIODevice::WriteOnly))
            f.close();
    }
    spell->SetCustomFile(custom);
    g_abandoned = std::make_shared<std::atomic<bool>>(false);
    g_finished = false;
    g_loader = new TLoadThread(spell, SpellHooks(), g_abandoned);
    g_loader->start(QThread::LowPriority);
}

void PrepareSpell(std::function<void()> doLiveSpelling)
{
    if (SpellHooks().NoLibrary)
        return;
    g_pendingLiveSpelling = std::move(doLiveSpelling);
    g_loadPending = true;
}

void WantSpell()
{
    if (!g_loadPending.load())
        return;
    // Started on the user-interface thread only, where the loader's reports
    // arrive; an ask from elsewhere leaves it to the next one there.
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        return;
    g_loadPending = false;
    InitializeSpell(std::exchange(g_pendingLiveSpelling, {}));
}

bool ShutdownSpell(int limitMs)
{
    QElapsedTimer t;
    t.start();
    // The loader's reports are queued to this thread: they are answered
    // while it waits.
    while (!g_finished) {
        if (t.elapsed() >= limitMs)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

void AbandonSpellLoad()
{
    g_loadPending = false;
    std::lock_guard host(g_hostLock);
    if (!g_finished && g_abandoned)
        g_abandoned->store(true);
}

void FreeSpell()
{
    if (!g_spell)
        return;
    TSpellChecker* spell = std::exchange(g_spell, nullptr);
    bool running = false;
    {
        std::lock_guard host(g_hostLock);
        running = !g_finished;
        if (running && g_abandoned)
            g_abandoned->store(true);
    }
    spell->SetCustomFile(CustomPathSetting());
    spell->SaveCustom();
    if (running) {
        // The loader still works on this checker (its wait at close ran out):
        // both are left to the end of the process, so a close during
        // loading cannot free what the loader uses.
        g_loader = nullptr;
    } else {
        DropEndedLoader();
        // At the program's end the checker is left to the process's end
        // too: its dictionaries are a few hundred thousand small blocks, and
        // freeing them one by one held the close for tens of milliseconds.
        if (!g_ShutdownRequested.load())
            delete spell;
    }
    g_abandoned.reset();
    g_doLiveSpelling = nullptr;
    g_loadPending = false;
    g_pendingLiveSpelling = nullptr;
    g_refreshPending = false;
    g_active = false;
    g_finished = true;
}

void SetCustomDct(const QString& path)
{
    TSpellChecker* spell = Spell();
    spell->SaveCustom();
    spell->OpenCustom(path);
}

void SpellCheckRefreshDcts()
{
    if (SpellHooks().NoLibrary)
        return;
    // Dictionaries not wanted before are loaded now, by the loader: it
    // leaves out those switched off.
    if (g_loadPending.load()) {
        WantSpell();
        return;
    }
    // The loader and a refresh never change the dictionaries at once: while
    // the loader runs, the refresh waits and is done when it has ended.
    if (!g_finished) {
        g_refreshPending = true;
        return;
    }
    RefreshNow();
}
