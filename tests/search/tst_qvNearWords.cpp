// NEAR in words: what it finds, and what it reads to find it.
//
// The table below holds what the evaluator found on a small tagged Bible
// for NEAR-in-words queries in word, group and split mode, distances from 0
// to beyond the Bible, hits in earlier and later verses, with the search
// breaking at books, chapters or nowhere: per verse the spans without and
// with counting, the verse totals and the items counted. It was taken from
// the evaluator that read the verses around a hit again for every position,
// and guards that reading them once changes nothing.
#include "qvFilters.h"
#include "qvSearchTexts.h"
#include "qvVersification.h"
#include "uSearchBnfParser.h"

#include <gtest/gtest.h>

#include <QMap>
#include <QString>

using namespace Qt::StringLiterals;

namespace {

// A small tagged Bible over the end of Genesis and the start of Exodus, so
// that windows meet a book end and a chapter end. The verses between Exodus
// 1:3 and 1:21 are empty (a Bible without them).
const int kFirst = GlobalUtils::getVerseIndex(1, 50, 20);
// Both ends belong to the range. The outcomes give verses as offsets from kFirst: Genesis 50:26 is
// 6, Exodus 1:1 is 7, Exodus 1:21 is 27, Exodus 2:1 is 29 and kLast is 31. Moving kFirst would
// shift every expected row.
const int kLast = GlobalUtils::getVerseIndex(2, 2, 3);

// Filled on the first call and then shared by all evaluations. A verse without an entry reads as
// an empty string through value(). That is how Exodus 1:4 to 1:20 take up offsets 10 to 26 without
// adding a single word to any distance.
const QMap<int, QString>& NearBible()
{
    static const QMap<int, QString> verses = [] {
        // Both the words and the places of the tags are part of the expected results. Joseph
        // carries WH3130 in Genesis 50:22 and 50:24 but stands untagged in 50:23, 50:25 and 50:26,
        // so "joseph nearwgrp0 H3130" may find offsets 2 and 4 only. Adding or dropping one word
        // changes distances across verse ends as well.
        const struct {
            int book, chapter, verse;
            const char16_t* text;
        } rows[] = {
            {1, 50, 20, u"But as for you<WH859>, ye thought evil<WH7451> against me; but God<WH430> meant it unto "
                        u"good<WH2896>."},
            {1, 50, 21, u"Now therefore fear<WH3372> ye not: I will nourish you, and your little ones."},
            {1, 50, 22, u"And Joseph<WH3130> dwelt<WH3427> in Egypt<WH4714>, he, and his father's house: and "
                        u"Joseph<WH3130> lived an hundred and ten years."},
            {1, 50, 23, u"And Joseph saw Ephraim's children of the third generation."},
            {1, 50, 24, u"And Joseph<WH3130> said<WH559> unto his brethren<WH251>, I die<WH4191>: and God<WH430> "
                        u"will surely visit<WH6485> you."},
            {1, 50, 25, u"And Joseph took an oath of the children of Israel, saying, God will surely visit you."},
            {1, 50, 26, u"So Joseph died, being an hundred and ten years old: and they embalmed him."},
            {2, 1, 1, u"Now these are the names of the children of Israel, which came into Egypt<WH4714>; every man "
                      u"and his household came with Jacob."},
            {2, 1, 2, u"Reuben, Simeon, Levi, and Judah,"},
            {2, 1, 3, u"Issachar, Zebulun, and Benjamin,"},
            {2, 1, 21, u"because the midwives feared God<WH430>, that he made them houses."},
            {2, 1, 22, u"And Pharaoh charged all his people, saying, Every son<WH1121> that is born ye shall cast "
                       u"into the river."},
            {2, 2, 1, u"And there went a man of the house of Levi, and took to wife a daughter of Levi."},
            {2, 2, 2, u"And the woman<WH802> conceived<WH2029><WTV-QW3FS l=\"harah\">, and bare<WH3205> a "
                      u"son<WH1121><WTN-MS>: and when she saw him that he was a goodly child, she hid him."},
            {2, 2, 3, u"And when she could not longer hide him, she took for him an ark of bulrushes."},
        };
        QMap<int, QString> m;
        // The keys are verse indexes over the whole Bible, the same kind of number that NearTarget
        // gives the callback, and not the offsets used in the outcomes.
        for (const auto& r : rows)
            m.insert(GlobalUtils::getVerseIndex(r.book, r.chapter, r.verse), QString::fromUtf16(r.text));
        return m;
    }();
    return verses;
}

QString PlainOf(const QString& tagged)
{
    // The filter changes its argument in place, so it works on a copy and the shared tagged text
    // stays as it is.
    QString p = tagged;
    Filters::stripAllTags6(p);
    return p;
}

// The verse-text callback over NearBible, counting its calls.
TTextIdxWCB NearCallback(TNearBreak breakOn, int* calls = nullptr)
{
    // The lambda keeps the bare pointer, so a counter passed in has to outlive the parser that
    // holds the callback.
    return [breakOn, calls](int idx, int offset, TSearchTags tags, bool& oob) -> QString {
        // Counted before the range check, so a read that only discovers the end is counted too.
        if (calls)
            ++*calls;
        // Turns a verse and a signed offset into a verse index, with 0 for a place the search may
        // not enter. From Genesis 50:26 an offset of 1 leads to Exodus 1:1 when nothing breaks the
        // search, but is out of bounds when it breaks at books or at chapters, since the book end
        // is a chapter end too.
        const int v = TSearchTexts::NearTarget(idx, offset, kFirst, kLast, breakOn);
        oob = v == 0;
        if (oob)
            return QString();
        // An empty verse and an out-of-bounds one both return an empty string, and only oob tells
        // them apart. The search has to go on through the empty verses: "levi @20 pharaoh" joins
        // Exodus 1:2 to 1:22, which lie 20 verses but only 18 words apart.
        const QString t = NearBible().value(v);
        // Tags are handed out only to a caller that asks for Strong's numbers. Others get the same
        // words without them, so a tag is not taken for text.
        return (tags & STAG_STRONG) ? t : PlainOf(t);
    };
}

// Builds the parser for one query over the small Bible. The flags and numbers after the callback
// are the same as in the read-count test further down, so a change to one argument list belongs in
// both.
std::unique_ptr<TaaSearchParser> ParseNear(const QString& q, TNearBreak breakOn, int* calls = nullptr)
{
    // Word mode is the default of a bare "@"; "nearwgrp" and "nearwsplit"
    // choose the other modes.
    return std::make_unique<TaaSearchParser>(q, NearCallback(breakOn, calls), false, true, true, true, 1, 3, 30, true,
                                             false, false, false);
}

// Writes the counted items as "word*count", joined by commas, in the order in which the evaluator
// stored them. The expected strings therefore fix that order too: "joseph @1 said" lists said
// before joseph. For a wildcard the word that was found is listed, so "lev*" appears as levi.
QString NearItems(const TArrCntMRec& a)
{
    QStringList out;
    for (const TCntMRec& c : a.cntm)
        out << c.m_ws + u'*' + QString::number(c.cnt);
    return out.join(u',');
}

// Every verse of NearBible evaluated as the search run does it, once
// without and once with counting: per verse that matches in either, its
// offset from kFirst, the spans of both runs, the verse totals and the
// items counted.
QString NearOutcome(TaaSearchParser& p)
{
    // A finished row reads, for example, "4 0..0 0..0 2/0/0/0 said*1,joseph*1;;": offset 4, the
    // span without counting, the span with counting, four totals, then the word, Strong's and
    // morphology items, parted by semicolons. Here the two lists after the words are empty.
    QStringList rows;
    // Runs up to and including kLast and also over the empty verses, which must not turn up as
    // hits of their own.
    for (int v = kFirst; v <= kLast; ++v) {
        // The evaluator is given the verse itself without tags. What it needs of the tags, and of
        // the verses around, it gets through the callback.
        const QString plain = PlainOf(NearBible().value(v));
        QString row = QString::number(v - kFirst);
        bool any = false;
        // The plain run comes first and the counting run second, which fixes the order of the two
        // spans in a row. Both are written down separately, so a difference between them shows up
        // in the comparison.
        for (const bool counting : {false, true}) {
            // Called before each evaluation, also before the second run on the same verse, so that
            // both runs begin in the same way.
            p.BeginVerse(true);
            // New for each run: totals and items left from the plain run or from the verse before
            // would otherwise mix into the counts.
            TNearWData nw;
            TMatchRec m;
            int from = 0, to = 0;
            // Gives the span through from and to, relative to v. A hit that reaches back has a
            // negative start: "jos?ph @6 g*d" gives -1..0 at offset 5, because the nearest God
            // stands six words before Joseph, near the end of the previous verse.
            const bool match = p.EvalW(plain, p.Root(), v, from, to, nw, m, counting, counting);
            // One match in either run is enough to keep the row, so a verse found by only one of
            // them is not lost from the comparison.
            any = any || match;
            // A run without a match leaves a dash in its place, which keeps the second span from
            // being read as the first.
            row += match ? u" "_s + QString::number(from) + u".."_s + QString::number(to) : u" -"_s;
            // Totals and items are written for the counting run only. The fourth total is the
            // lemma count, and no item list goes with it.
            if (counting && match)
                row += u' ' + QString::number(m.resmatchCount) + u'/' + QString::number(m.resstrmatchCount) + u'/'
                     + QString::number(m.resmormatchCount) + u'/' + QString::number(m.reslemmatchCount) + u' '
                     + NearItems(m.resmatch) + u';' + NearItems(m.resstrmatch) + u';' + NearItems(m.resmormatch);
        }
        // Verses that match in neither run leave no trace, so a query that finds nothing gives an
        // empty string, as "joseph @3 god" does.
        if (any)
            rows << row;
    }
    return rows.join(u" | "_s);
}

}  // namespace

// Each query stands in the table three times, once for each kind of break, because the break
// decides how far a span may grow. For "son @30 levi" at offset 28 the span is -20..1 with books
// as the limit, but -20..0 with chapters, since the next Levi stands in Exodus 2:1, already in the
// next chapter.
TEST(NearWords, FindsWhatTheReferenceTableHolds)
{
    const struct {
        // The number after "@", "nearwgrp" or "nearwsplit" is a distance in words and not in
        // verses. "H430 nearwgrp3 H6485" matches at offset 4, where visit is the third word after
        // God.
        const char16_t* query;
        // With "joseph @40 israel", offset 7 has a row only when nothing breaks the search: Israel
        // stands there in Exodus 1:1, while the Josephs are all in Genesis.
        TNearBreak breakOn;
        // The counts grow with the pairs found, each pair adding one to both of its words. "joseph
        // @99999 egypt" without a break gives 12 at offset 7: the Egypt of Exodus 1:1 pairs with
        // all six Josephs of Genesis, hence joseph*6 and egypt*6. With distance 0 a single word
        // can serve both sides, so "joseph @0 joseph" gives joseph*2 even at offset 3, where
        // Joseph stands once.
        const char16_t* outcome;
    } cases[] = {
        {u"joseph @0 joseph", TNearBreak::Books,
         u"2 0..0 0..0 2/0/0/0 joseph*2;; | 3 0..0 0..0 2/0/0/0 joseph*2;; | 4 0..0 0..0 2/0/0/0 joseph*2;; | 5 0..0 0..0 2/0/0/0 joseph*2;; | 6 0..0 0..0 2/0/0/0 joseph*2;;"},
        {u"joseph @0 joseph", TNearBreak::Chapters,
         u"2 0..0 0..0 2/0/0/0 joseph*2;; | 3 0..0 0..0 2/0/0/0 joseph*2;; | 4 0..0 0..0 2/0/0/0 joseph*2;; | 5 0..0 0..0 2/0/0/0 joseph*2;; | 6 0..0 0..0 2/0/0/0 joseph*2;;"},
        {u"joseph @0 joseph", TNearBreak::None,
         u"2 0..0 0..0 2/0/0/0 joseph*2;; | 3 0..0 0..0 2/0/0/0 joseph*2;; | 4 0..0 0..0 2/0/0/0 joseph*2;; | 5 0..0 0..0 2/0/0/0 joseph*2;; | 6 0..0 0..0 2/0/0/0 joseph*2;;"},
        {u"god @0 god", TNearBreak::Books,
         u"0 0..0 0..0 2/0/0/0 god*2;; | 4 0..0 0..0 2/0/0/0 god*2;; | 5 0..0 0..0 2/0/0/0 god*2;; | 27 0..0 0..0 2/0/0/0 god*2;;"},
        {u"god @0 god", TNearBreak::Chapters,
         u"0 0..0 0..0 2/0/0/0 god*2;; | 4 0..0 0..0 2/0/0/0 god*2;; | 5 0..0 0..0 2/0/0/0 god*2;; | 27 0..0 0..0 2/0/0/0 god*2;;"},
        {u"god @0 god", TNearBreak::None,
         u"0 0..0 0..0 2/0/0/0 god*2;; | 4 0..0 0..0 2/0/0/0 god*2;; | 5 0..0 0..0 2/0/0/0 god*2;; | 27 0..0 0..0 2/0/0/0 god*2;;"},
        {u"joseph @1 said", TNearBreak::Books,
         u"4 0..0 0..0 2/0/0/0 said*1,joseph*1;;"},
        {u"joseph @1 said", TNearBreak::Chapters,
         u"4 0..0 0..0 2/0/0/0 said*1,joseph*1;;"},
        {u"joseph @1 said", TNearBreak::None,
         u"4 0..0 0..0 2/0/0/0 said*1,joseph*1;;"},
        {u"said @1 joseph", TNearBreak::Books,
         u"4 0..0 0..0 2/0/0/0 joseph*1,said*1;;"},
        {u"said @1 joseph", TNearBreak::Chapters,
         u"4 0..0 0..0 2/0/0/0 joseph*1,said*1;;"},
        {u"said @1 joseph", TNearBreak::None,
         u"4 0..0 0..0 2/0/0/0 joseph*1,said*1;;"},
        {u"joseph @3 god", TNearBreak::Books,
         u""},
        {u"joseph @3 god", TNearBreak::Chapters,
         u""},
        {u"joseph @3 god", TNearBreak::None,
         u""},
        {u"joseph @10 egypt", TNearBreak::Books,
         u"2 0..0 0..0 2/0/0/0 egypt*1,joseph*1;;"},
        {u"joseph @10 egypt", TNearBreak::Chapters,
         u"2 0..0 0..0 2/0/0/0 egypt*1,joseph*1;;"},
        {u"joseph @10 egypt", TNearBreak::None,
         u"2 0..0 0..0 2/0/0/0 egypt*1,joseph*1;;"},
        {u"egypt @15 joseph", TNearBreak::Books,
         u"2 0..0 0..0 4/0/0/0 joseph*2,egypt*2;;"},
        {u"egypt @15 joseph", TNearBreak::Chapters,
         u"2 0..0 0..0 4/0/0/0 joseph*2,egypt*2;;"},
        {u"egypt @15 joseph", TNearBreak::None,
         u"2 0..0 0..0 4/0/0/0 joseph*2,egypt*2;;"},
        {u"joseph @40 israel", TNearBreak::Books,
         u"2 0..3 0..3 2/0/0/0 israel*1,joseph*1;; | 3 0..2 0..2 2/0/0/0 israel*1,joseph*1;; | 4 0..1 0..1 2/0/0/0 israel*1,joseph*1;; | 5 0..0 0..0 2/0/0/0 israel*1,joseph*1;; | 6 -1..0 -1..0 2/0/0/0 israel*1,joseph*1;;"},
        {u"joseph @40 israel", TNearBreak::Chapters,
         u"2 0..3 0..3 2/0/0/0 israel*1,joseph*1;; | 3 0..2 0..2 2/0/0/0 israel*1,joseph*1;; | 4 0..1 0..1 2/0/0/0 israel*1,joseph*1;; | 5 0..0 0..0 2/0/0/0 israel*1,joseph*1;; | 6 -1..0 -1..0 2/0/0/0 israel*1,joseph*1;;"},
        {u"joseph @40 israel", TNearBreak::None,
         u"2 0..3 0..3 2/0/0/0 israel*1,joseph*1;; | 3 0..2 0..2 2/0/0/0 israel*1,joseph*1;; | 4 0..1 0..1 2/0/0/0 israel*1,joseph*1;; | 5 0..2 0..2 4/0/0/0 israel*2,joseph*2;; | 6 -1..1 -1..1 4/0/0/0 israel*2,joseph*2;; | 7 -2..0 -2..0 4/0/0/0 joseph*2,israel*2;;"},
        {u"israel @25 levi", TNearBreak::Books,
         u"7 0..1 0..1 2/0/0/0 levi*1,israel*1;; | 8 -1..0 -1..0 2/0/0/0 israel*1,levi*1;;"},
        {u"israel @25 levi", TNearBreak::Chapters,
         u"7 0..1 0..1 2/0/0/0 levi*1,israel*1;; | 8 -1..0 -1..0 2/0/0/0 israel*1,levi*1;;"},
        {u"israel @25 levi", TNearBreak::None,
         u"7 0..1 0..1 2/0/0/0 levi*1,israel*1;; | 8 -1..0 -1..0 2/0/0/0 israel*1,levi*1;;"},
        {u"levi @20 pharaoh", TNearBreak::Books,
         u"8 0..20 0..20 2/0/0/0 pharaoh*1,levi*1;; | 28 -20..0 -20..0 2/0/0/0 levi*1,pharaoh*1;;"},
        {u"levi @20 pharaoh", TNearBreak::Chapters,
         u"8 0..20 0..20 2/0/0/0 pharaoh*1,levi*1;; | 28 -20..0 -20..0 2/0/0/0 levi*1,pharaoh*1;;"},
        {u"levi @20 pharaoh", TNearBreak::None,
         u"8 0..20 0..20 2/0/0/0 pharaoh*1,levi*1;; | 28 -20..0 -20..0 2/0/0/0 levi*1,pharaoh*1;;"},
        {u"son @30 levi", TNearBreak::Books,
         u"8 0..20 0..20 2/0/0/0 son*1,levi*1;; | 28 -20..1 -20..1 6/0/0/0 levi*3,son*3;; | 29 -1..1 -1..1 4/0/0/0 son*2,levi*2;; | 30 -1..0 -1..0 4/0/0/0 levi*2,son*2;;"},
        {u"son @30 levi", TNearBreak::Chapters,
         u"8 0..20 0..20 2/0/0/0 son*1,levi*1;; | 28 -20..0 -20..0 2/0/0/0 levi*1,son*1;; | 29 0..1 0..1 2/0/0/0 son*1,levi*1;; | 30 -1..0 -1..0 4/0/0/0 levi*2,son*2;;"},
        {u"son @30 levi", TNearBreak::None,
         u"8 0..20 0..20 2/0/0/0 son*1,levi*1;; | 28 -20..1 -20..1 6/0/0/0 levi*3,son*3;; | 29 -1..1 -1..1 4/0/0/0 son*2,levi*2;; | 30 -1..0 -1..0 4/0/0/0 levi*2,son*2;;"},
        {u"joseph @99999 egypt", TNearBreak::Books,
         u"2 0..0 0..0 2/0/0/0 egypt*1,joseph*1;; | 3 -1..0 -1..0 2/0/0/0 egypt*1,joseph*1;; | 4 -2..0 -2..0 2/0/0/0 egypt*1,joseph*1;; | 5 -3..0 -3..0 2/0/0/0 egypt*1,joseph*1;; | 6 -4..0 -4..0 2/0/0/0 egypt*1,joseph*1;;"},
        {u"joseph @99999 egypt", TNearBreak::Chapters,
         u"2 0..0 0..0 2/0/0/0 egypt*1,joseph*1;; | 3 -1..0 -1..0 2/0/0/0 egypt*1,joseph*1;; | 4 -2..0 -2..0 2/0/0/0 egypt*1,joseph*1;; | 5 -3..0 -3..0 2/0/0/0 egypt*1,joseph*1;; | 6 -4..0 -4..0 2/0/0/0 egypt*1,joseph*1;;"},
        {u"joseph @99999 egypt", TNearBreak::None,
         u"2 0..5 0..5 4/0/0/0 egypt*2,joseph*2;; | 3 -1..4 -1..4 4/0/0/0 egypt*2,joseph*2;; | 4 -2..3 -2..3 4/0/0/0 egypt*2,joseph*2;; | 5 -3..2 -3..2 4/0/0/0 egypt*2,joseph*2;; | 6 -4..1 -4..1 4/0/0/0 egypt*2,joseph*2;; | 7 -5..0 -5..0 12/0/0/0 joseph*6,egypt*6;;"},
        {u"egypt @99999 god", TNearBreak::Books,
         u"0 0..2 0..2 2/0/0/0 egypt*1,god*1;; | 2 -2..3 -2..3 6/0/0/0 god*3,egypt*3;; | 4 -2..0 -2..0 2/0/0/0 egypt*1,god*1;; | 5 -3..0 -3..0 2/0/0/0 egypt*1,god*1;; | 7 0..20 0..20 2/0/0/0 god*1,egypt*1;; | 27 -20..0 -20..0 2/0/0/0 egypt*1,god*1;;"},
        {u"egypt @99999 god", TNearBreak::Chapters,
         u"0 0..2 0..2 2/0/0/0 egypt*1,god*1;; | 2 -2..3 -2..3 6/0/0/0 god*3,egypt*3;; | 4 -2..0 -2..0 2/0/0/0 egypt*1,god*1;; | 5 -3..0 -3..0 2/0/0/0 egypt*1,god*1;; | 7 0..20 0..20 2/0/0/0 god*1,egypt*1;; | 27 -20..0 -20..0 2/0/0/0 egypt*1,god*1;;"},
        {u"egypt @99999 god", TNearBreak::None,
         u"0 0..7 0..7 4/0/0/0 egypt*2,god*2;; | 2 -2..25 -2..25 8/0/0/0 god*4,egypt*4;; | 4 -2..3 -2..3 4/0/0/0 egypt*2,god*2;; | 5 -3..2 -3..2 4/0/0/0 egypt*2,god*2;; | 7 -7..20 -7..20 8/0/0/0 god*4,egypt*4;; | 27 -25..0 -25..0 4/0/0/0 egypt*2,god*2;;"},
        {u"levi @1000000 house", TNearBreak::Books,
         u"7 0..22 0..22 6/0/0/0 levi*3,house*3;; | 8 -1..21 -1..21 6/0/0/0 house*3,levi*3;; | 27 -19..2 -19..2 6/0/0/0 levi*3,house*3;; | 29 -22..0 -22..0 6/0/0/0 house*3,levi*3;;"},
        {u"levi @1000000 house", TNearBreak::Chapters,
         u"7 0..1 0..1 2/0/0/0 levi*1,house*1;; | 8 -1..19 -1..19 4/0/0/0 house*2,levi*2;; | 27 -19..0 -19..0 2/0/0/0 levi*1,house*1;; | 29 0..0 0..0 2/0/0/0 house*1,levi*1;;"},
        {u"levi @1000000 house", TNearBreak::None,
         u"2 0..27 0..27 6/0/0/0 levi*3,house*3;; | 7 0..22 0..22 6/0/0/0 levi*3,house*3;; | 8 -6..21 -6..21 8/0/0/0 house*4,levi*4;; | 27 -19..2 -19..2 6/0/0/0 levi*3,house*3;; | 29 -27..0 -27..0 8/0/0/0 house*4,levi*4;;"},
        {u"\"the children\" @8 israel", TNearBreak::Books,
         u"5 0..0 0..0 2/0/0/0 israel*1,the children*1;; | 7 0..0 0..0 2/0/0/0 israel*1,the children*1;;"},
        {u"\"the children\" @8 israel", TNearBreak::Chapters,
         u"5 0..0 0..0 2/0/0/0 israel*1,the children*1;; | 7 0..0 0..0 2/0/0/0 israel*1,the children*1;;"},
        {u"\"the children\" @8 israel", TNearBreak::None,
         u"5 0..0 0..0 2/0/0/0 israel*1,the children*1;; | 7 0..0 0..0 2/0/0/0 israel*1,the children*1;;"},
        {u"lev* @12 son", TNearBreak::Books,
         u"29 0..1 0..1 2/0/0/0 son*1,levi*1;; | 30 -1..0 -1..0 2/0/0/0 levi*1,son*1;;"},
        {u"lev* @12 son", TNearBreak::Chapters,
         u"29 0..1 0..1 2/0/0/0 son*1,levi*1;; | 30 -1..0 -1..0 2/0/0/0 levi*1,son*1;;"},
        {u"lev* @12 son", TNearBreak::None,
         u"29 0..1 0..1 2/0/0/0 son*1,levi*1;; | 30 -1..0 -1..0 2/0/0/0 levi*1,son*1;;"},
        {u"jos?ph @6 g*d", TNearBreak::Books,
         u"5 -1..0 -1..0 2/0/0/0 god*1,joseph*1;; | 6 -1..0 -1..0 2/0/0/0 god*1,joseph*1;;"},
        {u"jos?ph @6 g*d", TNearBreak::Chapters,
         u"5 -1..0 -1..0 2/0/0/0 god*1,joseph*1;; | 6 -1..0 -1..0 2/0/0/0 god*1,joseph*1;;"},
        {u"jos?ph @6 g*d", TNearBreak::None,
         u"5 -1..0 -1..0 2/0/0/0 god*1,joseph*1;; | 6 -1..0 -1..0 2/0/0/0 god*1,joseph*1;;"},
        {u"joseph @6 (god and visit)", TNearBreak::Books,
         u"5 -1..0 -1..0 4/0/0/0 god*1,joseph*2,visit*1;; | 6 -1..0 -1..0 4/0/0/0 god*1,joseph*2,visit*1;;"},
        {u"joseph @6 (god and visit)", TNearBreak::Chapters,
         u"5 -1..0 -1..0 4/0/0/0 god*1,joseph*2,visit*1;; | 6 -1..0 -1..0 4/0/0/0 god*1,joseph*2,visit*1;;"},
        {u"joseph @6 (god and visit)", TNearBreak::None,
         u"5 -1..0 -1..0 4/0/0/0 god*1,joseph*2,visit*1;; | 6 -1..0 -1..0 4/0/0/0 god*1,joseph*2,visit*1;;"},
        {u"joseph @5 (not egypt)", TNearBreak::Books,
         u""},
        {u"joseph @5 (not egypt)", TNearBreak::Chapters,
         u""},
        {u"joseph @5 (not egypt)", TNearBreak::None,
         u""},
        {u"(joseph @2 said) and god", TNearBreak::Books,
         u"4 0..0 0..0 3/0/0/0 said*1,joseph*1,god*1;;"},
        {u"(joseph @2 said) and god", TNearBreak::Chapters,
         u"4 0..0 0..0 3/0/0/0 said*1,joseph*1,god*1;;"},
        {u"(joseph @2 said) and god", TNearBreak::None,
         u"4 0..0 0..0 3/0/0/0 said*1,joseph*1,god*1;;"},
        {u"egypt @30 (israel or levi)", TNearBreak::Books,
         u"7 0..0 0..0 2/0/0/0 israel*1,egypt*1;; | 8 -1..0 -1..0 2/0/0/0 egypt*1,levi*1;;"},
        {u"egypt @30 (israel or levi)", TNearBreak::Chapters,
         u"7 0..0 0..0 2/0/0/0 israel*1,egypt*1;; | 8 -1..0 -1..0 2/0/0/0 egypt*1,levi*1;;"},
        {u"egypt @30 (israel or levi)", TNearBreak::None,
         u"7 0..0 0..0 2/0/0/0 israel*1,egypt*1;; | 8 -1..0 -1..0 2/0/0/0 egypt*1,levi*1;;"},
        {u"joseph @4 (god @2 visit)", TNearBreak::Books,
         u""},
        {u"joseph @4 (god @2 visit)", TNearBreak::Chapters,
         u""},
        {u"joseph @4 (god @2 visit)", TNearBreak::None,
         u""},
        {u"joseph @4 (god #1 israel)", TNearBreak::Books,
         u""},
        {u"joseph @4 (god #1 israel)", TNearBreak::Chapters,
         u""},
        {u"joseph @4 (god #1 israel)", TNearBreak::None,
         u""},
        {u"joseph nearwgrp0 H3130", TNearBreak::Books,
         u"2 0..0 0..0 1/1/0/0 joseph*1;H3130*1; | 4 0..0 0..0 1/1/0/0 joseph*1;H3130*1;"},
        {u"joseph nearwgrp0 H3130", TNearBreak::Chapters,
         u"2 0..0 0..0 1/1/0/0 joseph*1;H3130*1; | 4 0..0 0..0 1/1/0/0 joseph*1;H3130*1;"},
        {u"joseph nearwgrp0 H3130", TNearBreak::None,
         u"2 0..0 0..0 1/1/0/0 joseph*1;H3130*1; | 4 0..0 0..0 1/1/0/0 joseph*1;H3130*1;"},
        {u"god nearwgrp0 H430", TNearBreak::Books,
         u"0 0..0 0..0 1/1/0/0 god*1;H430*1; | 4 0..0 0..0 1/1/0/0 god*1;H430*1; | 27 0..0 0..0 1/1/0/0 god*1;H430*1;"},
        {u"god nearwgrp0 H430", TNearBreak::Chapters,
         u"0 0..0 0..0 1/1/0/0 god*1;H430*1; | 4 0..0 0..0 1/1/0/0 god*1;H430*1; | 27 0..0 0..0 1/1/0/0 god*1;H430*1;"},
        {u"god nearwgrp0 H430", TNearBreak::None,
         u"0 0..0 0..0 1/1/0/0 god*1;H430*1; | 4 0..0 0..0 1/1/0/0 god*1;H430*1; | 27 0..0 0..0 1/1/0/0 god*1;H430*1;"},
        {u"said nearwgrp1 H3130", TNearBreak::Books,
         u"4 0..0 0..0 1/1/0/0 said*1;H3130*1;"},
        {u"said nearwgrp1 H3130", TNearBreak::Chapters,
         u"4 0..0 0..0 1/1/0/0 said*1;H3130*1;"},
        {u"said nearwgrp1 H3130", TNearBreak::None,
         u"4 0..0 0..0 1/1/0/0 said*1;H3130*1;"},
        {u"H430 nearwgrp3 H6485", TNearBreak::Books,
         u"4 0..0 0..0 0/2/0/0 ;H6485*1,H430*1;"},
        {u"H430 nearwgrp3 H6485", TNearBreak::Chapters,
         u"4 0..0 0..0 0/2/0/0 ;H6485*1,H430*1;"},
        {u"H430 nearwgrp3 H6485", TNearBreak::None,
         u"4 0..0 0..0 0/2/0/0 ;H6485*1,H430*1;"},
        {u"H3130 nearwgrp99999 H430", TNearBreak::Books,
         u"0 0..4 0..4 0/6/0/0 ;H3130*3,H430*3; | 2 -2..2 -2..2 0/4/0/0 ;H430*2,H3130*2; | 4 -4..0 -4..0 0/4/0/0 ;H430*2,H3130*2;"},
        {u"H3130 nearwgrp99999 H430", TNearBreak::Chapters,
         u"0 0..4 0..4 0/6/0/0 ;H3130*3,H430*3; | 2 -2..2 -2..2 0/4/0/0 ;H430*2,H3130*2; | 4 -4..0 -4..0 0/4/0/0 ;H430*2,H3130*2;"},
        {u"H3130 nearwgrp99999 H430", TNearBreak::None,
         u"0 0..4 0..4 0/6/0/0 ;H3130*3,H430*3; | 2 -2..25 -2..25 0/6/0/0 ;H430*3,H3130*3; | 4 -4..23 -4..23 0/6/0/0 ;H430*3,H3130*3; | 27 -25..0 -25..0 0/6/0/0 ;H3130*3,H430*3;"},
        {u"conceived nearwgrp0 m/V-QW3FS", TNearBreak::Books,
         u"30 0..0 0..0 1/0/1/0 conceived*1;;V-QW3FS*1"},
        {u"conceived nearwgrp0 m/V-QW3FS", TNearBreak::Chapters,
         u"30 0..0 0..0 1/0/1/0 conceived*1;;V-QW3FS*1"},
        {u"conceived nearwgrp0 m/V-QW3FS", TNearBreak::None,
         u"30 0..0 0..0 1/0/1/0 conceived*1;;V-QW3FS*1"},
        {u"son nearwgrp40 H1121", TNearBreak::Books,
         u"28 0..2 0..2 1/1/0/0 son*1;H1121*1; | 30 -2..0 -2..0 1/1/0/0 son*1;H1121*1;"},
        {u"son nearwgrp40 H1121", TNearBreak::Chapters,
         u""},
        {u"son nearwgrp40 H1121", TNearBreak::None,
         u"28 0..2 0..2 1/1/0/0 son*1;H1121*1; | 30 -2..0 -2..0 1/1/0/0 son*1;H1121*1;"},
        {u"H4714 nearwgrp12 H430", TNearBreak::Books,
         u"0 0..2 0..2 0/2/0/0 ;H4714*1,H430*1; | 2 -2..2 -2..2 0/4/0/0 ;H430*2,H4714*2; | 4 -2..0 -2..0 0/2/0/0 ;H4714*1,H430*1; | 7 0..20 0..20 0/2/0/0 ;H430*1,H4714*1; | 27 -20..0 -20..0 0/2/0/0 ;H4714*1,H430*1;"},
        {u"H4714 nearwgrp12 H430", TNearBreak::Chapters,
         u"0 0..2 0..2 0/2/0/0 ;H4714*1,H430*1; | 2 -2..2 -2..2 0/4/0/0 ;H430*2,H4714*2; | 4 -2..0 -2..0 0/2/0/0 ;H4714*1,H430*1; | 7 0..20 0..20 0/2/0/0 ;H430*1,H4714*1; | 27 -20..0 -20..0 0/2/0/0 ;H4714*1,H430*1;"},
        {u"H4714 nearwgrp12 H430", TNearBreak::None,
         u"0 0..2 0..2 0/2/0/0 ;H4714*1,H430*1; | 2 -2..2 -2..2 0/4/0/0 ;H430*2,H4714*2; | 4 -2..3 -2..3 0/4/0/0 ;H4714*2,H430*2; | 7 -3..20 -3..20 0/4/0/0 ;H430*2,H4714*2; | 27 -20..0 -20..0 0/2/0/0 ;H4714*1,H430*1;"},
        {u"joseph nearwsplit0 H3130", TNearBreak::Books,
         u"2 0..0 0..0 1/1/0/0 joseph*1;H3130*1; | 4 0..0 0..0 1/1/0/0 joseph*1;H3130*1;"},
        {u"joseph nearwsplit0 H3130", TNearBreak::Chapters,
         u"2 0..0 0..0 1/1/0/0 joseph*1;H3130*1; | 4 0..0 0..0 1/1/0/0 joseph*1;H3130*1;"},
        {u"joseph nearwsplit0 H3130", TNearBreak::None,
         u"2 0..0 0..0 1/1/0/0 joseph*1;H3130*1; | 4 0..0 0..0 1/1/0/0 joseph*1;H3130*1;"},
        {u"said nearwsplit2 H3130", TNearBreak::Books,
         u"4 0..0 0..0 1/1/0/0 said*1;H3130*1;"},
        {u"said nearwsplit2 H3130", TNearBreak::Chapters,
         u"4 0..0 0..0 1/1/0/0 said*1;H3130*1;"},
        {u"said nearwsplit2 H3130", TNearBreak::None,
         u"4 0..0 0..0 1/1/0/0 said*1;H3130*1;"},
        {u"H430 nearwsplit5 H4714", TNearBreak::Books,
         u""},
        {u"H430 nearwsplit5 H4714", TNearBreak::Chapters,
         u""},
        {u"H430 nearwsplit5 H4714", TNearBreak::None,
         u""},
        {u"H4714 nearwsplit60 H3130", TNearBreak::Books,
         u"2 0..2 0..2 0/6/0/0 ;H3130*3,H4714*3; | 4 -2..0 -2..0 0/2/0/0 ;H4714*1,H3130*1;"},
        {u"H4714 nearwsplit60 H3130", TNearBreak::Chapters,
         u"2 0..2 0..2 0/6/0/0 ;H3130*3,H4714*3; | 4 -2..0 -2..0 0/2/0/0 ;H4714*1,H3130*1;"},
        {u"H4714 nearwsplit60 H3130", TNearBreak::None,
         u"2 0..2 0..2 0/6/0/0 ;H3130*3,H4714*3; | 4 -2..0 -2..0 0/2/0/0 ;H4714*1,H3130*1;"},
        {u"m/N-MS nearwsplit2 H3205", TNearBreak::Books,
         u""},
        {u"m/N-MS nearwsplit2 H3205", TNearBreak::Chapters,
         u""},
        {u"m/N-MS nearwsplit2 H3205", TNearBreak::None,
         u""},
        {u"H1121 nearwsplit99999 levi", TNearBreak::Books,
         u"8 0..22 0..22 2/2/0/0 levi*2;H1121*2; | 28 -20..1 -20..1 3/3/0/0 levi*3;H1121*3; | 29 -1..1 -1..1 2/2/0/0 levi*2;H1121*2; | 30 -22..0 -22..0 3/3/0/0 levi*3;H1121*3;"},
        {u"H1121 nearwsplit99999 levi", TNearBreak::Chapters,
         u"8 0..20 0..20 1/1/0/0 levi*1;H1121*1; | 28 -20..0 -20..0 1/1/0/0 levi*1;H1121*1; | 29 0..1 0..1 1/1/0/0 levi*1;H1121*1; | 30 -1..0 -1..0 2/2/0/0 levi*2;H1121*2;"},
        {u"H1121 nearwsplit99999 levi", TNearBreak::None,
         u"8 0..22 0..22 2/2/0/0 levi*2;H1121*2; | 28 -20..1 -20..1 3/3/0/0 levi*3;H1121*3; | 29 -1..1 -1..1 2/2/0/0 levi*2;H1121*2; | 30 -22..0 -22..0 3/3/0/0 levi*3;H1121*3;"},
        {u"joseph @5 H430", TNearBreak::Books,
         u""},
        {u"joseph @5 H430", TNearBreak::Chapters,
         u""},
        {u"joseph @5 H430", TNearBreak::None,
         u""},
        {u"H430 @5 joseph", TNearBreak::Books,
         u""},
        {u"H430 @5 joseph", TNearBreak::Chapters,
         u""},
        {u"H430 @5 joseph", TNearBreak::None,
         u""},
    };
    for (const auto& c : cases) {
        // The break goes in as a number, so that a failure tells the three rows of the same query
        // apart.
        SCOPED_TRACE(QString::fromUtf16(c.query).toStdString() + " break " + std::to_string(int(c.breakOn)));
        // A new parser for each row, so nothing that was read under one kind of break can reach
        // the next.
        const auto p = ParseNear(QString::fromUtf16(c.query), c.breakOn);
        // Compared as std::string, so that a failure prints readable text. The whole outcome is
        // one string, so an extra verse, a missing verse or a changed order fails as well.
        EXPECT_EQ(NearOutcome(*p).toStdString(), QString::fromUtf16(c.outcome).toStdString());
        // A parser that has evaluated the verses once finds the same again.
        EXPECT_EQ(NearOutcome(*p).toStdString(), QString::fromUtf16(c.outcome).toStdString());
    }
}

// A verse holds the first operand three times and the other operand stands
// nowhere, so every position looks as far as the distance and the break
// allow. The verses around are read once for the verse, not once for each
// position: at most every verse it can reach, plus one read each way that
// finds the end, plus the verse itself for the tag modes.
TEST(NearWords, ReadsTheVersesItCanReachOnce)
{
    // The range is larger than in the table test and has no empty verses, so each verse in reach
    // has words to look through and the number of reads can be worked out exactly.
    const int first = 1, last = 200;  // Genesis 1:1 to 8:16, all in one book
    // Makes a Bible in which every verse has the same text. The first operand stands at three
    // places in it, so reading the surroundings again for each place would show up as about three
    // times the calls.
    const auto bible = [first, last](TNearBreak breakOn, int* calls) -> TTextIdxWCB {
        return [=](int idx, int offset, TSearchTags tags, bool& oob) -> QString {
            // Reads that end out of bounds are counted too; the upper limit below leaves room for
            // one in each direction.
            ++*calls;
            const int v = TSearchTexts::NearTarget(idx, offset, first, last, breakOn);
            oob = v == 0;
            if (oob)
                return QString();
            // The tagged and the untagged form hold the same six words in the same order. Neither
            // omega nor H4 occurs in them, so no search can stop early on a hit.
            return (tags & STAG_STRONG) ? u"alpha<WH1> beta gamma alpha<WH2> delta alpha<WH3>"_s
                                        : u"alpha beta gamma alpha delta alpha"_s;
        };
    };
    // Verse 100 is Genesis 4:20, well inside both the range and its chapter, so there are verses
    // to read in both directions under every kind of break.
    const int idx = 100;
    const int chapter = GlobalUtils::chapterFromVerseIndex(idx);
    // The first verse of the next chapter less the first verse of this one gives the length of the
    // chapter. For Genesis 4 that is 26 verses, so 25 remain around the verse itself.
    const int chapterVerses = gc_firstVerseOfChapter[chapter + 1] - gc_firstVerseOfChapter[chapter];
    const struct {
        const char16_t* query;
        TNearBreak breakOn;
        // Leaves out the verse itself. Without a chapter break it is 200 - 1 = 199; all verses lie
        // in one book, so a break at books limits no more than none at all. The distances are far
        // beyond the 1200 words of the range, so only its ends or the chapter stop the search.
        int reachable;  // verses around idx that the search may read
    } cases[] = {
        {u"alpha @99999 omega", TNearBreak::Books, last - first},
        {u"alpha @1000000 omega", TNearBreak::None, last - first},
        {u"alpha @99999 omega", TNearBreak::Chapters, chapterVerses - 1},
        {u"alpha nearwgrp99999 omega", TNearBreak::Books, last - first},
        {u"alpha nearwsplit99999 omega", TNearBreak::Books, last - first},
        {u"alpha nearwsplit99999 H4", TNearBreak::Chapters, chapterVerses - 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(QString::fromUtf16(c.query).toStdString());
        // Declared before the parser, whose callback writes to it through a pointer, and set to
        // zero anew for each query.
        int calls = 0;
        TaaSearchParser p(QString::fromUtf16(c.query), bible(c.breakOn, &calls), false, true, true, true, 1, 3, 30,
                          true, false, false, false);
        // Comes before EvalW, as in NearOutcome. There is only one evaluation, so the count covers
        // the reads for a single verse.
        p.BeginVerse(true);
        TNearWData nw;
        TMatchRec m;
        int from = 0, to = 0;
        // The text has to be the untagged form that the callback gives for the same verse.
        // Counting is on, which keeps the evaluator looking at all positions of the first operand
        // instead of being satisfied with less.
        EXPECT_FALSE(p.EvalW(u"alpha beta gamma alpha delta alpha"_s, p.Root(), idx, from, to, nw, m, true, true));
        // For 199 verses in reach the limit is 202 calls: each verse once, one read past the end
        // in each direction, and the verse itself for the tag modes. Within the chapter it is 25 +
        // 3 = 28.
        EXPECT_LE(calls, c.reachable + 3);
        // The lower limit guards the other side: a search that gave up early would also make few
        // calls and find nothing, so the verses in reach must really have been read.
        EXPECT_GE(calls, c.reachable);
    }
}
