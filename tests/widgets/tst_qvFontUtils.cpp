/*
 * Tests how family names are read from a font's "name" table, and the font list, symbol check and
 * glyph cache that work on installed fonts. Win, Utf16BE and Put16 feed NameTable, which assembles
 * tables byte by byte, so preference rules and damaged input need no font file. The list tests
 * either put in their own faces through TScopedFontFaces, for as long as that object lives, or
 * take the desktop's. Checks that need a particular optional font are skipped where it is not
 * installed.
 */
#include "qvFontUtils.h"

#include <QFont>
#include <QFontDatabase>
#include <QRawFont>
#include <QSet>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// The English name under which both Chinese names below must be found.
const QString kWqy = u"WenQuanYi Micro Hei"_s;
// The family's names as a Chinese desktop gives them (simplified and
// traditional).
const QString kWqySimplified = u"\u6587\u6cc9\u9a7f\u5fae\u7c73\u9ed1"_s;
const QString kWqyTraditional = u"\u6587\u6cc9\u9a5b\u5fae\u7c73\u9ed1"_s;

// One name record. The fields stand in the order NameTable writes them; length and offset are
// worked out there from bytes.
struct TRec {
    quint16 platform, encoding, language, nameId;
    QByteArray bytes;
};

// Writes UTF-16 code units with the high byte first, whatever the byte order of the machine:
// U+4E2D gives 4e 2d.
QByteArray Utf16BE(const QString& s)
{
    QByteArray b;
    for (QChar c : s) {
        b += char(c.unicode() >> 8);
        b += char(c.unicode() & 0xFF);
    }
    return b;
}

void Put16(QByteArray& b, quint16 v)
{
    b += char(v >> 8);
    b += char(v & 0xFF);
}

// A "name" table: header, records, then the strings in record order.
QByteArray NameTable(const QList<TRec>& recs)
{
    QByteArray t;
    Put16(t, 0);
    Put16(t, quint16(recs.size()));
    // Where the strings start: 6 bytes of header and 12 for each record, so 30 for two records.
    Put16(t, quint16(6 + 12 * recs.size()));
    QByteArray storage;
    for (const TRec& r : recs) {
        Put16(t, r.platform);
        Put16(t, r.encoding);
        Put16(t, r.language);
        Put16(t, r.nameId);
        Put16(t, quint16(r.bytes.size()));
        // The offset counts from the start of the strings, so it must be written before the
        // record's own bytes are appended. The first record gets 0.
        Put16(t, quint16(storage.size()));
        storage += r.bytes;
    }
    return t + storage;
}

// Platform 3 with encoding 1 is Windows Unicode, whose strings are UTF-16 big-endian.
TRec Win(quint16 language, quint16 nameId, const QString& s) { return {3, 1, language, nameId, Utf16BE(s)}; }

// Matches the exact spelling and gives null if the name is missing. The pointer leads into the
// list and is good only while that list is alive and unchanged.
const TFontListItem* Find(const QList<TFontListItem>& fonts, const QString& name)
{
    for (const TFontListItem& f : fonts)
        if (f.Name == name)
            return &f;
    return nullptr;
}

// Case is ignored in both checks: two names that differ only in case count as a duplicate, and the
// order is the case-insensitive one.
void ExpectSortedAndUnique(const QList<TFontListItem>& fonts)
{
    QSet<QString> seen;
    for (qsizetype i = 0; i < fonts.size(); ++i) {
        EXPECT_FALSE(seen.contains(fonts[i].Name.toCaseFolded())) << "listed twice: " << fonts[i].Name.toStdString();
        seen.insert(fonts[i].Name.toCaseFolded());
        if (i > 0) {
            EXPECT_LE(fonts[i - 1].Name.compare(fonts[i].Name, Qt::CaseInsensitive), 0) << fonts[i].Name.toStdString();
        }
    }
}

bool HaveWqy() { return QFontDatabase::hasFamily(kWqy); }

}  // namespace

TEST(FontNameTable, EnglishFamilyNameByPreference)
{
    struct Case {
        const char* name;
        QList<TRec> recs;
        QString english;
    };
    // Language 0x409 is US English and 0x804 simplified Chinese. Name 1 is the family, 16 the
    // typographic family and 4 the full name, which does not serve as a family name.
    const Case cases[] = {
        {"Windows US English family", {Win(0x804, 1, u"\u4e2d\u6587"_s), Win(0x409, 1, u"Sample Sans"_s)}, u"Sample Sans"_s},
        {"the typographic family before the family",
         {Win(0x409, 1, u"Sample Sans Light"_s), Win(0x409, 16, u"Sample Sans"_s)},
         u"Sample Sans"_s},
        {"Macintosh English when Windows has none", {{1, 0, 0, 1, "Mac Family"}, Win(0x804, 1, u"\u4e2d"_s)}, u"Mac Family"_s},
        {"Windows English before Macintosh", {{1, 0, 0, 1, "Mac Family"}, Win(0x409, 1, u"Win Family"_s)}, u"Win Family"_s},
        {"no English family", {Win(0x804, 1, u"\u4e2d\u6587"_s), Win(0x409, 4, u"Full Name"_s)}, QString()},
        {"trailing NULs are no part of the name", {Win(0x409, 1, u"Padded"_s + QChar(0) + QChar(0))}, u"Padded"_s},
        {"an odd UTF-16 length is passed over",
         {{3, 1, 0x409, 1, QByteArray("\0A\0", 3)}, {1, 0, 0, 1, "Fallback"}},
         u"Fallback"_s},
        {"an unknown Macintosh encoding is passed over", {{1, 1, 0, 1, "Kanji"}}, QString()},
        {"empty table", {}, QString()},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FontUtils::EnglishFamilyNameFromTable(NameTable(c.recs)), c.english) << c.name;
    // Here the language does not matter, only the kind of name: records 1 and 16 are returned in
    // table order and "Regular", the style name, is left out.
    EXPECT_EQ(FontUtils::FamilyNamesFromTable(NameTable({Win(0x804, 1, u"\u4e2d"_s), Win(0x409, 2, u"Regular"_s),
                                                           Win(0x409, 16, u"Sample"_s)})),
              QStringList({u"\u4e2d"_s, u"Sample"_s}));
}

// The table comes from a font file anyone can install: every cut, and
// offsets or counts pointing past the end, read nothing outside it.
TEST(FontNameTable, DamagedTablesReadNothingOutside)
{
    // 56 bytes: 30 of header and records, 4 for the Chinese name and 22 for "Sample Sans", which
    // comes last.
    const QByteArray good = NameTable({Win(0x804, 1, u"\u4e2d\u6587"_s), Win(0x409, 1, u"Sample Sans"_s)});
    for (qsizetype n = 0; n < good.size(); ++n) {
        const QString got = FontUtils::EnglishFamilyNameFromTable(good.left(n));
        // A cut table may give the whole name or nothing, but not a part of it.
        EXPECT_TRUE(got.isEmpty() || got == u"Sample Sans"_s) << n;
    }
    // Leaves 21 of the 22 bytes the record claims, so the string must be refused.
    EXPECT_TRUE(FontUtils::EnglishFamilyNameFromTable(good.left(good.size() - 1)).isEmpty()) << "its string is cut short";

    QByteArray countTooLarge = good;
    // Bytes 2 and 3 hold the record count, now 65535 where two records exist. Refusing the table
    // and reading the two real records are both accepted.
    countTooLarge[2] = char(0xFF);
    countTooLarge[3] = char(0xFF);
    EXPECT_TRUE(FontUtils::EnglishFamilyNameFromTable(countTooLarge).isEmpty() ||
                FontUtils::EnglishFamilyNameFromTable(countTooLarge) == u"Sample Sans"_s);

    QByteArray storagePastEnd = good;
    // Bytes 4 and 5 say where the strings start, now 65520 in a table of 56 bytes.
    storagePastEnd[4] = char(0xFF);
    storagePastEnd[5] = char(0xF0);
    EXPECT_EQ(FontUtils::EnglishFamilyNameFromTable(storagePastEnd), QString());

    QByteArray offsetPastEnd = NameTable({Win(0x409, 1, u"Sample Sans"_s)});
    // The string offset is at byte 10 of a record, and the first record follows the 6 bytes of
    // header. The offset grows from 0 to 0x7F00.
    offsetPastEnd[6 + 10] = char(0x7F);
    EXPECT_EQ(FontUtils::EnglishFamilyNameFromTable(offsetPastEnd), QString());
}

TEST(FontUtils, EnglishFamilyNameOfAnInstalledFace)
{
    EXPECT_EQ(FontUtils::EnglishFamilyName(u"No Such Face \u4e2d"_s), QString()) << "not the name of the font put in";
    EXPECT_EQ(FontUtils::EnglishFamilyName(QString()), QString());
    if (!HaveWqy())
        GTEST_SKIP() << "fonts-wqy-microhei is not installed (scripts/setup installs it)";
    EXPECT_EQ(FontUtils::EnglishFamilyName(kWqySimplified), kWqy);
    EXPECT_EQ(FontUtils::EnglishFamilyName(kWqyTraditional), kWqy);
}

TEST(FontUtils, ListOfTheDesktopsFamilies)
{
    TScopedFontFaces rebuilt{QFontDatabase::families()};  // a fresh build, the desktop's faces as they are
    const QList<TFontListItem>& fonts = FontUtils::GetFontsW();
    ASSERT_FALSE(fonts.isEmpty());
    ExpectSortedAndUnique(fonts);
    const TFontListItem* def = Find(fonts, u"Default"_s);
    ASSERT_NE(def, nullptr);
    EXPECT_FALSE(def->Data.has_value());
    // Compares addresses: a second call must return the same list object, not an equal copy.
    EXPECT_EQ(&FontUtils::GetFontsW(), &fonts) << "built once, kept";
}

TEST(FontUtils, FoundryVariantsAndPrivateFamiliesAreNotListedApart)
{
    // Built from the desktop itself (no faces set), as the program does.
    const QList<TFontListItem>& fonts = FontUtils::GetFontsW();
    ExpectSortedAndUnique(fonts);
    // Qt tells families of the same name apart by a foundry in brackets, as in "Family [Foundry]".
    // Such a name must not reach the list.
    for (const TFontListItem& f : fonts)
        EXPECT_FALSE(f.Name.endsWith(u']')) << f.Name.toStdString();
    if (HaveWqy()) {
        const TFontListItem* wqy = Find(fonts, kWqy);
        ASSERT_NE(wqy, nullptr);
        EXPECT_EQ(Find(fonts, kWqySimplified), nullptr);
    }
}

// A Chinese desktop enumerates the family under its Chinese names: it is
// listed once, under the English name its font carries, and the entry keeps
// the name it came under.
TEST(FontUtils, FamiliesNamedInAnotherScriptAreListedInEnglish)
{
    if (!HaveWqy())
        GTEST_SKIP() << "fonts-wqy-microhei is not installed (scripts/setup installs it)";
    const QString missing = u"\u4e0d\u5b58\u5728\u7684\u5b57\u4f53"_s;
    // Eight faces shrink to four entries plus "Default": the two names with @ go, "dejavu sans"
    // falls together with "DejaVu Sans", and both Chinese names become one family.
    TScopedFontFaces faces({kWqySimplified, u"@"_s + kWqySimplified, kWqyTraditional, u"DejaVu Sans"_s,
                            u"@DejaVu Sans"_s, missing, u"Zeta"_s, u"dejavu sans"_s});
    const QList<TFontListItem>& fonts = FontUtils::GetFontsW();
    ExpectSortedAndUnique(fonts);
    QStringList names;
    for (const TFontListItem& f : fonts)
        names << f.Name;
    EXPECT_EQ(names, QStringList({u"Default"_s, u"DejaVu Sans"_s, kWqy, u"Zeta"_s, missing}));

    const TFontListItem* wqy = Find(fonts, kWqy);
    ASSERT_NE(wqy, nullptr);
    ASSERT_TRUE(wqy->Data.has_value());
    // Of the two Chinese names, the simplified one came first among the faces and is the one kept.
    EXPECT_EQ(wqy->Data->OrigName, kWqySimplified);
    EXPECT_EQ(wqy->Data->EnglishName, kWqy);

    const TFontListItem* dejavu = Find(fonts, u"DejaVu Sans"_s);
    ASSERT_TRUE(dejavu->Data.has_value());
    EXPECT_TRUE(dejavu->Data->OrigName.isEmpty() && dejavu->Data->EnglishName.isEmpty()) << "listed under its own name";
    const TFontListItem* unknown = Find(fonts, missing);
    ASSERT_TRUE(unknown->Data.has_value());
    EXPECT_TRUE(unknown->Data->OrigName.isEmpty()) << "no English name read from a font that is not installed";
}

TEST(FontUtils, SymbolFonts)
{
    // An unknown family and an empty name are simply no symbol fonts. These checks need no symbol
    // font, so they run before the skip.
    EXPECT_FALSE(FontUtils::IsSymbolFont(u"DejaVu Sans"_s));
    EXPECT_FALSE(FontUtils::IsSymbolFont(u"No Such Family"_s));
    EXPECT_FALSE(FontUtils::IsSymbolFont(QString()));
    const QString symbol = u"Standard Symbols PS"_s;
    if (!QFontDatabase::hasFamily(symbol))
        GTEST_SKIP() << "no symbol font installed";
    EXPECT_TRUE(FontUtils::IsSymbolFont(symbol));
}

TEST(FontUtils, GlyphSupportIsReadOncePerFont)
{
    const QString dejavu = u"DejaVu Sans"_s;
    ASSERT_TRUE(QFontDatabase::hasFamily(dejavu));
    // Tests run earlier in the same process may have filled the cache, so only the growth is
    // compared.
    const qsizetype before = FontUtils::FontCacheCount();
    EXPECT_TRUE(FontUtils::FontSupportsGlyphs(u"Genesis \u03bb\u05d0"_s, dejavu));
    EXPECT_EQ(FontUtils::FontCacheCount(), before + 1);
    EXPECT_FALSE(FontUtils::FontSupportsGlyphs(u"a\u4e2d"_s, dejavu)) << "one code unit without a glyph is enough";
    EXPECT_TRUE(FontUtils::FontSupportsGlyphs(QString(), dejavu));
    // U+1D400 is stored as the two code units D835 and DC00, and the text is looked up one code
    // unit at a time.
    EXPECT_FALSE(FontUtils::FontSupportsGlyphs(u"\U0001D400"_s, dejavu)) << "surrogate halves have no glyphs";
    EXPECT_EQ(FontUtils::FontCacheCount(), before + 1) << "a second query adds no record";

    EXPECT_FALSE(FontUtils::FontSupportsGlyphs(u"abc"_s, u"No Such Family"_s));
    EXPECT_EQ(FontUtils::FontCacheCount(), before + 1) << "nothing kept for a family that is not installed";

    // The end of a range is outside it: the first supported code unit whose
    // successor is not, by the font itself.
    const QRawFont raw = QRawFont::fromFont(QFont(dejavu));
    // Walks up from "A" to a character the font has whose successor it lacks, so the edge comes
    // from the installed font and not from a fixed number.
    char32_t c = u'A';
    while (c < 0xFFFF && !(raw.supportsCharacter(c) && !raw.supportsCharacter(c + 1)))
        ++c;
    // Shows that the search found an edge, and that both c and c + 1 fit into one UTF-16 code unit
    // for the casts below.
    ASSERT_LT(c, char32_t(0xFFFF));
    EXPECT_TRUE(FontUtils::FontSupportsGlyphs(QString(QChar(char16_t(c))), dejavu));
    EXPECT_FALSE(FontUtils::FontSupportsGlyphs(QString(QChar(char16_t(c + 1))), dejavu));

    if (HaveWqy()) {
        EXPECT_TRUE(FontUtils::FontSupportsGlyphs(u"\u4e2d\u6587"_s, kWqy));
        // The second family adds one record of its own to the one for DejaVu Sans.
        EXPECT_EQ(FontUtils::FontCacheCount(), before + 2);
    }
}
