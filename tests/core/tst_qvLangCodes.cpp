/*
 * Checks the language code tables and the lookups over them: first that the rows are consistent,
 * then that a language code or an English name leads to the expected flag picture. The lookup
 * tests build on the table test, because they use a returned picture number directly as a row
 * index. Expected rows are named by their code and turned into numbers by RowOf, so those cases do
 * not depend on the order of the rows.
 */
#include "qvLangCodes.h"

#include <QSet>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// A code without a row gives -1000 and not the -1 of a failed lookup, so a mistyped expected code
// cannot pass as "nothing found".
int RowOf(QStringView code)
{
    for (const TLangCodeRec& row : gc_LangCodes)
        if (row.code == code)
            return row.imageIndex;
    return -1000;
}

TEST(LangCodes, TablesAreWhole)
{
    QSet<QString> codes;
    for (size_t i = 0; i < gc_LangCodes.size(); ++i) {
        const TLangCodeRec& row = gc_LangCodes[i];
        EXPECT_EQ(row.imageIndex, int(i)) << "the flag picture is the row";
        EXPECT_EQ(row.code, row.code.toString().toLower());
        EXPECT_FALSE(row.nameEn.isEmpty());
        codes.insert(row.code.toString());
    }
    // The set drops duplicates, so two rows with the same code would make it smaller than the
    // table.
    EXPECT_EQ(codes.size(), qsizetype(gc_LangCodes.size())) << "every row has its own code";
    EXPECT_EQ(gc_LangCodes.front().code, u"afr");
    EXPECT_EQ(gc_LangCodes.back().code, u"cat");
    EXPECT_EQ(gc_LangCodes[74].nameEn, u"Brazilian Portuguese");

    // This pair must exist for the "twi" case in Lookups to mean anything: the code is translated
    // to "tw", and only then does the search fail for want of a row.
    bool twi = false;
    for (const TAltLangCodeRec& pair : gc_AltLangCodes) {
        EXPECT_EQ(pair.code2.size(), 2) << pair.code3.toString().toStdString();
        twi = twi || (pair.code3 == u"twi" && pair.code2 == u"tw");
    }
    EXPECT_TRUE(twi);
    EXPECT_EQ(gc_AltLangCodes.front().code3, u"aar");
    EXPECT_EQ(gc_AltLangCodes.back().code3, u"zul");
}

TEST(LangCodes, Lookups)
{
    const struct {
        const char* code;
        const char16_t* row;  // the expected row's code; nullptr: none
    } cases[] = {
        {"deu", u"deu"},
        {"ger", u"deu"},  // three-letter without a row: through "de"
        {"de", u"deu"},
        {"DE", u"deu"},   // lower-cased first
        {"gr", u"gre"},   // the old two-letter code of Greek
        {"el", u"gre"},
        {"ell", u"gre"},
        {"en", u"eng"},
        {"zho", u"chi"},
        {"fra", u"fre"},
        {"hr", u"scr"},
        {"br", u"br"},    // a two-letter row code answers by itself
        {"cy", u"cym"},
        {"xx", nullptr},
        {"twi", nullptr}, // a pair, but no row for "tw"
        {"", nullptr},
        {"germ", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const int want = c.row ? RowOf(c.row) : -1;
        const QString code = QString::fromLatin1(c.code);
        EXPECT_EQ(LangCodesArrayIndexFromLANGID(code, true), want);
        EXPECT_EQ(DataMod_ImageIndexFromLangID(code), want);
        // A code without a row comes back unchanged as its own name: "xx" gives "xx".
        EXPECT_EQ(DataMod_LangNameEnFromLangID(code), c.row ? gc_LangCodes[want].nameEn.toString() : code);
    }
    EXPECT_LT(DataMod_ImageIndexFromLangID(u"xx"_s), 0);
    // Without recurse only a row's own code answers.
    EXPECT_EQ(LangCodesArrayIndexFromLANGID(u"ger"_s, false), -1);
    EXPECT_EQ(LangCodesArrayIndexFromLANGID(u"de"_s, false), -1);
    // Lower-casing does not depend on recurse; only the detour through the pair table does.
    EXPECT_EQ(LangCodesArrayIndexFromLANGID(u"Deu"_s, false), RowOf(u"deu"));
}

TEST(LangCodes, ImageIndexFromLangName)
{
    EXPECT_EQ(DataMod_ImageIndexFromLangName(u"German"_s), RowOf(u"deu"));
    EXPECT_EQ(DataMod_ImageIndexFromLangName(u"Catalan"_s), 76);
    EXPECT_EQ(DataMod_ImageIndexFromLangName(u"Afrikaans"_s), 0);
    EXPECT_EQ(DataMod_ImageIndexFromLangName(u"Klingon"_s), -1);
    EXPECT_EQ(DataMod_ImageIndexFromLangName(QString()), -1);
}

}  // namespace
