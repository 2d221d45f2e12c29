/*
 * Finds interface texts by key and sets up the interface language at start. A lookup asks the
 * core's current language first; on a miss it takes g_englishLock, has LoadEnglish parse the
 * English text if that has not happened yet, and searches that shared copy.
 * qvLocalizationInitialize relies on its order of steps: core and manager, language folder, choice
 * of language, then the separator and digits, which are read from the chosen language.
 * qvLocalizationFinalize takes this down again and drops the cached English texts.
 */
#include "qvLang.h"

#include "bsPolyglotUn.h"
#include "qvBookNames.h"
#include "qvConst.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvMemIniFile.h"
#include "qvVersification.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QLocale>
#include <QMutex>
#include <QRegularExpression>
#include <mutex>

namespace {

// Doubles as the default handed to the core's GetString, so a value written as exactly "..."
// counts as absent and sends the lookup on to English.
const QString kMissing = QStringLiteral("...");

// The English file's lines and its messages, read once on the first key the
// current language lacks. Guarded: background tasks ask for texts too.
QMutex g_englishLock;
bool g_englishLoaded = false;
// The raw lines stay beside the hash because _rcw_key and _rcw_section search other sections,
// while the hash holds the [messages] section alone.
QStringList English_Lng_File;
QHash<QString, QString> English_RC_msgs;  // lower-cased key -> raw value

// Tries three sources in turn: the path the core knows, english.lng in the current working
// directory, then the built-in resource. A file that opens ends the search even when it is empty.
QByteArray ReadEnglishFile()
{
    // The languages folder's English file, found without regard to case.
    if (TbsCorePolyglot* core = TbsCorePolyglot::GetCorePolyglot()) {
        const QString path = core->LangFilePath(QStringLiteral("english"));
        QFile f(path);
        if (!path.isEmpty() && f.open(QIODevice::ReadOnly))
            return f.readAll();
    }
    QFile cur(QStringLiteral("english.lng"));
    if (cur.open(QIODevice::ReadOnly))
        return cur.readAll();
    return DefaultLanguageFileBytes();
}

// Must be called with g_englishLock held, since it fills the shared lines and hash without
// locking.
void LoadEnglish()
{
    if (g_englishLoaded)
        return;
    // Set before the reading, so an English file that yields nothing is not read again on each
    // miss; ResetEnglishMessages makes the next miss read anew.
    g_englishLoaded = true;
    // CR LF stands first in the pattern so that it counts as one line end. Split at CR and LF
    // separately it would add an empty line after each real one, and _rcw_section stops at an
    // empty line.
    English_Lng_File = TMemIniFile::DecodeBytes(ReadEnglishFile()).split(QRegularExpression(QStringLiteral("\r\n|\r|\n")));
    static const QRegularExpression messagesHeader(QStringLiteral("^\\s*\\[\\s*messages\\s*\\]\\s*$"), QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression sectionHeader(QStringLiteral("^\\s*\\[[^\\]]+\\]\\s*$"));
    bool inMessages = false;
    for (const QString& line : English_Lng_File) {
        if (!inMessages) {
            inMessages = messagesHeader.match(line).hasMatch();
            continue;
        }
        // The next header ends the loop, so a second [messages] section further down is not read.
        if (sectionHeader.match(line).hasMatch())
            break;
        const qsizetype eq = line.indexOf(QLatin1Char('='));
        // Skips lines without "=" (-1) and lines with nothing before it (0).
        if (eq <= 0)
            continue;
        const QString key = line.left(eq).trimmed().toLower();
        // The first of two equal keys wins; a bare insert would let the later one replace it.
        if (!English_RC_msgs.contains(key))
            English_RC_msgs.insert(key, line.mid(eq + 1).trimmed());
    }
}

}  // namespace

// The core library is static: its resources are registered on first use.
static void InitCoreResources()
{
    // Qt's macro declares a function and must be expanded outside any namespace, so this helper
    // cannot move into the anonymous one above.
    Q_INIT_RESOURCE(core);
}

QByteArray DefaultLanguageFileBytes()
{
    // Threads that arrive together wait here until the one registration is done, so none of them
    // opens the resource path too early.
    static std::once_flag once;
    std::call_once(once, InitCoreResources);
    QFile f(QStringLiteral(":/qv/default_lng"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void ResetEnglishMessages()
{
    QMutexLocker lock(&g_englishLock);
    g_englishLoaded = false;
    English_Lng_File.clear();
    English_RC_msgs.clear();
}

QString _rc(const QString& key)
{
    if (TbsCorePolyglot* core = TbsCorePolyglot::GetCorePolyglot()) {
        const QString s = core->GetString(QStringLiteral("Messages"), key, kMissing);
        if (s != kMissing)
            return s;
    }
    // Held until the return, because the iterator below points into a hash that
    // ResetEnglishMessages may clear from another thread.
    QMutexLocker lock(&g_englishLock);
    LoadEnglish();
    const auto it = English_RC_msgs.constFind(key.toLower());
    if (it == English_RC_msgs.constEnd())
        return kMissing;
    // The hash keeps raw values, so the conversion runs at each lookup and a value it rejects
    // costs that one message, not the whole load.
    try {
        return ConvertDFMStringToString(*it);
    } catch (const std::exception&) {
        return kMissing;
    }
}

QString _rcw(const QString& key)
{
    return _rc(key);
}

// Works like _rc for a section of the caller's choice, but walks the English lines each time, as
// only the messages are hashed.
QString _rcw_key(const QString& section, const QString& key, const QString& def)
{
    if (TbsCorePolyglot* core = TbsCorePolyglot::GetCorePolyglot()) {
        const QString s = core->GetString(section, key, kMissing);
        if (s != kMissing)
            return s;
    }
    QMutexLocker lock(&g_englishLock);
    LoadEnglish();
    const QString header = QLatin1Char('[') + section.toLower() + QLatin1Char(']');
    const QString wanted = key.toLower();
    bool inside = false;
    for (const QString& line : English_Lng_File) {
        const QString t = line.trimmed();
        if (t.startsWith(QLatin1Char('[')) && t.endsWith(QLatin1Char(']'))) {
            // A further header after the wanted one ends the search, so the first section of that
            // name decides, even if the name comes again.
            if (inside)
                break;
            inside = t.toLower() == header;
            continue;
        }
        // Outside the wanted section eq is forced to -1, so the test below skips those lines
        // together with lines that have no "=".
        const qsizetype eq = inside ? line.indexOf(QLatin1Char('=')) : -1;
        if (eq <= 0 || line.left(eq).trimmed().toLower() != wanted)
            continue;
        try {
            return ConvertDFMStringToString(line.mid(eq + 1).trimmed());
        } catch (const std::exception&) {
            // The first line with the key is final: if its value cannot be converted, the search
            // does not go on to a later duplicate.
            return def;
        }
    }
    return def;
}

QString _rcw_section(const QString& section)
{
    if (TbsCorePolyglot* core = TbsCorePolyglot::GetCorePolyglot()) {
        // An empty answer covers both a section that is absent and one without content; either way
        // the English section is used.
        const QString s = core->GetSectionAsString(section, QString());
        if (!s.isEmpty())
            return s;
    }
    QMutexLocker lock(&g_englishLock);
    LoadEnglish();
    QString out;
    const QString header = QLatin1Char('[') + section + QLatin1Char(']');
    bool inside = false;
    for (const QString& line : English_Lng_File) {
        if (!inside) {
            inside = line.trimmed().compare(header, Qt::CaseInsensitive) == 0;
            continue;
        }
        // Here a blank line also ends the section, unlike in _rcw_key, which reads on to the next
        // header.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('[')))
            break;
        // Lines go out raw, without the conversion the single-key lookups apply, and the last one
        // gets a CR LF too.
        out += line + QStringLiteral("\r\n");
    }
    return out;
}

namespace {
// Primary language ids of the languages the program has been translated
// into; language files give them with the default sub-language (1).
const QHash<int, int>& PrimaryLangIds()
{
    // Read in both directions: UserDefaultLangID looks up by language, LanguageFromLangID by
    // number. The numbers must stay distinct, or the reverse search would depend on the hash's
    // order.
    static const QHash<int, int> primary = {
        {QLocale::Arabic, 0x01},    {QLocale::Bulgarian, 0x02}, {QLocale::Catalan, 0x03},    {QLocale::Chinese, 0x04},
        {QLocale::Czech, 0x05},     {QLocale::Danish, 0x06},    {QLocale::German, 0x07},     {QLocale::Greek, 0x08},
        {QLocale::English, 0x09},   {QLocale::Spanish, 0x0A},   {QLocale::Finnish, 0x0B},    {QLocale::French, 0x0C},
        {QLocale::Hebrew, 0x0D},    {QLocale::Hungarian, 0x0E}, {QLocale::Icelandic, 0x0F},  {QLocale::Italian, 0x10},
        {QLocale::Japanese, 0x11},  {QLocale::Korean, 0x12},    {QLocale::Dutch, 0x13},      {QLocale::NorwegianBokmal, 0x14},
        {QLocale::Polish, 0x15},    {QLocale::Portuguese, 0x16}, {QLocale::Romanian, 0x18},  {QLocale::Russian, 0x19},
        {QLocale::Croatian, 0x1A},  {QLocale::Slovak, 0x1B},    {QLocale::Albanian, 0x1C},   {QLocale::Swedish, 0x1D},
        {QLocale::Thai, 0x1E},      {QLocale::Turkish, 0x1F},   {QLocale::Urdu, 0x20},       {QLocale::Indonesian, 0x21},
        {QLocale::Ukrainian, 0x22}, {QLocale::Belarusian, 0x23}, {QLocale::Slovenian, 0x24}, {QLocale::Estonian, 0x25},
        {QLocale::Latvian, 0x26},   {QLocale::Lithuanian, 0x27}, {QLocale::Persian, 0x29},   {QLocale::Vietnamese, 0x2A},
        {QLocale::Armenian, 0x2B},  {QLocale::Hindi, 0x39},     {QLocale::Malay, 0x3E},      {QLocale::Swahili, 0x41},
        {QLocale::Tamil, 0x49},     {QLocale::Amharic, 0x5E},   {QLocale::Filipino, 0x64},
    };
    return primary;
}
}  // namespace

QLocale::Language LanguageFromLangID(int lcid)
{
    // The low ten bits are the primary language, the bits above them the sub-language. 1033 is
    // 0x409, which leaves 0x09, English; the sub-language is lost.
    const int p = lcid & 0x3FF;
    for (auto it = PrimaryLangIds().constBegin(); it != PrimaryLangIds().constEnd(); ++it)
        if (it.value() == p)
            return QLocale::Language(it.key());
    return QLocale::AnyLanguage;
}

int UserDefaultLangID()
{
    const QLocale loc = QLocale::system();
    // A language missing from the table counts as English.
    const int p = PrimaryLangIds().value(loc.language(), 0x09);
    int sub = 1;
    // The few sub-languages that have their own language files.
    if (loc.language() == QLocale::Chinese)
        sub = (loc.script() == QLocale::TraditionalChineseScript) ? 1 : 2;
    else if (loc.language() == QLocale::Portuguese && loc.territory() != QLocale::Brazil)
        sub = 2;
    // English gives (1 << 10) | 9 = 1033, Brazilian Portuguese 1024 + 22 = 1046, other Portuguese
    // 2048 + 22 = 2070, and Chinese in simplified script 2048 + 4 = 2052.
    return (sub << 10) | p;
}

QString getLang(const QString& folder)
{
    // A stored choice wins without a look at the folder, so the search below runs just while the
    // setting is empty.
    QString lang = _confString(QStringLiteral("lang"), QString(), QString());
    if (!lang.isEmpty())
        return lang;
    lang = QStringLiteral("english");
    const int user = UserDefaultLangID();
    static const QRegularExpression langid(QStringLiteral("^\\s*langid\\s*=\\s*(\\d+)\\s*$"), QRegularExpression::CaseInsensitiveOption);
    // Sorted by name, so that of several files with the same langid the same one is picked on each
    // run.
    const QFileInfoList files = QDir(folder).entryInfoList(QDir::Files, QDir::Name);
    for (const QFileInfo& f : files) {
        if (f.suffix().compare(QLatin1String("lng"), Qt::CaseInsensitive) != 0)
            continue;
        QFile file(f.absoluteFilePath());
        if (!file.open(QIODevice::ReadOnly))
            continue;
        bool found = false;
        // The langid must stand within the first ten lines; files without it are not read to their
        // end.
        for (int i = 0; i < 10 && !file.atEnd() && !found; ++i) {
            QString line = QString::fromUtf8(file.readLine());
            // A byte-order mark left in front of the text would keep the anchored pattern from
            // matching a langid on the first line.
            if (i == 0 && line.startsWith(QChar(0xFEFF)))
                line.remove(0, 1);
            const auto m = langid.match(line);
            // A number too large for toInt reads as 0, which cannot match: the user's identifier
            // is at least 1025.
            if (m.hasMatch() && m.captured(1).toInt() == user)
                found = true;
        }
        if (found) {
            lang = f.completeBaseName();
            break;
        }
    }
    // The fallback "english" is stored as well, so a fitting language file added later is not
    // picked up by itself.
    if (iniFile)
        iniFile->WriteString(QStringLiteral("general"), QStringLiteral("lang"), lang);
    return lang;
}

void ApplyLanguageDigitsAndSeparator()
{
    const QString sep = _rcw(QStringLiteral("chapter.verse.separator"));
    // A language file may write a one-letter value without quotes, which
    // reads as empty: chapter and verse would then run together.
    CH_VS_SEP = sep == kMissing || sep.isEmpty() ? QStringLiteral(":") : sep;
    const QString digits = _rcw(QStringLiteral("digits"));
    // A missing key arrives as "...", three characters long, and so fails this test and leaves the
    // digits as they are.
    if (digits.size() == 10)
        LOCALIZED_DIGITS = digits;
}

void qvLocalizationInitialize()
{
    // An existing core or manager is reused, so a second call creates no duplicates.
    if (!TbsCorePolyglot::GetCorePolyglot())
        TbsCorePolyglot::CreateCore();
    if (!g_polMgr)
        g_polMgr = new TbsPolyglotManager();
    const QString program = _runDir();
    // English is always offered, also when the program folder holds other
    // languages only: it is the default of getLang, and a reader who tried
    // another language must be able to come back to it.
    const QString cache = ExtractDefaultLangFile();
    TbsCorePolyglot* core = TbsCorePolyglot::GetCorePolyglot();
    // The file name is appended directly, so the cache path has to end with a separator.
    if (!cache.isEmpty())
        core->SetBuiltInLang(QStringLiteral("english"), cache + QStringLiteral("english.lng"));
    g_polMgr->SetLangsDir(program);
    const QString lang = getLang(program);
    const QStringList langs = core->Langs();
    // True when the one language on offer is the cache's own file, meaning that the program folder
    // added none.
    const bool onlyBuiltIn = !cache.isEmpty() && langs.size() == 1 &&
                             core->LangFilePath(langs.first()) == cache + QStringLiteral("english.lng");
    if (onlyBuiltIn)
        // No language file beside the program: the cache folder holds the
        // built-in English one.
        g_polMgr->SetLangsDir(cache);
    g_polMgr->SetCurrentLang(lang);
    // The stored language may have lost its file; if no current language results, the first one on
    // offer is taken.
    if (g_polMgr->CurrentLang().isEmpty() && g_polMgr->LangCount() > 0)
        g_polMgr->SetCurrentLang(g_polMgr->Langs(0));
    // A language may name the interface font its script needs.
    const QString langFile = core->LangFilePath(g_polMgr->CurrentLang());
    const QString font = langFile.isEmpty() ? QString() : GetPropertyFromFile(langFile, QStringLiteral("font"), 20).trimmed();
    if (!font.isEmpty())
        g_DefaultFontName = font;
    // Book names and patterns, the reference separator and the digits follow
    // the language, before forms retranslate and views redraw.
    g_polMgr->BeforeAllTranslate = [] {
        _reset_lang();
        ApplyLanguageDigitsAndSeparator();
    };
    // The callback was set after SetCurrentLang had already run, so its two steps are done here by
    // hand for the first language.
    _reset_lang();
    ApplyLanguageDigitsAndSeparator();
}

void qvLocalizationFinalize()
{
    // The manager goes before the core, and the pointer is cleared because
    // qvLocalizationInitialize creates a new manager only when it is null.
    delete g_polMgr;
    g_polMgr = nullptr;
    ResetEnglishMessages();
    TbsCorePolyglot::FreeCore();
}
