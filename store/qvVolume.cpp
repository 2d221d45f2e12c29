#include "qvVolume.h"

#include "qvConst.h"
#include "qvDebug.h"
#include "qvFilters.h"
#include "qvFoldings.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvHeadings.h"
#include "qvSQLite3.h"
#include "qvSystem.h"
#include "qvVerseLists.h"
#include "qvXrefs.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QSaveFile>

#include <sqlite3.h>

#include <algorithm>
#include <cassert>
#include <chrono>
#include <memory>
#include <optional>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

constexpr int kHighlightBits = VERSE_COUNT + 1;  // indexed by verse index 1..31102
// A verse is worth caching with more verse rules than this ...
constexpr int kCacheMinRules = 4;
// ... when its text is longer than this and holds a tag.
constexpr int kCacheMinLength = 99;
// Rules may grow a verse to this many times its stored length plus this
// many characters. Honest rules add tags and words; a rule that doubles the
// verse, written a dozen times, would take minutes and gigabytes for one
// chapter, so a verse that grows past this is shown as stored. The bound
// also bounds the work: the side database is built from every verse with
// its rules applied.
constexpr qsizetype kRuleGrowthFactor = 8;
constexpr qsizetype kRuleGrowthSlack = 4096;

// ---- Property lines ----

struct TProp {
    QString key;  // as written: blanks around it belong to it
    QString value;
};
using TProps = QList<TProp>;

qsizetype FindProp(const TProps& props, const QString& key)
{
    for (qsizetype i = 0; i < props.size(); ++i)
        if (props[i].key.compare(key, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

// The value, or def when the key is missing or its value is empty.
QString PropValue(const TProps& props, const QString& key, const QString& def = {})
{
    const qsizetype i = FindProp(props, key);
    return i < 0 || props[i].value.isEmpty() ? def : props[i].value;
}

// Every line is kept (rule keys repeat); a look-up finds the first line of
// a key.
void AddPropLine(TProps& props, const QString& line)
{
    const qsizetype eq = line.indexOf(u'=');
    if (eq >= 0)
        props.append({line.left(eq), line.mid(eq + 1).trimmed()});
}

// One property per line; a line ending in "\" goes on in the next one, the
// "\" becoming CR LF; empty lines are skipped.
TProps CollectProps(const QString& text)
{
    QString normalized = text;
    normalized.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    normalized.replace(u'\r', u'\n');
    QStringList lines = normalized.split(u'\n');
    lines.append(QString());  // completes a continued last line
    TProps props;
    QString current;
    bool continuing = false;
    for (const QString& line : lines) {
        current = continuing ? current + line : line;
        continuing = current.endsWith(u'\\');
        if (continuing) {
            current.chop(1);
            current += QStringLiteral("\r\n");
            continue;
        }
        if (!current.isEmpty())
            AddPropLine(props, current);
        current.clear();
    }
    return props;
}

// The reader's lines over the file's: a key found replaces the value of its
// first line in place, an empty value removes that line, other keys are
// added.
void MergeProps(TProps& props, const QStringList& xtraProps)
{
    for (const QString& line : xtraProps) {
        const qsizetype eq = line.indexOf(u'=');
        if (eq < 0)
            continue;
        const QString key = line.left(eq).trimmed();
        const QString value = line.mid(eq + 1).trimmed();
        if (key.isEmpty())
            continue;
        qsizetype i = FindProp(props, key);
        if (i < 0) {
            // A file key written with blanks around it still counts as the
            // same key for the reader.
            for (qsizetype j = 0; j < props.size() && i < 0; ++j)
                if (props[j].key.trimmed().compare(key, Qt::CaseInsensitive) == 0)
                    i = j;
        }
        if (value.isEmpty()) {
            if (i >= 0)
                props.removeAt(i);
        } else if (i >= 0) {
            props[i].value = value;
        } else {
            props.append({key, value});
        }
    }
}

// A property that must be an integer; missing or empty gives def.
int IntProp(const TProps& props, const QString& key, int def, const QString& title)
{
    const QString v = PropValue(props, key);
    if (v.isEmpty())
        return def;
    bool ok = false;
    const int n = v.toInt(&ok);
    if (!ok)
        throw EVolumeError(QStringLiteral("Bible text \"%1\": the property \"%2\" must be a whole number, not \"%3\"")
                               .arg(title, key, v));
    return n;
}

// An integer property whose non-numbers count as the default.
int LenientIntProp(const TProps& props, const QString& key, int def)
{
    bool ok = false;
    const int n = PropValue(props, key).toInt(&ok);
    return ok ? n : def;
}

// The class library's comma text: items end at a comma or a blank; an item
// may be enclosed in double quotes (inner quotes doubled) and then holds
// blanks and commas; a comma at the very end adds an empty item.
QStringList SplitCommaText(const QString& s)
{
    QStringList items;
    const qsizetype n = s.size();
    qsizetype i = 0;
    const auto skipBlanks = [&] {
        while (i < n && s[i].unicode() >= 1 && s[i].unicode() <= u' ')
            ++i;
    };
    skipBlanks();
    while (i < n) {
        QString item;
        if (s[i] == u'"') {
            ++i;
            while (i < n) {
                if (s[i] == u'"') {
                    if (i + 1 < n && s[i + 1] == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += s[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && s[i].unicode() > u' ' && s[i] != u',')
                ++i;
            item = s.mid(start, i - start);
        }
        items.append(item);
        skipBlanks();
        if (i < n && s[i] == u',') {
            if (i + 1 == n)
                items.append(QString());
            ++i;
            skipBlanks();
        }
    }
    return items;
}

bool IsAsciiDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// "\f" + digit (an RTF font switch in a rule) is meant literally: it gets a
// second backslash unless it has one already.
QString EscapeRuleText(const QString& s)
{
    QString out;
    out.reserve(s.size() + 8);
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s[i] == u'\\' && i + 2 < s.size() && s[i + 1] == u'f' && IsAsciiDigit(s[i + 2]) &&
            (i == 0 || s[i - 1] != u'\\'))
            out += u'\\';
        out += s[i];
    }
    return out;
}

// "$n" with one to three digits becomes "${n}", so that the digits after a
// group reference are never read as part of it.
QString BraceReplacement(const QString& s)
{
    QString out;
    out.reserve(s.size() + 8);
    const qsizetype n = s.size();
    for (qsizetype i = 0; i < n; ++i) {
        if (s[i] == u'$' && i + 1 < n && (i == 0 || s[i - 1] != u'\\')) {
            qsizetype j = i + 1;
            while (j < n && IsAsciiDigit(s[j]))
                ++j;
            const qsizetype digits = j - i - 1;
            if (digits >= 1 && digits <= 3) {
                out += u"${"_s + s.mid(i + 1, digits) + u'}';
                i = j - 1;
                continue;
            }
        }
        out += s[i];
    }
    return out;
}

QString CapitalizeFirst(const QString& s)
{
    return s.isEmpty() ? s : s.left(1).toUpper() + s.mid(1);
}

// The font families of the system, read once (as the font list of the
// interface is); empty without a GUI application.
const QStringList& InstalledFontFamilies()
{
    static std::once_flag once;
    static QStringList families;
    std::call_once(once, [] {
        if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
            families = QFontDatabase::families();
    });
    return families;
}

QStringList InstalledOf(const QString& fontList)
{
    QStringList result;
    const QStringList& installed = InstalledFontFamilies();
    for (const QString& part : fontList.split(u',')) {
        const QString name = Foldings::RemoveQuotes(part.trimmed()).trimmed();
        if (name.isEmpty())
            continue;
        for (const QString& family : installed) {
            if (family.compare(name, Qt::CaseInsensitive) == 0) {
                if (!result.contains(family))
                    result.append(family);
                break;
            }
        }
    }
    return result;
}

bool ContainsIn(const QString& text, QStringView segmentStart, QChar segmentEnd, bool (*letter)(char16_t))
{
    const qsizetype start = text.indexOf(segmentStart);
    if (start < 0)
        return false;
    const qsizetype from = start + segmentStart.size();
    qsizetype to = text.indexOf(segmentEnd, from);
    if (to < 0)
        to = text.size();
    for (qsizetype i = from; i < to; ++i)
        if (letter(text[i].unicode()))
            return true;
    return false;
}

bool IsHebrew(char16_t c)
{
    return c >= 0x0590 && c <= 0x05FF;
}

bool IsGreek(char16_t c)
{
    return (c >= 0x0342 && c <= 0x03CE) || (c >= 0x1F00 && c <= 0x1FFE);
}

// The lemma of the text holds a letter of the script: the "_LEMMA_" marker of
// rendered text first, else a raw lemma attribute.
bool LemmaHolds(const QString& text, bool (*letter)(char16_t))
{
    if (text.contains(u"_LEMMA_"))
        return ContainsIn(text, u"_LEMMA_", u'|', letter);
    if (text.contains(u"l=\""))
        return ContainsIn(text, u"l=\"", u'"', letter);
    return false;
}

// The toggle names of the view options that a module may switch.
bool IsSwitchableKey(const QString& key)
{
    static const QStringList keys = {u"a"_s, u"b"_s, u"e"_s, u"g"_s, u"i"_s, u"k"_s, u"r"_s,
                                     u"v"_s, u"y"_s, u"z"_s, u"^a"_s, u"^b"_s, u"^e"_s, u"^g"_s,
                                     u"^i"_s, u"^k"_s, u"^r"_s, u"^v"_s, u"^y"_s, u"^z"_s};
    return keys.contains(key);
}

}  // namespace

// ---------------------------------------------------------------------------
// Rules

bool TParseRule::EnsureCompiled(QString* error)
{
    if (validated)
        return rePR.IsInit();
    validated = true;
    try {
        rePR = TRegExx::Create(rePattern, roUntrusted);
        if (!rePR.IsInit() && error)
            *error = QStringLiteral("empty pattern");
    } catch (const ERegularExpressionError& e) {
        rePR.UnInit();
        if (error)
            *error = e.Message();
    }
    return rePR.IsInit();
}

// ---------------------------------------------------------------------------
// The busy lock

class TVolume::TBusyLock {
public:
    TBusyLock(const TVolume& volume, int vsindex) : FVolume(volume)
    {
        if (!volume.Acquire(volume.BusyWaitMs())) {
            debug(QStringLiteral("verseTextFromIndex_UTF8 timeout: %1, verse %2").arg(volume.Title).arg(vsindex));
            throw EVolumeBusy(QStringLiteral("The Bible text \"%1\" is busy; verse %2 could not be read.")
                                  .arg(volume.Title)
                                  .arg(vsindex));
        }
    }
    ~TBusyLock() { FVolume.Release(); }
    TBusyLock(const TBusyLock&) = delete;
    TBusyLock& operator=(const TBusyLock&) = delete;

private:
    const TVolume& FVolume;
};

bool TVolume::Acquire(int waitMs) const
{
    const std::thread::id me = std::this_thread::get_id();
    std::unique_lock guard(FBusyGuard);
    if (FBusyDepth.load() > 0 && FBusyOwner != me) {
        if (waitMs <= 0)
            return false;
        if (!FBusyFree.wait_for(guard, std::chrono::milliseconds(waitMs), [this] { return FBusyDepth.load() == 0; }))
            return false;
    }
    FBusyOwner = me;
    FBusyDepth.fetch_add(1);
    return true;
}

void TVolume::Release() const
{
    {
        std::lock_guard guard(FBusyGuard);
        // Releasing what this thread does not hold would free another
        // reader's lock; refuse.
        if (FBusyDepth.load() == 0 || FBusyOwner != std::this_thread::get_id()) {
            assert(false && "busy lock released by a thread that does not hold it");
            return;
        }
        if (FBusyDepth.fetch_sub(1) > 1)
            return;
        FBusyOwner = std::thread::id();
    }
    FBusyFree.notify_all();
}

bool TVolume::HoldsBusy() const
{
    std::lock_guard guard(FBusyGuard);
    return FBusyDepth.load() > 0 && FBusyOwner == std::this_thread::get_id();
}

bool TVolume::TryStartBusy(int waitMs)
{
    return Acquire(waitMs);
}

void TVolume::ResetBusy()
{
    Release();
}

// ---------------------------------------------------------------------------
// Construction

TVolume::TVolume(std::unique_ptr<TBibleModule> module, bool ForceRebuildIDX3, const QStringList& xtraProps)
    : FBM(std::move(module)), m_hlVss(kHighlightBits)
{
    if (!FBM)
        throw EVolumeError(QStringLiteral("No Bible text to open"));
    FBM->Init();
    FVolumeType = FBM->GetVolumeType();
    FIsUTF8 = FBM->GetIsUTF8();
    Title = QFileInfo(FBM->FileName()).completeBaseName();

    ReadProperties(xtraProps);
    FIdx3Path = GetAssocFileName(FBM->FileName(), QStringLiteral(".idx3"));
    OpenSideDatabase(ForceRebuildIDX3 || FBM->RebuiltIndex());
}

TVolume::~TVolume()
{
    DropSideTables();
}

void TVolume::ReadProperties(const QStringList& xtraProps)
{
    const QByteArray bytes = FBM->GetBookConf();

    // A text in a code page names it in its own property lines, which are
    // read first in the system code page to find it.
    TProps props;
    if (!FIsUTF8) {
        const int systemCharset = GlobalUtils::getCharset(GlobalUtils::SystemCodePage());
        CharSet = IntProp(CollectProps(GlobalUtils::StringToWideStringEx(bytes, 0)), u"charset"_s, systemCharset, Title);
        QString text = GlobalUtils::StringToWideStringEx(bytes, GlobalUtils::getCodePage(CharSet));
        if (text.isEmpty() && !bytes.isEmpty())  // a code page this system cannot convert
            text = GlobalUtils::StringToWideStringEx(bytes, 0);
        props = CollectProps(text);
    } else {
        props = CollectProps(QString::fromUtf8(bytes));
    }

    // What the module itself names, before the reader's settings.
    FStrongsHOrigDct = PropValue(props, u"strongs.h.dct"_s, PropValue(props, u"strongs.dct"_s));
    FStrongsGOrigDct = PropValue(props, u"strongs.g.dct"_s, PropValue(props, u"strongs.dct"_s));
    FMorphOrigDct = PropValue(props, u"morph.dct"_s);
    FLemmaHOrigDct = PropValue(props, u"lemma.h.dct"_s, PropValue(props, u"lemma.dct"_s));
    FLemmaGOrigDct = PropValue(props, u"lemma.g.dct"_s, PropValue(props, u"lemma.dct"_s));

    MergeProps(props, xtraProps);

    // "charset" must be a number in every text; in a text that is not UTF-8
    // it decides the code page of the verses (the reader may correct it).
    const int charset = IntProp(props, u"charset"_s, CharSet, Title);
    if (!FIsUTF8) {
        CharSet = charset;
        Codepage = GlobalUtils::getCodePage(CharSet);
    }

    NoTags = PropValue(props, u"notags"_s, u"0"_s) == u"1";
    Lang = PropValue(props, u"lang"_s);
    Patches = PropValue(props, u"patch"_s, u"1"_s);
    VersionMajor = LenientIntProp(props, u"version.major"_s, 0);
    VersionMinor = LenientIntProp(props, u"version.minor"_s, 0);
    {
        const QDateTime d = GlobalUtils::ParseDate(PropValue(props, u"version.date"_s, u"2003-01-01"_s));
        VersionDate = d.isValid() ? d.date() : QDate(2003, 1, 1);
    }
    Requires = PropValue(props, u"requires"_s, u"3.0.0.702"_s);
    RequiresNewer = GlobalUtils::IsFileVersionNewerFromRunningExe(Requires);
    const QString title = PropValue(props, u"title"_s);
    ModuleID = PropValue(props, u"id"_s, title);
    Creator = PropValue(props, u"creator"_s);
    PreserveZWNBSP = PropValue(props, u"preserve.zwnbsp"_s, u"0"_s) == u"1";
    XRefsNumberingScheme = PropValue(props, u"xrefs.numbering.scheme"_s);
    RelevantFontSize = LenientIntProp(props, u"font.size"_s, 0);
    Visible = IntProp(props, u"visible"_s, 1, Title);
    Order = IntProp(props, u"order"_s, INT_MAX, Title);
    ColorIndex = IntProp(props, u"color.index"_s, -1, Title);
    ProposedFonts = InstalledOf(PropValue(props, u"font"_s));
    r2l = !PropValue(props, u"r2l"_s).isEmpty();
    NbeFontStandard = PropValue(props, u"nbe.font.standard"_s) == u"1";
    MorphCaseSensitive = PropValue(props, u"morph.case.sensitive"_s) == u"1";

    // The bindings in effect: empty or "module default" is the module's own
    // id, "view default" is empty.
    const auto binding = [&](const QString& key, const QString& generalKey, const QString& orig) {
        QString v = PropValue(props, key, generalKey.isEmpty() ? QString() : PropValue(props, generalKey));
        if (v.isEmpty() || v == MOD_STRONG_MORPH_MOD_DEFAULT)
            v = orig;
        if (v == MOD_STRONG_MORPH_VIEW_DEFAULT)
            v.clear();
        return v;
    };
    FStrongsHDct = binding(u"strongs.h.dct"_s, u"strongs.dct"_s, FStrongsHOrigDct);
    FStrongsGDct = binding(u"strongs.g.dct"_s, u"strongs.dct"_s, FStrongsGOrigDct);
    FMorphDct = binding(u"morph.dct"_s, QString(), FMorphOrigDct);
    FLemmaHDct = binding(u"lemma.h.dct"_s, u"lemma.dct"_s, FLemmaHOrigDct);
    FLemmaGDct = binding(u"lemma.g.dct"_s, u"lemma.dct"_s, FLemmaGOrigDct);

    Description = PropValue(props, u"short.title"_s, CapitalizeFirst(Title));
    LongDescription = PropValue(props, u"description"_s, Description);
    FAbout = PropValue(props, u"about"_s);
    if (!FIsUTF8 && !FAbout.isEmpty()) {
        // The about page is shown as UTF-8; a charset of its own would lie.
        FAbout = ReplaceRE(FAbout, QStringLiteral("<\\s*meta\\s*[^>]+charset.*?>"), QString(),
                           TRegOptions(roIgnoreCase) | roUntrusted);
    }
    FUntranslatedStrongFormat = PropValue(props, u"untranslated.strong.format"_s, u"(%s)"_s);
    FSameWordAsPrevStrongFormat = PropValue(props, u"sameword.strong.format"_s, u"[%s]"_s);

    const auto registerToggle = [this](const QString& toggle) {
        QString key = toggle;
        const qsizetype gt = key.indexOf(u'>');
        const qsizetype cut = gt >= 0 ? gt : key.indexOf(u' ');
        if (cut >= 0)
            key.truncate(cut);
        if (IsSwitchableKey(key))
            UserSwitchableKeysInModule += key;
    };
    int refused = 0;  // verse rules past kMaxVerseRules
    for (const TProp& p : props) {
        const QString key = p.key.trimmed().toLower();
        if (key.startsWith(u"tag.rule")) {
            const QStringList items = SplitCommaText(p.value);
            if (items.size() != 3)
                continue;
            TParseRule rule;
            rule.tagStart = items[0];
            rule.rePattern = EscapeRuleText(items[1]);
            rule.reReplacement = BraceReplacement(EscapeRuleText(items[2]));
            FTagRules.append(rule);
        } else if (key.startsWith(u"verse.rule")) {
            const QStringList items = SplitCommaText(p.value);
            if (items.size() < 2)
                continue;
            if (FVerseRules.size() >= kMaxVerseRules) {
                ++refused;  // nor is its toggle offered
                continue;
            }
            TParseRule rule;
            rule.rePattern = EscapeRuleText(items[0]);
            rule.reReplacement = BraceReplacement(EscapeRuleText(items[1]));
            rule.toggle = GlobalUtils::extractTagValueW(items[1], u"toggle"_s);
            registerToggle(rule.toggle);
            // Each further item overwrites the flags, so the last item
            // decides each of them; a toggle is replaced only by another.
            for (qsizetype k = 2; k < std::min<qsizetype>(items.size(), 5); ++k) {
                const QString& attrs = items[k];
                const QString toggle = GlobalUtils::extractTagValueW(attrs, u"toggle"_s);
                if (!toggle.isEmpty()) {
                    rule.toggle = toggle;
                    registerToggle(toggle);
                }
                rule.OnSearch = GlobalUtils::extractTagValueW(attrs, u"onsearch"_s) == u"1";
                rule.Regex_Off = GlobalUtils::extractTagValueW(attrs, u"regex_off"_s) == u"1";
                rule.OT_ONLY = GlobalUtils::extractTagValueW(attrs, u"ot_only"_s) == u"1";
                rule.NT_ONLY = GlobalUtils::extractTagValueW(attrs, u"nt_only"_s) == u"1";
            }
            FVerseRules.append(rule);
        }
    }
    if (refused > 0) {
        FRefusedRules = QStringLiteral("Bible text \"%1\" brings %2 verse rules, more than the %3 a text may bring: "
                                       "the first %3 are used, the other %4 are ignored.")
                            .arg(Title)
                            .arg(kMaxVerseRules + refused)
                            .arg(kMaxVerseRules)
                            .arg(refused);
        FRuleErrors.append(FRefusedRules);
        debug(FRefusedRules);
    }
}

// ---------------------------------------------------------------------------
// Side database
//
// The side database is a cache of what the text holds, so any doubt about it
// is settled by building it again from the text, never by doing without it:
// a file that is missing, left half-built, damaged, of another layout or made
// from another version of the text is rebuilt when the volume opens.
//
// "Made from this text" is recorded, not guessed: the build writes the header
// of the verse index it read the verses through into the `config` row
// kSideSourceRow, and a side file is used only while that header is still the
// index's. A text without any mark has no side file (nothing would be in it);
// its build leaves the same header in a small marker file instead
// (NoMarksPath), so that such a text is scanned once, not on every start, and
// a missing side file always means "not built yet".

namespace {

const QString kSideSourceRow = u"side.source.index"_s;

// The bytes of a small file; empty when it cannot be read.
QByteArray ReadMarker(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.read(4096) : QByteArray();
}

bool WriteMarker(const QString& path, const QByteArray& bytes)
{
    QSaveFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(bytes) == bytes.size() && GlobalUtils::CommitWhole(f);
}

// Why the side database on db cannot serve the volume; empty when it can.
// Every table is read the way the table objects read it, so a file that is
// not a database, is cut short (SQLite then reports it malformed), lacks a
// table or a column, or holds a damaged page fails here and not later in a
// view.
QString SideDatabaseProblem(sqlite3* db, const QByteArray& source)
{
    static const char* const kProbes[] = {
        "select id, vi1, vi2 from xrefs limit 1",
        "select id, vi, pos, level, content from headings limit 1",
        "select vi, typ from paragraphs limit 1",
    };
    try {
        for (const char* probe : kProbes) {
            TSqlStmt stmt = TSqlStmt::Prepare(db, QString::fromLatin1(probe));
            stmt.next();
        }
        const auto config = [db](const QString& name) {
            TSqlStmt stmt = TSqlStmt::Prepare(db, u"select value from config where name = ?1"_s);
            stmt.bind(1, name);
            return stmt.next() ? sql_UnicodeString(stmt, 0) : QString();
        };
        if (config(kSideSourceRow).toLatin1() != source)
            return u"made from another version of the text"_s;
        // The first rows say nothing of the pages behind them; a file damaged
        // further in would fail in the middle of a chapter. The side file is
        // small, so the whole check costs little next to a rebuild.
        TSqlStmt check = TSqlStmt::Prepare(db, u"pragma quick_check(1)"_s);
        const QString verdict = check.next() ? sql_UnicodeString(check, 0) : u"no answer"_s;
        if (verdict != u"ok")
            return u"damaged: "_s + verdict;
    } catch (const EQvException& e) {
        return e.Message();
    }
    return {};
}

}  // namespace

QByteArray TVolume::SideSource() const
{
    QByteArray header(IDX_HEADER_SIZE, '\0');
    FBM->IdxHeader().Write(header.data());
    return header.toHex();
}

QString TVolume::NoMarksPath() const
{
    return FIdx3Path + u".none"_s;
}

void TVolume::RemoveSideLeftovers() const
{
    const QString tmp = FIdx3Path + u".tmp"_s;
    QFile::remove(tmp);
    QFile::remove(tmp + u"-journal"_s);
}

void TVolume::OpenSideDatabase(bool rebuild)
{
    // What a build cut off (a killed run) left behind is never used.
    RemoveSideLeftovers();
    if (!rebuild) {
        if (QFileInfo::exists(FIdx3Path)) {
            if (AttachSideDatabase())
                return;
        } else if (ReadMarker(NoMarksPath()) == SideSource()) {
            return;
        }
    }
    try {
        BuildSideDatabase();
    } catch (const EQvException& e) {
        // A side database that cannot be built costs the headings and cross
        // references of this run, not the Bible; the next open tries again,
        // since the file is still missing.
        debug(QStringLiteral("%1: side database not built: %2").arg(Title, e.Message()));
        return;
    }
    if (QFileInfo::exists(FIdx3Path))
        AttachSideDatabase();
}

bool TVolume::AttachSideDatabase()
{
    sqlite3* db = nullptr;
    try {
        db = sql_open(FIdx3Path);
    } catch (const EQvException& e) {
        debug(QStringLiteral("%1: side database %2 not opened: %3").arg(Title, FIdx3Path, e.Message()));
        return false;
    }
    const QString problem = SideDatabaseProblem(db, SideSource());
    if (!problem.isEmpty()) {
        sqlite3_close(db);
        debug(QStringLiteral("%1: side database %2 is rebuilt: %3").arg(Title, FIdx3Path, problem));
        return false;
    }
    try {
        AttachSideTables(db);  // closes db when it fails
    } catch (const EQvException& e) {
        debug(QStringLiteral("%1: side database %2 is rebuilt: %3").arg(Title, FIdx3Path, e.Message()));
        return false;
    }
    return true;
}

void TVolume::AttachSideTables(sqlite3* db)
{
    try {
        auto xrefs = std::make_unique<TBXrefs>(FIdx3Path, false, Title, false, QStringLiteral("xrefs"), db);
        auto headings = std::make_unique<TBHeadings>(FIdx3Path, Title, false, db);
        auto paras = std::make_unique<TBParas>(FIdx3Path, Title, false, db);
        // Damage found while reading (the open's check passed, the file
        // changed since) costs this run the side data, not the view that
        // asked; without the file, the next open builds it again.
        const auto damaged = [title = Title, path = FIdx3Path](const QString& why) {
            debug(QStringLiteral("%1: side database %2 is damaged, built again at the next open: %3")
                          .arg(title, path, why));
            QFile::remove(path);
        };
        headings->SetOnDamaged(damaged);
        paras->SetOnDamaged(damaged);
        FDb = db;
        FXrefs = std::move(xrefs);
        FHeadings = std::move(headings);
        FParas = std::move(paras);
    } catch (...) {
        sqlite3_close(db);
        throw;
    }
}

void TVolume::DropSideTables() noexcept
{
    FXrefs.reset();
    FHeadings.reset();
    FParas.reset();
    if (FDb)
        sqlite3_close(FDb);
    FDb = nullptr;
}

void TVolume::BuildSideDatabase()
{
    DropSideTables();
    const QString tmp = FIdx3Path + QStringLiteral(".tmp");
    const QString noMarks = NoMarksPath();
    // Whatever the last build left stops counting before this one starts.
    QFile::remove(FIdx3Path);
    QFile::remove(noMarks);
    RemoveSideLeftovers();
    if (QFileInfo::exists(FIdx3Path) || QFileInfo::exists(noMarks))
        throw EVolumeError(QStringLiteral("Bible text \"%1\": the old side database %2 cannot be removed")
                               .arg(Title, FIdx3Path));

    const QByteArray source = SideSource();
    bool anyRows = false;
    try {
        // Declared first, so it closes after the tables and the transaction
        // that use it are gone.
        const std::unique_ptr<sqlite3, decltype(&sqlite3_close)> connection(sql_open(tmp), &sqlite3_close);
        sqlite3* db = connection.get();
        TBXrefs xrefs(tmp, false, Title, false, QStringLiteral("xrefs"), db);
        TBHeadings headings(tmp, Title, false, db);
        TBParas paras(tmp, Title, false, db);
        xrefs.CreateSchema();
        headings.CreateSchema();
        paras.CreateSchema();

        TBusyLock lock(*this, 0);
        // One transaction for the whole build: a failure leaves no rows
        // behind, and the file is then removed anyway.
        TSqlTransaction transaction(db);
        for (int vi = GetFirstVerse(); vi <= GetLastVerse(); ++vi) {
            const QString text = ReadVerse(vi, nullptr, praYes, nullptr, {}, true);
            if (!text.contains(u'<'))  // every mark is a tag
                continue;
            const TBCV bcv = _BCV(vi);
            xrefs.ParseAndAddData(bcv, text);
            headings.ParseAndAddData(bcv, text);
            paras.ParseAndAddData(bcv, text);
        }
        // A pass in order gains nothing from the books it read; they would
        // only take memory until the first read that jumps between books.
        FBM->SetKeepBooks(false);
        SQLExecBound(db, u"insert into config(name, value) values(?1, ?2)"_s,
                     {kSideSourceRow, QString::fromLatin1(source)});
        transaction.commit();
        for (const char* table : {"xrefs", "headings", "paragraphs"}) {
            const QString sql = QStringLiteral("select count(*) from (select 1 from %1 limit 1)").arg(QLatin1String(table));
            if (sql_select_int(db, sql, 0) > 0)
                anyRows = true;
        }
    } catch (const EQvException& e) {
        RemoveSideLeftovers();
        throw EVolumeError(QStringLiteral("Bible text \"%1\": the side database could not be built: %2")
                               .arg(Title, e.Message()));
    }
    if (!anyRows) {
        RemoveSideLeftovers();
        // Without the marker the text is only scanned again next time.
        if (!WriteMarker(noMarks, source))
            debug(QStringLiteral("%1: %2 not written").arg(Title, noMarks));
        return;
    }
    // The rename is the moment the side database starts to count: a build
    // cut off before it leaves only the temporary file, which the next open
    // removes before it builds again.
    if (!QFile::rename(tmp, FIdx3Path)) {
        RemoveSideLeftovers();
        throw EVolumeError(QStringLiteral("Bible text \"%1\": the side database could not be written to %2")
                               .arg(Title, FIdx3Path));
    }
}

TBCVRs TVolume::GetXRefs(const TBCVR& bcvr) const
{
    return FXrefs ? FXrefs->GetXRefs(bcvr, true) : TBCVRs();
}

bool TVolume::HasXRefs() const
{
    return FXrefs && FXrefs->HasData();
}

QString TVolume::GetHeading(TBCV bcv, int& count, int& pos, int& level, int idx)
{
    if (!FHeadings) {
        count = 0;
        return {};
    }
    return FHeadings->GetHeading(bcv, count, pos, level, idx);
}

bool TVolume::HasHeadings() const
{
    return FHeadings && FHeadings->HasData();
}

bool TVolume::HasParas() const
{
    return FParas && FParas->HasData();
}

// ---------------------------------------------------------------------------
// The text

QString TVolume::GetPath() const
{
    return FBM->FileName();
}

int TVolume::GetFirstVerse() const
{
    return FVolumeType == NT_Type ? OT_VERSE_COUNT + 1 : 1;
}

int TVolume::GetLastVerse() const
{
    return FVolumeType == OT_Type ? OT_VERSE_COUNT : VERSE_COUNT;
}

int TVolume::GetVsNbr() const
{
    return GetLastVerse() - GetFirstVerse() + 1;
}

bool TVolume::isVerseValid(int vsindex) const
{
    return vsindex >= GetFirstVerse() && vsindex <= GetLastVerse();
}

TParseRules TVolume::GetVerseRules() const
{
    TBusyLock lock(*this, 0);
    return FVerseRules;
}

QStringList TVolume::RuleErrors() const
{
    TBusyLock lock(*this, 0);
    return FRuleErrors;
}

int TVolume::VerseCacheSize() const
{
    TBusyLock lock(*this, 0);
    return int(FVerseCache.size());
}

int TVolume::CachedBooks() const
{
    TBusyLock lock(*this, 0);
    return FBM->CachedBooks();
}

const char* TVolume::verseBufFromIndex(int vsindex, int& size)
{
    size = 0;
    if (!isVerseValid(vsindex) || !HoldsBusy())
        return nullptr;
    FBM->SetKeepBooks(MemoryAllowsCaches());
    return FBM->verseBufFromIndex(vsindex, size);
}

QString TVolume::verseTextFromIndex_UTF8(int vsindex, TBibleHL* HL, TParseRuleApply applyRules,
                                         const TTagDataList* extraHLTags,
                                         const TToggleActiveCallback& IsToggleActive, bool IgnoreVerseCache)
{
    if (!isVerseValid(vsindex))
        return {};
    TBusyLock lock(*this, vsindex);
    return ReadVerse(vsindex, HL, applyRules, extraHLTags, IsToggleActive, IgnoreVerseCache);
}

QString TVolume::DecodeVerse(const char* buf, int size) const
{
    if (FIsUTF8)
        return QString::fromUtf8(buf, size);
    const QByteArray bytes(buf, size);
    QString text = GlobalUtils::StringToWideStringEx(bytes, Codepage);
    if (text.isEmpty())  // a code page this system cannot convert
        text = GlobalUtils::StringToWideStringEx(bytes, 0);
    return text;
}

namespace {

// The runs of kinds the text layer writes, as tags in stored order; the
// others go to unknownKinds when it is given.
TTagDataList KnownTags(const THighlightRuns& runs, THighlightRuns* unknownKinds = nullptr)
{
    TTagDataList tags;
    for (const THighlightRun& r : runs) {
        if (r.typ >= ttUnknown && r.typ <= ttItalic)
            tags.append(TTagData(r.value, r.pos1, r.pos2, TTagType(r.typ)));
        else if (unknownKinds)
            unknownKinds->append(r);
    }
    return tags;
}

// The key of a verse's text in the highlight cache: as in the verse cache.
uint32_t TextKey(int vsindex, TParseRuleApply applyRules)
{
    return (uint32_t(applyRules) << 16) | uint16_t(vsindex);
}

}  // namespace

void TVolume::LoadHighlightTags(TBibleHL* HL, int vsindex, THighlightRuns* unknownKinds)
{
    THighlightRuns runs;
    HL->getHighlightTags(Title, _BCV(vsindex), runs);
    m_hlTags = KnownTags(runs, unknownKinds);
}

void TVolume::LoadHighlights(TBibleHL* HL)
{
    m_hlVss = QBitArray(kHighlightBits);
    FHlTags.clear();
    FHlTexts.clear();
    QHash<int, THighlightRuns> runs;
    HL->GetVolumeHighlights(Title, m_hlVss, runs);
    for (auto it = runs.cbegin(); it != runs.cend(); ++it) {
        TTagDataList tags = KnownTags(it.value());
        if (!tags.isEmpty())
            FHlTags.insert(it.key(), std::move(tags));
    }
    FHlSource = HL;
    m_populatedHlVss = true;
}

QString TVolume::WriteHighlights(const QString& text) const
{
    QStringList parts;
    QString s = text;
    Filters::MuteNonVerseParts(s, parts);
    s = HtmlFmt::addTagsU(s, m_hlTags);
    Filters::UnMuteNonVerseParts(s, parts);
    return s;
}

QString TVolume::ReadVerse(int vsindex, TBibleHL* HL, TParseRuleApply applyRules, const TTagDataList* extraHLTags,
                           const TToggleActiveCallback& IsToggleActive, bool IgnoreVerseCache)
{
    assert(HoldsBusy());
    if (HL && (!m_populatedHlVss || FHlSource != HL))
        LoadHighlights(HL);
    const bool highlight = HL && vsindex < m_hlVss.size() && m_hlVss.testBit(vsindex);

    int size = 0;
    const char* buf = nullptr;
    const bool cachesAllowed = MemoryAllowsCaches();
    FBM->SetKeepBooks(cachesAllowed);
    FBM->SetKeepNewBooks(!IgnoreVerseCache);
    try {
        buf = FBM->verseBufFromIndex(vsindex, size);
    } catch (const EQvException& e) {
        throw EVolumeError(QStringLiteral("Error getting text from %1: %2\rvsindex:%3, vsize:%4")
                               .arg(Title, e.Message())
                               .arg(vsindex)
                               .arg(size));
    }
    if (!buf || size <= 0)
        return {};

    QString text = DecodeVerse(buf, size);
    if (applyRules != praNo)
        text = DoApplyRules(text, vsindex, applyRules, IsToggleActive, IgnoreVerseCache);
    if (!highlight && !extraHLTags)
        return text;

    m_hlTags.clear();
    if (highlight)
        m_hlTags = FHlTags.value(vsindex);
    if (!cachesAllowed)
        FHlTexts.clear();
    if (extraHLTags) {
        for (const TTagData& t : *extraHLTags)
            HtmlFmt::addTagU(QString(), t.pos1, m_hlTags, t.typ, t.value, t.pos2);
    } else if (!m_hlTags.isEmpty() && cachesAllowed) {
        // The reader's highlights alone: the text written before serves as
        // long as the verse reads as it did then, since its stored runs
        // change only through this volume, which then drops the entry.
        const uint32_t key = TextKey(vsindex, applyRules);
        const auto it = FHlTexts.constFind(key);
        if (it != FHlTexts.constEnd() && it->text == text)
            return it->highlighted;
        const QString highlighted = WriteHighlights(text);
        FHlTexts.insert(key, THighlightedText{text, highlighted});
        return highlighted;
    }
    return m_hlTags.isEmpty() ? text : WriteHighlights(text);
}

bool TVolume::MemoryAllowsCaches()
{
    return g_ProcessMemoryUsageMB.load() <= g_ProcessThresholdMB;
}

bool TVolume::VerseCacheInUse()
{
    if (!MemoryAllowsCaches()) {
        FVerseCache.clear();
        FVerseCache.squeeze();
        FIgnoreVerseCache = true;
    } else {
        FIgnoreVerseCache = false;
    }
    return !FIgnoreVerseCache;
}

QString TVolume::DoApplyRules(const QString& text, int vsindex, TParseRuleApply applyRules,
                              const TToggleActiveCallback& IsToggleActive, bool IgnoreVerseCache)
{
    const bool cacheOn = VerseCacheInUse();
    const bool useCache = !IgnoreVerseCache && cacheOn;

    // What the reader's toggles allow, asked once per rule and read.
    QByteArray toggles;
    if (IsToggleActive) {
        toggles.reserve(FVerseRules.size());
        for (const TParseRule& r : FVerseRules)
            toggles += IsToggleActive(r.toggle) ? '1' : '0';
    }

    const uint32_t key = (uint32_t(applyRules) << 16) | uint16_t(vsindex);
    if (useCache) {
        const auto it = FVerseCache.constFind(key);
        if (it != FVerseCache.constEnd() && it->toggles == toggles)
            return it->s;
    }

    QString result = text;
    const qsizetype limit = text.size() * kRuleGrowthFactor + kRuleGrowthSlack;
    QString vref;  // made on first use
    const auto replaceVref = [&] {
        if (!result.contains(u"[vref]"))
            return;
        if (vref.isNull())
            vref = GlobalUtils::VerseTextRefFromBCV(_BCVR(_BCV(vsindex)), 3);
        result.replace(QStringLiteral("[vref]"), vref);
    };
    for (qsizetype i = 0; i < FVerseRules.size(); ++i) {
        TParseRule& r = FVerseRules[i];
        if (applyRules == praOnSearch && !r.OnSearch)
            continue;
        if (!toggles.isEmpty() && toggles[i] != '1')
            continue;
        if (FVolumeType == ONT_Type &&
            ((r.OT_ONLY && vsindex > OT_VERSE_COUNT) || (r.NT_ONLY && vsindex <= OT_VERSE_COUNT)))
            continue;
        bool outgrown = false;
        if (r.Regex_Off && !r.rePattern.isEmpty()) {
            FRuleRuns.fetch_add(1, std::memory_order_relaxed);
            // The result's length is known before anything is built.
            const qsizetype n = result.count(r.rePattern, Qt::CaseSensitive);
            outgrown = n > 0 && result.size() + n * (r.reReplacement.size() - r.rePattern.size()) > limit;
            if (!outgrown)
                result.replace(r.rePattern, r.reReplacement, Qt::CaseSensitive);
        } else {
            if (!r.validated) {
                QString error;
                if (!r.EnsureCompiled(&error)) {
                    const QString line = QStringLiteral("Bible text \"%1\": verse rule %2 (%3) is skipped: %4")
                                             .arg(Title)
                                             .arg(i + 1)
                                             .arg(r.rePattern, error);
                    FRuleErrors.append(line);
                    debug(line);
                }
            }
            if (!r.rePR.IsInit())
                continue;
            FRuleRuns.fetch_add(1, std::memory_order_relaxed);
            std::optional<QString> replaced = r.rePR.ReplaceBounded(result, r.reReplacement, limit);
            outgrown = !replaced;
            if (replaced)
                result = std::move(*replaced);
        }
        if (!outgrown) {
            replaceVref();
            outgrown = result.size() > limit;
        }
        if (outgrown) {
            if (!FRuleGrowthReported) {
                FRuleGrowthReported = true;
                const QString line =
                    QStringLiteral("Bible text \"%1\": verse rule %2 (%3) makes verse %4 longer than %5 characters; "
                                   "such verses are shown without their rules")
                        .arg(Title)
                        .arg(i + 1)
                        .arg(r.rePattern)
                        .arg(vsindex)
                        .arg(limit);
                FRuleErrors.append(line);
                debug(line);
            }
            result = text;
            break;
        }
    }

    if (useCache) {
        const auto it = FVerseCache.find(key);
        if (it != FVerseCache.end()) {
            it->s = result;
            it->toggles = toggles;
        } else if (FVerseRules.size() > kCacheMinRules && text.size() > kCacheMinLength && text.contains(u'<')) {
            FVerseCache.insert(key, TVerseCacheEntry{int16_t(vsindex), applyRules, result, toggles});
        }
    }
    return result;
}

// ---------------------------------------------------------------------------
// Highlights

bool TVolume::addHighlightTag(TBibleHL* HL, int vindex, TTagType typ, const QString& value, int pos2, int pos1)
{
    if (!HL || !isVerseValid(vindex))
        return false;
    TBusyLock lock(*this, vindex);
    // Runs of kinds this program does not know go back to the store as they
    // were.
    THighlightRuns runs;
    LoadHighlightTags(HL, vindex, &runs);
    HtmlFmt::addTagU(QString(), pos1, m_hlTags, typ, value, pos2);
    for (const TTagData& t : m_hlTags)
        runs.append({t.value, int(t.typ), t.pos1, t.pos2});
    HL->UpdateHighlightTags(Title, _BCV(vindex), runs);
    if (m_populatedHlVss && FHlSource == HL) {
        m_hlVss.setBit(vindex, !runs.isEmpty());
        // What a read of the store would now give the verse.
        TTagDataList tags = KnownTags(runs);
        if (tags.isEmpty())
            FHlTags.remove(vindex);
        else
            FHlTags.insert(vindex, std::move(tags));
        for (const TParseRuleApply apply : {praNo, praYes, praOnSearch})
            FHlTexts.remove(TextKey(vindex, apply));
    } else {
        // Another set than the one read: the next read reads its set.
        m_populatedHlVss = false;
    }
    return true;
}

void TVolume::ResetHighlightCache()
{
    TBusyLock lock(*this, 0);
    m_hlVss = QBitArray(kHighlightBits);
    m_populatedHlVss = false;
    FHlSource = nullptr;
    FHlTags.clear();
    FHlTexts.clear();
}

// ---------------------------------------------------------------------------
// About text, dictionaries, capabilities, letters

QString TVolume::GetAboutUTF8() const
{
    if (Filters::isHtml(FAbout) && !FAbout.contains(u"html", Qt::CaseInsensitive))
        return QStringLiteral("<html><head><meta HTTP-EQUIV=\"content-type\" CONTENT=\"text/html; "
                              "charset=UTF-8\"></head><body>") +
               FAbout + QStringLiteral("</body></html>");
    return FAbout;
}

void TVolume::SetDct(const QString& key, const QString& orig, QString& inEffect, const QString& value, bool saveNow)
{
    if (iniFile) {
        iniFile->WriteString(QStringLiteral("bible:") + Title, key, value);
        if (saveNow)
            iniFile->UpdateFile();
    }
    inEffect = value == MOD_STRONG_MORPH_MOD_DEFAULT ? orig : value;
    if (inEffect == MOD_STRONG_MORPH_VIEW_DEFAULT)
        inEffect.clear();
}

void TVolume::SetStrongsHDct(const QString& value, bool saveNow)
{
    SetDct(u"strongs.h.dct"_s, FStrongsHOrigDct, FStrongsHDct, value, saveNow);
}

void TVolume::SetStrongsGDct(const QString& value, bool saveNow)
{
    SetDct(u"strongs.g.dct"_s, FStrongsGOrigDct, FStrongsGDct, value, saveNow);
}

void TVolume::SetMorphDct(const QString& value, bool saveNow)
{
    SetDct(u"morph.dct"_s, FMorphOrigDct, FMorphDct, value, saveNow);
}

void TVolume::SetLemmaHDct(const QString& value, bool saveNow)
{
    SetDct(u"lemma.h.dct"_s, FLemmaHOrigDct, FLemmaHDct, value, saveNow);
}

void TVolume::SetLemmaGDct(const QString& value, bool saveNow)
{
    SetDct(u"lemma.g.dct"_s, FLemmaGOrigDct, FLemmaGDct, value, saveNow);
}

bool TVolume::UsingModuleDefault(const QString& key, const QString& generalKey, const QString& orig) const
{
    const QString section = QStringLiteral("bible:") + Title;
    QString v = _confString(key, section, QString());
    if (v.isEmpty() && !generalKey.isEmpty())
        v = _confString(generalKey, section, QString());
    if (v.isEmpty())
        v = MOD_STRONG_MORPH_MOD_DEFAULT.toString();
    return !orig.isEmpty() && v == MOD_STRONG_MORPH_MOD_DEFAULT;
}

bool TVolume::StrongHUsingModuleDefault() const
{
    return UsingModuleDefault(u"strongs.h.dct"_s, u"strongs.dct"_s, FStrongsHOrigDct);
}

bool TVolume::StrongGUsingModuleDefault() const
{
    return UsingModuleDefault(u"strongs.g.dct"_s, u"strongs.dct"_s, FStrongsGOrigDct);
}

bool TVolume::MorphUsingModuleDefault() const
{
    return UsingModuleDefault(u"morph.dct"_s, QString(), FMorphOrigDct);
}

bool TVolume::LemmaHUsingModuleDefault() const
{
    return UsingModuleDefault(u"lemma.h.dct"_s, u"lemma.dct"_s, FLemmaHOrigDct);
}

bool TVolume::LemmaGUsingModuleDefault() const
{
    return UsingModuleDefault(u"lemma.g.dct"_s, u"lemma.dct"_s, FLemmaGOrigDct);
}

QString TVolume::CapabilityText(bool lastVerse)
{
    try {
        return verseTextFromIndex_UTF8(lastVerse ? GetLastVerse() : GetFirstVerse(), nullptr, praYes, nullptr, {},
                                       true);
    } catch (const EVolumeBusy&) {
        return {};
    }
}

bool TVolume::SupportsMorphWordPopup()
{
    return CapabilityText(false).contains(u"_MORPH_");
}

bool TVolume::SupportsStrongWordPopup()
{
    return CapabilityText(false).contains(u"_STRONG_");
}

bool TVolume::SupportsLemmaWordPopup()
{
    return CapabilityText(false).contains(u"_LEMMA_");
}

bool TVolume::HasMorph()
{
    const QString t = CapabilityText(false);
    return t.contains(u"_MORPH_") || t.contains(u"<WT");
}

bool TVolume::HasStrong()
{
    const QString t = CapabilityText(false);
    return t.contains(u"_STRONG_") || t.contains(u"<WG") || t.contains(u"<WH");
}

bool TVolume::HasStrongH()
{
    const QString t = CapabilityText(false);
    return t.contains(u"_STRONGH_") || t.contains(u"<WH");
}

bool TVolume::HasStrongG()
{
    const QString t = CapabilityText(true);
    return t.contains(u"_STRONGG_") || t.contains(u"<WG");
}

bool TVolume::HasLemma()
{
    const QString t = CapabilityText(false);
    return t.contains(u"_LEMMA_") || (t.contains(u"<WT") && t.contains(u"l=\""));
}

bool TVolume::HasLemmaH()
{
    const QString t = CapabilityText(false);
    return t.contains(u"_LEMMAH_") || LemmaHolds(t, IsHebrew);
}

bool TVolume::HasLemmaG()
{
    const QString t = CapabilityText(true);
    return t.contains(u"_LEMMAG_") || LemmaHolds(t, IsGreek);
}

QString TVolume::GetUniqueLetters()
{
    {
        TBusyLock lock(*this, 0);
        if (!FUniqueLetters.isEmpty())
            return FUniqueLetters;
    }
    const QString fileName = GetCacheFileName(GetPath(), QStringLiteral(".ltrs.bin"));
    if (QFileInfo::exists(fileName)) {
        QFile f(fileName);
        if (!f.open(QIODevice::ReadOnly))
            throw EFOpenError(QStringLiteral("Cannot open file \"%1\". %2").arg(fileName, f.errorString()));
        const QByteArray bytes = f.readAll();
        QString letters(bytes.size() / 2, Qt::Uninitialized);
        for (qsizetype i = 0; i < letters.size(); ++i)
            letters[i] = QChar(char16_t(uchar(bytes[2 * i]) | (uchar(bytes[2 * i + 1]) << 8)));
        TBusyLock lock(*this, 0);
        FUniqueLetters = letters;
        return FUniqueLetters;
    }

    // Each verse is read under the lock on its own, so that other readers
    // are not held up for the whole pass.
    std::vector<bool> seen(65536, false);
    for (int vi = GetFirstVerse(); vi <= GetLastVerse(); ++vi) {
        QString text;
        {
            TBusyLock lock(*this, vi);
            text = ReadVerse(vi, nullptr, praNo, nullptr, {}, true);
        }
        Filters::stripAllTags6(text);
        for (const QChar c : text)
            seen[c.unicode()] = true;
    }
    {
        // As after the side database's build: the books of a pass in order
        // are not kept.
        TBusyLock lock(*this, 0);
        FBM->SetKeepBooks(false);
    }
    QString groups[6];
    for (int u = 1; u < 65536; ++u) {
        if (!seen[size_t(u)])
            continue;
        const QChar c{char16_t(u)};
        const QString folded = Foldings::RemoveDiacriticsPunc(QString(c), false, false, false, true, false, false, false);
        int g = 5;
        if (GlobalUtils::CharIsLetterLowerCaseU(c))
            g = folded == QString(c) ? 0 : 2;
        else if (GlobalUtils::CharIsLetterUpperCaseU(c))
            g = folded == QString(GlobalUtils::CharToLowerU(c)) ? 1 : 3;
        else if (GlobalUtils::CharIsLetterU(c))
            g = 4;
        groups[g] += c;
    }
    QString letters = groups[0] + QChar(u'\0');
    for (int g = 1; g <= 4; ++g)
        if (!groups[g].isEmpty())
            letters += groups[g] + QChar(u'\0');
    letters += groups[5];
    {
        TBusyLock lock(*this, 0);
        FUniqueLetters = letters;
    }

    QSaveFile f(fileName);
    const QByteArray bytes = GlobalUtils::UnicodeStringToRawByteString(letters);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size() || !GlobalUtils::CommitWhole(f))
        throw EFCreateError(QStringLiteral("Cannot create file \"%1\". %2").arg(fileName, f.errorString()));
    return letters;
}

TVolume* TVolume::ChooseVolume(TVolume* curVol, TVolume* defVol, bool AltOnly, TBCV bcv, Qt::KeyboardModifiers mods)
{
    if (!curVol)
        return defVol;
    bool modifier = AltOnly ? mods.testFlag(Qt::AltModifier)
                            : (mods.testFlag(Qt::AltModifier) || mods.testFlag(Qt::ControlModifier));
    if (_confBool(QStringLiteral("reverse.bible.selection.logic"), QStringLiteral("general"), false))
        modifier = !modifier;
    const int vi = GlobalUtils::getVerseIndex(bcv.bi(), bcv.ci(), bcv.vi());
    const auto contains = [vi](const TVolume* v) { return v && v->isVerseValid(vi); };
    if (modifier)
        return !contains(defVol) || contains(curVol) ? curVol : defVol;
    return contains(curVol) && !contains(defVol) ? curVol : defVol;
}
