#include "qvFontUtils.h"

#include "qvDebug.h"

#include <QFont>
#include <QFontDatabase>
#include <QGuiApplication>
#include <QHash>
#include <QRawFont>
#include <QRegularExpression>
#include <QSet>
#include <QStringDecoder>

#include <algorithm>
#include <memory>
#include <vector>

using namespace Qt::StringLiterals;

namespace {

// One font's supported code units: ranges of first and count.
struct TFontCacheRec {
    QString FontName;
    std::vector<std::pair<char16_t, int>> ranges;
};

struct TFontState {
    QList<TFontListItem> fonts;  // FFonts
    std::vector<TFontCacheRec> cache;  // FontCache
    std::optional<QStringList> faces;  // a test's faces in place of the desktop's
};
TFontState& State()
{
    static TFontState state;
    return state;
}

bool HaveGuiApp() { return qobject_cast<QGuiApplication*>(QCoreApplication::instance()) != nullptr; }

// The desktop's families. Qt names a family found at several foundries
// "Family [foundry]"; that is one family to the reader and to the module
// files that name fonts, so the foundry is dropped (and the list keeps one).
// Families private to the system are not for choosing.
QStringList DesktopFaces()
{
    static const QRegularExpression foundry(u" \\[[^\\]]*\\]$"_s);
    QStringList faces;
    for (const QString& family : QFontDatabase::families()) {
        if (QFontDatabase::isPrivateFamily(family))
            continue;
        faces << QString(family).remove(foundry);
    }
    return faces;
}

bool OnlyEnglishLetters(const QString& s)
{
    const QStringView letters(FontUtils::ENGLISH_LETTERS);
    return std::all_of(s.begin(), s.end(), [&](QChar c) { return letters.contains(c); });
}

// ---- The OpenType "name" table ----
//
// Header: format, record count, offset of the string storage (from the table
// start). Records of 12 bytes: platform, encoding, language, name id, length
// and offset (from the storage). All big-endian 16-bit. A record that points
// outside the table or cannot be decoded is passed over; a count larger than
// the records present stops at the last whole record.

struct TNameRecord {
    quint16 platform, language, nameId;
    QString text;
};

quint16 BE16(const QByteArray& b, qsizetype at) { return quint16((uchar(b[at]) << 8) | uchar(b[at + 1])); }

QString DecodeUtf16BE(const char* p, qsizetype len)
{
    QString s;
    s.reserve(len / 2);
    for (qsizetype i = 0; i + 1 < len; i += 2)
        s += QChar(char16_t((uchar(p[i]) << 8) | uchar(p[i + 1])));
    return s;
}

QString DecodeMacRoman(const char* p, qsizetype len)
{
    QStringDecoder mac("macintosh");
    if (mac.isValid())
        return mac.decode(QByteArrayView(p, len));
    return QString::fromLatin1(p, len);
}

QList<TNameRecord> FamilyRecords(const QByteArray& t)
{
    QList<TNameRecord> out;
    if (t.size() < 6)
        return out;
    const quint16 count = BE16(t, 2);
    const qsizetype storage = BE16(t, 4);
    for (qsizetype i = 0; i < count; ++i) {
        const qsizetype at = 6 + 12 * i;
        if (at + 12 > t.size())
            break;
        const quint16 platform = BE16(t, at);
        const quint16 encoding = BE16(t, at + 2);
        const quint16 language = BE16(t, at + 4);
        const quint16 nameId = BE16(t, at + 6);
        const qsizetype length = BE16(t, at + 8);
        const qsizetype start = storage + BE16(t, at + 10);
        if ((nameId != 1 && nameId != 16) || length == 0 || start + length > t.size())
            continue;
        const char* p = t.constData() + start;
        QString text;
        if (platform == 0 || platform == 3) {
            if (length % 2)
                continue;
            text = DecodeUtf16BE(p, length);
        } else if (platform == 1 && encoding == 0) {
            text = DecodeMacRoman(p, length);
        } else {
            continue;
        }
        while (text.endsWith(QChar(0)))
            text.chop(1);
        text = text.trimmed();
        if (!text.isEmpty())
            out.append({platform, language, nameId, text});
    }
    return out;
}

// The table of the font Qt uses for the face; empty when that font is not
// the face itself (Qt puts another family in for one it cannot find).
QByteArray NameTableOf(const QString& face)
{
    if (!HaveGuiApp() || face.isEmpty())
        return {};
    const QRawFont raw = QRawFont::fromFont(QFont(face));
    if (!raw.isValid())
        return {};
    const QByteArray table = raw.fontTable("name");
    const QStringList families = FontUtils::FamilyNamesFromTable(table);
    const bool same = std::any_of(families.begin(), families.end(),
                                  [&](const QString& f) { return f.compare(face, Qt::CaseInsensitive) == 0; });
    return same ? table : QByteArray();
}

std::vector<std::pair<char16_t, int>> SupportedRanges(const QString& fontName)
{
    std::vector<std::pair<char16_t, int>> ranges;
    const QRawFont raw = QRawFont::fromFont(QFont(fontName));
    if (!raw.isValid())
        return ranges;
    for (char32_t c = 0; c <= 0xFFFF; ++c) {
        if (!raw.supportsCharacter(c))
            continue;
        if (!ranges.empty() && ranges.back().first + ranges.back().second == int(c))
            ++ranges.back().second;
        else
            ranges.emplace_back(char16_t(c), 1);
    }
    return ranges;
}

bool InRanges(const std::vector<std::pair<char16_t, int>>& ranges, const QString& text)
{
    return std::all_of(text.begin(), text.end(), [&](QChar ch) {
        const int c = ch.unicode();
        // The ranges are sorted: the last one starting at or before c.
        auto it = std::upper_bound(ranges.begin(), ranges.end(), c,
                                   [](int v, const std::pair<char16_t, int>& r) { return v < int(r.first); });
        if (it == ranges.begin())
            return false;
        --it;
        return c < int(it->first) + it->second;
    });
}

void BuildFontList(QList<TFontListItem>& fonts, const QStringList& faces)
{
    fonts.append({u"Default"_s, std::nullopt});
    QSet<QString> listed{u"default"_s};
    QHash<QString, QString> englishNames;  // for this build only
    for (const QString& face : faces) {
        try {
            TFontData data;
            QString name = face;
            // "@Family" is the family's vertical-writing variant.
            QString working = face.size() > 1 && face.startsWith(u'@') ? face.mid(1) : face;
            if (!OnlyEnglishLetters(working)) {
                const auto cached = englishNames.constFind(working);
                if (cached != englishNames.constEnd()) {
                    working = *cached;
                } else {
                    const QString english = FontUtils::EnglishFamilyName(working);
                    if (!english.isEmpty())
                        englishNames.insert(working, english);
                    working = english;
                }
            }
            if (!working.isEmpty() && working != name && !working.startsWith(name, Qt::CaseInsensitive) &&
                !name.startsWith(working, Qt::CaseInsensitive)) {
                data = TFontData{face, working};
                name = working;
            }
            // One entry per family: a vertical variant, a family found at
            // several foundries and a family whose English and local names
            // are both enumerated all come back to the first.
            const QString key = name.toCaseFolded();
            if (listed.contains(key))
                continue;
            listed.insert(key);
            fonts.append({name, data});
        } catch (const std::exception& e) {
            // One unreadable font must not cost the reader the whole list.
            debug(u"Font enumeration error: "_s + QString::fromUtf8(e.what()));
        }
    }
    std::stable_sort(fonts.begin(), fonts.end(), [](const TFontListItem& a, const TFontListItem& b) {
        return a.Name.compare(b.Name, Qt::CaseInsensitive) < 0;
    });
}

}  // namespace

namespace FontUtils {

const QList<TFontListItem>& GetFontsW()
{
    TFontState& st = State();
    if (st.fonts.isEmpty() && HaveGuiApp())
        BuildFontList(st.fonts, st.faces ? *st.faces : DesktopFaces());
    return st.fonts;
}

bool IsSymbolFont(const QString& family)
{
    if (family.isEmpty() || !HaveGuiApp())
        return false;
    return QFontDatabase::writingSystems(family).contains(QFontDatabase::Symbol);
}

bool FontSupportsGlyphs(const QString& text, const QString& fontName)
{
    if (!HaveGuiApp())
        return false;
    TFontState& st = State();
    auto rec = std::find_if(st.cache.begin(), st.cache.end(), [&](const TFontCacheRec& r) { return r.FontName == fontName; });
    if (rec == st.cache.end()) {
        // Qt would answer for the family it puts in for a missing one.
        if (!QFontDatabase::hasFamily(fontName))
            return false;
        auto ranges = SupportedRanges(fontName);
        if (ranges.empty())
            return false;
        st.cache.push_back({fontName, std::move(ranges)});
        rec = st.cache.end() - 1;
    }
    return InRanges(rec->ranges, text);
}

qsizetype FontCacheCount() { return qsizetype(State().cache.size()); }

QString EnglishFamilyName(const QString& face) { return EnglishFamilyNameFromTable(NameTableOf(face)); }

QString EnglishFamilyNameFromTable(const QByteArray& table)
{
    const QList<TNameRecord> records = FamilyRecords(table);
    // Typographic family before family; Windows English before Macintosh.
    auto rank = [](const TNameRecord& r) {
        int lang;
        if (r.platform == 3 && r.language == 0x409)
            lang = 0;
        else if (r.platform == 1 && r.language == 0)
            lang = 1;
        else
            return -1;
        return (r.nameId == 16 ? 0 : 2) + lang;
    };
    const TNameRecord* best = nullptr;
    for (const TNameRecord& r : records) {
        const int k = rank(r);
        if (k >= 0 && (!best || k < rank(*best)))
            best = &r;
    }
    return best ? best->text : QString();
}

QStringList FamilyNamesFromTable(const QByteArray& table)
{
    QStringList names;
    for (const TNameRecord& r : FamilyRecords(table))
        names << r.text;
    return names;
}

}  // namespace FontUtils

TScopedFontFaces::TScopedFontFaces(QStringList faces) : FSaved(State().faces)
{
    State().faces = std::move(faces);
    State().fonts.clear();
}

TScopedFontFaces::~TScopedFontFaces()
{
    State().faces = FSaved;
    State().fonts.clear();
}
