#include "qvCompareVerse.h"

#include "qvConst.h"

#include <QChar>

#include <algorithm>
#include <cassert>
#include <vector>

namespace {

// The move chosen at one cell of the score table.
enum Move : uint8_t { mvPair = 0, mvWord1 = 1, mvWord2 = 2 };

// 2-bit moves of an n x m table, row by row (cell (i, j) of the score table
// for i, j >= 1 is element (i - 1) * m + (j - 1)).
class MoveTable {
public:
    MoveTable(qsizetype rows, qsizetype cols) : m_cols(cols), m_bits(size_t((rows * cols + 3) / 4), 0) {}

    void set(qsizetype i, qsizetype j, Move mv)
    {
        const size_t k = size_t((i - 1) * m_cols + (j - 1));
        m_bits[k / 4] |= uint8_t(mv << (2 * (k % 4)));
    }
    Move at(qsizetype i, qsizetype j) const
    {
        const size_t k = size_t((i - 1) * m_cols + (j - 1));
        return Move((m_bits[k / 4] >> (2 * (k % 4))) & 3);
    }

private:
    qsizetype m_cols;
    std::vector<uint8_t> m_bits;
};

// Builds the aligned texts and the offsets from the ends of both texts
// towards their starts. Pieces are collected last first and joined at the end.
class Traceback {
public:
    Traceback(const QList<QStringView>& w1, const QList<QStringView>& w2, int textLen1, int textLen2,
              QStringView delim, QChar gapChar)
        : m_w1(w1), m_w2(w2), m_delim(delim), m_gapChar(gapChar), m_i(w1.size()), m_j(w2.size()),
          m_p1(textLen1 + 1), m_p2(textLen2 + 1)
    {
        m_pieces1.reserve(w1.size() + w2.size());
        m_pieces2.reserve(w1.size() + w2.size());
    }

    qsizetype i() const { return m_i; }
    qsizetype j() const { return m_j; }

    void pair()
    {
        const QStringView a = m_w1[m_i - 1];
        const QStringView b = m_w2[m_j - 1];
        m_pieces1.append(piece(a));
        m_pieces2.append(piece(b));
        m_p1 -= int(a.size() + m_delim.size());
        m_p2 -= int(b.size() + m_delim.size());
        --m_i;
        --m_j;
    }
    void word1Alone()
    {
        const QStringView a = m_w1[m_i - 1];
        m_pieces1.append(piece(a));
        m_pieces2.append(piece(gaps(a.size())));
        m_r.gapCnt2 += int(a.size());
        m_p1 -= int(m_delim.size());
        m_r.e.append(m_p1);
        m_p1 -= int(a.size());
        m_r.b.append(m_p1);
        --m_i;
    }
    void word2Alone()
    {
        const QStringView b = m_w2[m_j - 1];
        m_pieces2.append(piece(b));
        m_pieces1.append(piece(gaps(b.size())));
        m_r.gapCnt1 += int(b.size());
        m_p2 -= int(m_delim.size());
        m_r.e2.append(m_p2);
        m_p2 -= int(b.size());
        m_r.b2.append(m_p2);
        --m_j;
    }

    TCompareVerseResult finish()
    {
        while (m_i > 0)
            word1Alone();
        while (m_j > 0)
            word2Alone();
        m_r.aligned1 = joinReversed(m_pieces1);
        m_r.aligned2 = joinReversed(m_pieces2);
        return std::move(m_r);
    }

private:
    QString piece(QStringView word) const
    {
        QString s;
        s.reserve(word.size() + m_delim.size());
        s.append(word).append(m_delim);
        return s;
    }
    QString gaps(qsizetype n)
    {
        if (n == 0)
            m_r.debug += u" GapCharsW length 0 ";
        return QString(n, m_gapChar);
    }
    static QString joinReversed(const QStringList& pieces)
    {
        qsizetype size = 0;
        for (const QString& s : pieces)
            size += s.size();
        QString out;
        out.reserve(size);
        for (auto it = pieces.crbegin(); it != pieces.crend(); ++it)
            out += *it;
        return out;
    }

    const QList<QStringView>& m_w1;
    const QList<QStringView>& m_w2;
    QStringView m_delim;
    QChar m_gapChar;
    qsizetype m_i, m_j;
    int m_p1, m_p2;
    QStringList m_pieces1, m_pieces2;
    TCompareVerseResult m_r;
};

bool IsBlankOrTab(QChar c)
{
    return c == u' ' || c == u'\t';
}

}  // namespace

int64_t WordSim(QStringView a, QStringView b)
{
    const qsizetype common = std::min(a.size(), b.size());
    int64_t differ = std::max(a.size(), b.size()) - common;
    const QChar* pa = a.data();
    const QChar* pb = b.data();
    for (qsizetype k = 0; k < common; ++k)
        differ += pa[k] != pb[k];
    return -3 * differ;
}

TCompareVerseResult AlignWordsN(const QList<QStringView>& words1, const QList<QStringView>& words2, int textLen1,
                                int textLen2, int gap, QStringView delim, QChar gapChar)
{
    const qsizetype n = words1.size();
    const qsizetype m = words2.size();
    Traceback tb(words1, words2, textLen1, textLen2, delim, gapChar);

    if (int64_t(n) * int64_t(m) > kMaxAlignCells) {
        // Too large to align in full: pair the common trailing and leading
        // words and leave everything between them unmatched. The moves are
        // those the traceback would take on such a table: pairs from the end,
        // then the words of text 1, then those of text 2, then pairs.
        qsizetype lead = 0;
        while (lead < n && lead < m && words1[lead] == words2[lead])
            ++lead;
        qsizetype trail = 0;
        while (trail < n - lead && trail < m - lead && words1[n - 1 - trail] == words2[m - 1 - trail])
            ++trail;
        for (qsizetype k = 0; k < trail; ++k)
            tb.pair();
        while (tb.i() > lead)
            tb.word1Alone();
        while (tb.j() > lead)
            tb.word2Alone();
        while (tb.i() > 0 && tb.j() > 0)
            tb.pair();
        return tb.finish();
    }

    // Forward pass over two rows of scores, in 64 bits so that no gap penalty
    // or word length can overflow. Each cell records the move the traceback
    // would find first: a pair when it reaches the best score, else a word of
    // text 1 alone, else a word of text 2 alone.
    MoveTable moves(n, m);
    std::vector<int64_t> prev(size_t(m + 1)), cur(size_t(m + 1));
    for (qsizetype j = 0; j <= m; ++j)
        prev[size_t(j)] = int64_t(gap) - j;
    for (qsizetype i = 1; i <= n; ++i) {
        cur[0] = int64_t(gap) - i;
        const QStringView a = words1[i - 1];
        for (qsizetype j = 1; j <= m; ++j) {
            int64_t best = prev[size_t(j - 1)] + WordSim(a, words2[j - 1]);
            Move mv = mvPair;
            const int64_t up = prev[size_t(j)] + gap;
            if (up > best) {
                best = up;
                mv = mvWord1;
            }
            const int64_t left = cur[size_t(j - 1)] + gap;
            if (left > best) {
                best = left;
                mv = mvWord2;
            }
            cur[size_t(j)] = best;
            if (mv != mvPair)
                moves.set(i, j, mv);
        }
        std::swap(prev, cur);
    }

    while (tb.i() > 0 && tb.j() > 0) {
        switch (moves.at(tb.i(), tb.j())) {
        case mvPair:
            tb.pair();
            break;
        case mvWord1:
            tb.word1Alone();
            break;
        case mvWord2:
            tb.word2Alone();
            break;
        }
    }
    return tb.finish();
}

// ---------------------------------------------------------------------------

TCompareVerseResult vComp::CompareVerse(const QString& text1, const QString& text2, int gap)
{
    const auto words = [](const QString& text) {
        return text.isEmpty() ? QList<QStringView>() : QStringView(text).split(Delimiter[0]);
    };
    TCompareVerseResult r = AlignWordsN(words(text1), words(text2), int(text1.size()), int(text2.size()), gap,
                                        Delimiter, GapChar);
    r.len1 = int(text1.size() - text1.count(Delimiter[0]));
    r.len2 = int(text2.size() - text2.count(Delimiter[0]));
    return r;
}

QString vComp::swapNotLetNumMrk(const QString& text, QChar c)
{
    QString out = text;
    const qsizetype n = out.size();
    for (qsizetype k = 0; k < n; ++k) {
        const QChar ch = out[k];
        if (ch.isHighSurrogate() && k + 1 < n && out[k + 1].isLowSurrogate()) {
            const char32_t cp = QChar::surrogateToUcs4(ch, out[k + 1]);
            if (!QChar::isLetterOrNumber(cp) && !QChar::isMark(cp)) {
                out[k] = c;
                out[k + 1] = c;
            }
            ++k;
        } else if (!GlobalUtils::CharIsLetterU(ch) && !GlobalUtils::CharIsNumberU(ch) &&
                   !GlobalUtils::CharIsMarkU(ch)) {
            out[k] = c;
        }
    }
    return out;
}

QString vComp::SpaceTabPosVal(const QString& text, TPosVals& records)
{
    records.clear();
    const qsizetype n = text.size();
    qsizetype i = 0;
    while (i < n && IsBlankOrTab(text[i]))
        ++i;
    if (i == n)
        return {};
    if (i > 0)
        records.append({int32_t(i), int32_t(i), text.left(i)});

    QString out;
    out.reserve(n - i);
    while (i < n) {
        const QChar c = text[i++];
        out += c;
        if (c != u' ')
            continue;
        const qsizetype start = i;
        while (i < n && IsBlankOrTab(text[i]))
            ++i;
        if (i > start)
            records.append({int32_t(i), int32_t(i - start), text.mid(start, i - start)});
    }

    // Trailing blanks and tabs still in the result. They are the kept part of
    // the original text's trailing run [runStart, n): its tabs up to its first
    // blank and that blank; whatever followed that blank is already recorded
    // (the last record), and the kept part lies in front of it.
    qsizetype keep = out.size();
    while (keep > 0 && IsBlankOrTab(out[keep - 1]))
        --keep;
    const qsizetype kept = out.size() - keep;
    if (kept > 0) {
        qsizetype runStart = n;
        while (runStart > 0 && IsBlankOrTab(text[runStart - 1]))
            --runStart;
        QString val = out.mid(keep);
        std::reverse(val.begin(), val.end());
        const TPosVal rec{int32_t(runStart + kept), int32_t(kept), val};
        qsizetype at = records.size();
        if (at > 0 && records.last().Pos > rec.Pos)
            --at;
        records.insert(at, rec);
        out.truncate(keep);
    }
    return out;
}

TSpaceBEPos vComp::CorrectOffsetForPV(const TSpaceBEPos& be, const TPosVals& records, int& offset, int& index)
{
    int ob = offset;
    int oe = offset;
    if (index < 0)
        index = 0;
    while (index < records.size()) {
        const TPosVal& rec = records[index];
        if (be.b + ob + rec.Offset < rec.Pos) {
            // The run starts after the begin. A run that starts at or after
            // the end lies outside the range: "<=" and not "<", or the last
            // word would take in the trailing blanks (and the punctuation
            // that was turned into them) that directly follow it.
            if (be.e + oe + rec.Offset <= rec.Pos)
                break;
            oe += rec.Offset;
        } else {
            ob += rec.Offset;
            oe += rec.Offset;
        }
        ++index;
    }
    offset = oe;
    return {be.b + ob, be.e + oe};
}

void vComp::SetLenGrpIdxBE(TVsRefArray& vss, int position, int n)
{
    if (position < 1 || position > vss.size())
        return;
    TVsRef& vs = vss[position - 1];
    const qsizetype len = std::max(n + 1, 0);
    vs.grpIdx.resize(len);
    vs.b.resize(len);
    vs.e.resize(len);
}

void vComp::AdjustOffsetANDReverse(TVsRefArray& vss, int n, const QList<int>& e, const QList<int>& b,
                                   const TPosVals& records, int position)
{
    if (position < 1 || position > vss.size())
        return;
    n = int(std::min<qsizetype>(n, std::min(b.size(), e.size()) - 1));
    if (n < 0)
        return;
    TVsRef& vs = vss[position - 1];
    const qsizetype len = n + 1;
    if (vs.grpIdx.size() < len)
        vs.grpIdx.resize(len);
    if (vs.b.size() < len)
        vs.b.resize(len);
    if (vs.e.size() < len)
        vs.e.resize(len);

    int offset = 0;
    int index = 0;
    for (int k = 0; k <= n; ++k) {
        const TSpaceBEPos be = CorrectOffsetForPV({b[n - k], e[n - k]}, records, offset, index);
        vs.grpIdx[k] = position - 1;
        vs.b[k] = be.b;
        vs.e[k] = be.e;
    }
}

void vComp::CorrectOffsetsForExtraSpaces(const QList<int>& positions, TVsRef& vs)
{
    if (positions.isEmpty())
        return;
    const auto moved = [&positions](int offset) {
        return offset - int(std::count_if(positions.cbegin(), positions.cend(), [offset](int p) { return p <= offset; }));
    };
    for (int& x : vs.b)
        x = moved(x);
    for (int& x : vs.e)
        x = moved(x);
}

void vComp::AdjustExtraSpaces(TVsRefArray& vss, const QString& /*text*/, const QList<int>& positions, int index)
{
    if (index < 0 || index >= vss.size())
        return;
    TVsRef& vs = vss[index];
    if (vs.AdjustedExtraSpaces)
        return;
    CorrectOffsetsForExtraSpaces(positions, vs);
    vs.AdjustedExtraSpaces = true;
}
