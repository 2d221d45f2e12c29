#include "qvRtfReader.h"

#include "qvConst.h"
#include "qvLang.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QTextCursor>
#include <QTextTable>

#include <algorithm>
#include <climits>
#include <cmath>
#include <deque>
#include <memory>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

// How the reader works.
//
// Three stages, each with one job:
//
// 1. The tokenizer cuts the bytes into group braces, control words (name up
//    to 32 letters, optional signed parameter clamped to int, one space
//    delimiter eaten), control symbols, "\'hh" bytes, runs of plain text
//    bytes and "\binN" data. It never fails: a truncated control word is
//    still a word, a broken "\'" escape is dropped, "\bin" data is clipped
//    to the input. "\bin" is cut here so that binary data cannot fake
//    braces, even inside skipped groups.
//
// 2. The parser keeps a stack of group states. A state holds the
//    destination of its group (document text, font or colour table,
//    picture, field parts, our destinations...), the character and
//    paragraph properties, the "\uc" skip count and the link target of a
//    field result; "{" copies the state, "}" drops it and, for a collecting
//    destination, hands what it collected to the state below. Groups that
//    are skipped (unknown "\*" destinations, refused objects, groups too
//    deep) push nothing and are passed over by counting braces, so depth
//    and memory stay bounded whatever the input. Containers that admit one
//    kind of child group (a field: "\fldinst" and "\fldrslt"; an object:
//    "\result"; a shape: "\shprslt") look at the first word of each child
//    and skip the rest.
//    Text bytes wait in a buffer until the next token that is not a "\'hh"
//    byte, and are then decoded in one piece with the code page of the
//    current font (or the document's), so that double-byte characters
//    written as two escapes come out whole.
//    Decoded text goes into the current paragraph as runs: a run is text of
//    one look (the resolved font, size, colours, flags and link flag,
//    interned in a table) and one tag. Pictures, line breaks and markers
//    (checkpoints, "keep this paragraph") are runs of their own, in order.
//    A picture group's own words (its kind, sizes and scales, and words
//    this reader does not know) are kept as written, within a bound, beside
//    its bytes: a picture that cannot be drawn here (a metafile, an unknown
//    kind, a damaged or oversized picture) shows as a placeholder that
//    carries both, and the writer gives the group back unchanged, so that
//    no save deletes a picture merely because it could not be shown.
//    A paragraph ends at "\par", "\cell", "\nestcell" or the end of input;
//    its properties are those in force at its end, as RTF defines. It is
//    then routed by its table level ("\intbl", "\itapN") into the document
//    or into the open cell of the table at that level, opening tables and
//    cells as needed and closing deeper tables; "\cell"/"\nestcell" and
//    "\row"/"\nestrow" close cells and rows at their level. The result is a
//    tree of paragraphs and tables, table rows keeping their definitions
//    ("\trowd", "\cellx" and the cell properties before them).
//
// 3. The emitter builds the document through the model's append calls,
//    turning each look into a text style and each paragraph look into a
//    paragraph style of the style sheet (found or added, once per look),
//    and each table into a QTextTable whose columns come from the union of
//    the cells' right edges (or the cell positions, when the edges do not
//    fit together), with merged cells merged.
//
// Invariants: the stack never holds more than maxGroupDepth + 1 states;
// every byte of input is looked at a bounded number of times; no input
// makes the reader touch a file, the network or an embedded object.

namespace {

// ---------------------------------------------------------------------------
// Tokens

struct Token {
    enum Type : uint8_t { End, Open, Close, Word, Symbol, Hex, Text, Bin };
    Type type = End;
    std::string_view name;
    bool hasParam = false;
    int param = 0;
    char symbol = 0;
    uint8_t byte = 0;
    const char* data = nullptr;
    qsizetype size = 0;
};

bool IsAlpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

// Bytes of text that no RTF writer writes: control characters other than
// tab, line feed, form feed and carriage return. They mark binary data
// read as if it were RTF.
int ControlBytes(const char* p, qsizetype n)
{
    int count = 0;
    for (qsizetype i = 0; i < n; ++i) {
        const uchar b = uchar(p[i]);
        if (b < 0x20 && b != '\t' && b != '\n' && b != '\f' && b != '\r')
            ++count;
    }
    return count;
}
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

class Tokenizer {
public:
    explicit Tokenizer(const QByteArray& in) : p_(in.constData()), end_(in.constData() + in.size()) {}

    bool next(Token& t)
    {
        for (;;) {
            if (p_ >= end_) {
                t.type = Token::End;
                return false;
            }
            const char c = *p_;
            if (c == '{' || c == '}') {
                ++p_;
                t.type = c == '{' ? Token::Open : Token::Close;
                return true;
            }
            if (c != '\\') {
                const char* s = p_;
                while (p_ < end_ && *p_ != '{' && *p_ != '}' && *p_ != '\\')
                    ++p_;
                t.type = Token::Text;
                t.data = s;
                t.size = p_ - s;
                return true;
            }
            ++p_;
            if (p_ >= end_) {
                t.type = Token::End;
                return false;
            }
            const char d = *p_;
            if (IsAlpha(d)) {
                word(t);
                return true;
            }
            if (d == '\'') {
                ++p_;
                if (end_ - p_ >= 2 && GlobalUtils::HexDigitValue(p_[0]) >= 0 && GlobalUtils::HexDigitValue(p_[1]) >= 0) {
                    t.type = Token::Hex;
                    t.byte = uint8_t(GlobalUtils::HexDigitValue(p_[0]) * 16 + GlobalUtils::HexDigitValue(p_[1]));
                    p_ += 2;
                    return true;
                }
                continue;  // a broken escape is dropped
            }
            ++p_;
            t.type = Token::Symbol;
            t.symbol = d == '\r' ? '\n' : d;
            return true;
        }
    }

private:
    void word(Token& t)
    {
        const char* s = p_;
        while (p_ < end_ && IsAlpha(*p_))
            ++p_;
        t.type = Token::Word;
        t.name = std::string_view(s, size_t(std::min<qsizetype>(p_ - s, 32)));
        t.hasParam = false;
        t.param = 0;
        if (p_ < end_ && (*p_ == '-' || IsDigit(*p_))) {
            const char* q = p_;
            const bool neg = *q == '-';
            if (neg)
                ++q;
            if (q < end_ && IsDigit(*q)) {
                long long v = 0;
                while (q < end_ && IsDigit(*q)) {
                    if (v < 10000000000LL)
                        v = v * 10 + (*q - '0');
                    ++q;
                }
                v = neg ? -v : v;
                t.param = int(std::clamp<long long>(v, INT_MIN, INT_MAX));
                t.hasParam = true;
                p_ = q;
            }
        }
        if (p_ < end_ && *p_ == ' ')
            ++p_;
        if (t.name == "bin" && t.hasParam) {
            const qsizetype n = std::min<qsizetype>(std::max(0, t.param), end_ - p_);
            t.type = Token::Bin;
            t.data = p_;
            t.size = n;
            p_ += n;
        }
    }

    const char* p_;
    const char* end_;
};

// ---------------------------------------------------------------------------
// Keywords

enum class Kw {
    Unknown,
    SkipDest,
    // document
    Rtf, Ansi, Mac, Pc, Pca, Ansicpg, Deff, Uc, U, Upr, Ud,
    // destinations
    FontTbl, ColorTbl, Pict, Field, FldInst, FldRslt, Object, Result, Shp, ShpRslt, ShpPict, NestTableProps,
    BkmkStart, QvTag, QvName, QvCp, QvEndCp, QvTbl, QvPar, Footnote, Chftn,
    // font and colour tables
    F, FCharset, Cpg, Red, Green, Blue,
    // characters
    Plain, B, I, Ul, UlNone, UlD, UlDash, UlDashD, UlDashDD, UlDb, UlTh, UlThD, UlThDash, UlWave, UlW, UlC, Strike,
    Super, Sub, NoSuperSub, Fs, Cf, Cb, Highlight, ChCbPat, V, Protect, RtlCh, LtrCh,
    // paragraphs and special characters
    Pard, Par, Line, Tab, Li, Ri, Fi, Sb, Sa, Ql, Qr, Qc, Qj, RtlPar, LtrPar, Sl, SlMult, CbPat, InTbl, Itap,
    EmDash, EnDash, Bullet, LQuote, RQuote, LDblQuote, RDblQuote, EmSpace, EnSpace, QmSpace, Zwj, Zwnj, LtrMark,
    RtlMark, Zwbo, Zwnbo,
    // borders
    BrdrB, BrdrOther, BrdrNone, BrdrStyle, BrdrW, BrdrCf, ClBrdr, TrBrdr,
    // tables
    TrowD, CellX, Cell, Row, NestCell, NestRow, TrGaph, TrLeft, ClMgf, ClMrg, ClVmgf, ClVmrg, ClCbPat, ClVertAlT,
    ClVertAlC, ClVertAlB, ClFtsWidth, ClWWidth,
    // pictures
    PngBlip, JpegBlip, OtherBlip, PicW, PicH, PicWGoal, PicHGoal, PicScaleX, PicScaleY,
};

const std::unordered_map<std::string_view, Kw>& Keywords()
{
    static const std::unordered_map<std::string_view, Kw> map = [] {
        std::unordered_map<std::string_view, Kw> m = {
            {"rtf", Kw::Rtf}, {"ansi", Kw::Ansi}, {"mac", Kw::Mac}, {"pc", Kw::Pc}, {"pca", Kw::Pca},
            {"ansicpg", Kw::Ansicpg}, {"deff", Kw::Deff}, {"uc", Kw::Uc}, {"u", Kw::U}, {"upr", Kw::Upr},
            {"ud", Kw::Ud}, {"fonttbl", Kw::FontTbl}, {"colortbl", Kw::ColorTbl}, {"pict", Kw::Pict},
            {"field", Kw::Field}, {"fldinst", Kw::FldInst}, {"fldrslt", Kw::FldRslt}, {"object", Kw::Object},
            {"result", Kw::Result}, {"shp", Kw::Shp}, {"shprslt", Kw::ShpRslt}, {"shppict", Kw::ShpPict},
            {"nesttableprops", Kw::NestTableProps}, {"bkmkstart", Kw::BkmkStart}, {"qvtag", Kw::QvTag},
            {"qvname", Kw::QvName}, {"qvcp", Kw::QvCp}, {"qvendcp", Kw::QvEndCp}, {"qvtbl", Kw::QvTbl}, {"qvpar", Kw::QvPar},
            {"footnote", Kw::Footnote}, {"chftn", Kw::Chftn},
            {"f", Kw::F}, {"fcharset", Kw::FCharset}, {"cpg", Kw::Cpg}, {"red", Kw::Red}, {"green", Kw::Green},
            {"blue", Kw::Blue}, {"plain", Kw::Plain}, {"b", Kw::B}, {"i", Kw::I}, {"ul", Kw::Ul},
            {"ulnone", Kw::UlNone}, {"uld", Kw::UlD}, {"uldash", Kw::UlDash}, {"uldashd", Kw::UlDashD},
            {"uldashdd", Kw::UlDashDD}, {"uldb", Kw::UlDb}, {"ulth", Kw::UlTh}, {"ulthd", Kw::UlThD},
            {"ulthdash", Kw::UlThDash}, {"ulwave", Kw::UlWave}, {"ulw", Kw::UlW}, {"ulc", Kw::UlC},
            {"strike", Kw::Strike}, {"striked", Kw::Strike}, {"super", Kw::Super}, {"sub", Kw::Sub},
            {"nosupersub", Kw::NoSuperSub}, {"fs", Kw::Fs}, {"cf", Kw::Cf}, {"cb", Kw::Cb},
            {"highlight", Kw::Highlight}, {"chcbpat", Kw::ChCbPat}, {"v", Kw::V}, {"protect", Kw::Protect},
            {"rtlch", Kw::RtlCh}, {"ltrch", Kw::LtrCh}, {"pard", Kw::Pard}, {"par", Kw::Par}, {"sect", Kw::Par},
            {"page", Kw::Par}, {"column", Kw::Par}, {"line", Kw::Line}, {"softline", Kw::Line}, {"lbr", Kw::Line},
            {"tab", Kw::Tab}, {"li", Kw::Li}, {"ri", Kw::Ri}, {"fi", Kw::Fi}, {"sb", Kw::Sb}, {"sa", Kw::Sa},
            {"ql", Kw::Ql}, {"qr", Kw::Qr}, {"qc", Kw::Qc}, {"qj", Kw::Qj}, {"qd", Kw::Qj},
            {"rtlpar", Kw::RtlPar}, {"ltrpar", Kw::LtrPar}, {"sl", Kw::Sl}, {"slmult", Kw::SlMult},
            {"cbpat", Kw::CbPat}, {"intbl", Kw::InTbl}, {"itap", Kw::Itap}, {"emdash", Kw::EmDash},
            {"endash", Kw::EnDash}, {"bullet", Kw::Bullet}, {"lquote", Kw::LQuote}, {"rquote", Kw::RQuote},
            {"ldblquote", Kw::LDblQuote}, {"rdblquote", Kw::RDblQuote}, {"emspace", Kw::EmSpace},
            {"enspace", Kw::EnSpace}, {"qmspace", Kw::QmSpace}, {"zwj", Kw::Zwj}, {"zwnj", Kw::Zwnj},
            {"ltrmark", Kw::LtrMark}, {"rtlmark", Kw::RtlMark}, {"zwbo", Kw::Zwbo}, {"zwnbo", Kw::Zwnbo},
            {"brdrb", Kw::BrdrB}, {"brdrt", Kw::BrdrOther}, {"brdrl", Kw::BrdrOther}, {"brdrr", Kw::BrdrOther},
            {"box", Kw::BrdrOther}, {"brdrbtw", Kw::BrdrOther}, {"brdrbar", Kw::BrdrOther},
            {"brdrnone", Kw::BrdrNone}, {"brdrnil", Kw::BrdrNone}, {"brdrw", Kw::BrdrW}, {"brdrcf", Kw::BrdrCf},
            {"clbrdrt", Kw::ClBrdr}, {"clbrdrb", Kw::ClBrdr}, {"clbrdrl", Kw::ClBrdr}, {"clbrdrr", Kw::ClBrdr},
            {"trbrdrt", Kw::TrBrdr}, {"trbrdrb", Kw::TrBrdr}, {"trbrdrl", Kw::TrBrdr}, {"trbrdrr", Kw::TrBrdr},
            {"trbrdrh", Kw::TrBrdr}, {"trbrdrv", Kw::TrBrdr}, {"trowd", Kw::TrowD}, {"cellx", Kw::CellX},
            {"cell", Kw::Cell}, {"row", Kw::Row}, {"nestcell", Kw::NestCell}, {"nestrow", Kw::NestRow},
            {"trgaph", Kw::TrGaph}, {"trleft", Kw::TrLeft}, {"clmgf", Kw::ClMgf}, {"clmrg", Kw::ClMrg},
            {"clvmgf", Kw::ClVmgf}, {"clvmrg", Kw::ClVmrg}, {"clcbpat", Kw::ClCbPat},
            {"clvertalt", Kw::ClVertAlT}, {"clvertalc", Kw::ClVertAlC}, {"clvertalb", Kw::ClVertAlB},
            {"clftsWidth", Kw::ClFtsWidth}, {"clwWidth", Kw::ClWWidth}, {"pngblip", Kw::PngBlip},
            {"jpegblip", Kw::JpegBlip}, {"emfblip", Kw::OtherBlip}, {"wmetafile", Kw::OtherBlip},
            {"macpict", Kw::OtherBlip}, {"dibitmap", Kw::OtherBlip}, {"wbitmap", Kw::OtherBlip},
            {"pmmetafile", Kw::OtherBlip}, {"picw", Kw::PicW}, {"pich", Kw::PicH}, {"picwgoal", Kw::PicWGoal},
            {"pichgoal", Kw::PicHGoal}, {"picscalex", Kw::PicScaleX}, {"picscaley", Kw::PicScaleY},
        };
        // Destinations that are not shown, written without "\*" by some
        // writers: skipped with everything inside.
        for (std::string_view d :
             {"stylesheet", "info", "header", "headerl", "headerr", "headerf", "footer", "footerl", "footerr",
              "footerf", "ftnsep", "ftnsepc", "ftncn", "aftnsep", "aftnsepc", "aftncn", "annotation",
              "atnid", "atnauthor", "atntime", "atnref", "atnicn", "atrfstart", "atrfend", "xe", "tc", "tcn", "txe",
              "rxe", "listtable", "listoverridetable", "revtbl", "rsidtbl", "generator", "template", "private",
              "pgdsctbl", "objdata", "objclass", "objname", "themedata", "colorschememapping", "datastore",
              "latentstyles", "xmlnstbl", "mmathPr", "userprops", "docvar", "bkmkend", "comment", "doccomm",
              "author", "operator", "title", "subject", "keywords", "company", "manager", "category", "creatim",
              "revtim", "printim", "buptim", "hlinkbase", "do", "fchars", "lchars", "nonshppict", "nonesttables",
              "pn", "pntxta", "pntxtb", "picprop", "blipuid", "fldtype", "datafield", "falt", "panose",
              "listpicture", "filetbl", "expandedcolortbl", "wgrffmtfilter", "passwordhash", "protusertbl",
              "shpinst", "sp", "sn", "sv", "formfield", "mhtmltag", "htmltag"})
            m.emplace(d, Kw::SkipDest);
        return m;
    }();
    return map;
}

Kw Keyword(std::string_view name)
{
    const auto& m = Keywords();
    const auto it = m.find(name);
    return it == m.end() ? Kw::Unknown : it->second;
}

// ---------------------------------------------------------------------------
// States and the tree the parser builds

enum class Dest : uint8_t {
    Body,
    FontTable,
    ColorTable,
    Pict,
    Field,      // a field group: only its instruction and result groups count
    FieldInst,
    Object,     // only \result
    Shape,      // only \shprslt
    Upr,        // only \*\ud
    QvText,     // \*\qvtag, \*\qvname
    QvCp,
    QvEndCp,
    QvTable,
    QvPar,
    Bookmark,
    Footnote,   // a note's text, kept on its mark
};

bool IsContainer(Dest d)
{
    switch (d) {
    case Dest::Field:
    case Dest::Object:
    case Dest::Shape:
    case Dest::Upr:
    case Dest::Pict:
    case Dest::QvCp:
    case Dest::QvEndCp:
    case Dest::QvTable:
    case Dest::QvText:
    case Dest::QvPar:
    case Dest::Bookmark:
    case Dest::ColorTable: return true;
    default: return false;
    }
}

struct CharState {
    int font = -1;  // -1: the default font
    int fs = 20;
    bool bold = false, italic = false, strike = false, hidden = false, protect = false, rtl = false;
    TRichUnderline ul = TRichUnderline::None;
    int ulColor = -1, fg = -1, bg = -1;
    int valign = 0;  // 1 superscript, 2 subscript
    QString tag, name;
};

struct ParaState {
    int align = -1;  // 0 left, 1 right, 2 centre, 3 justified
    int li = 0, ri = 0, fi = 0, sb = 0, sa = 0, sl = 0;
    bool slmult = false;
    int dir = 0;  // 1 left to right, 2 right to left
    int shading = -1;
    bool intbl = false;
    int itap = 0;
    bool bottomBorder = false;
    int borderWidth = 0;
    int borderColor = -1;
};

// Where the text of the current paragraph ends: which paragraph, how many
// runs it has and how long the last one is. Text added later either
// lengthens that run or follows in new runs.
struct TextPos {
    quint64 para = 0;
    size_t runs = 0;
    qsizetype len = 0;
    bool operator==(const TextPos&) const = default;
};

struct GroupState {
    Dest dest = Dest::Body;
    TextPos openedAt;  // where the text stood when the group began
    bool fresh = false;    // no token of the group seen yet (children of containers)
    bool starred = false;  // "\*" seen, waiting for the destination word
    bool ownsField = false;
    bool nestProps = false;
    uint8_t qvWhat = 0;  // QvText: 1 tag, 2 name
    int uc = 1;
    CharState ch;
    ParaState pa;
    bool hasLink = false;
    QString link;
    // collected by this group for the group below
    QString text;
    QString cpName, cpTag;
    std::optional<TRichCheckpoint> cp;
};

struct Look {
    QString family;
    int charset = -1;
    int fs = 20;
    bool bold = false, italic = false, strike = false, protect = false, rtl = false, jump = false;
    TRichUnderline ul = TRichUnderline::None;
    int valign = 0;
    QRgb ulColor = 0, fg = 0, bg = 0;
    bool hasUlColor = false, hasFg = false, hasBg = false;
    bool operator==(const Look&) const = default;
};

struct LookHash {
    size_t operator()(const Look& l) const
    {
        size_t h = qHash(l.family);
        auto mix = [&](size_t v) { h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2); };
        mix(size_t(l.charset));
        mix(size_t(l.fs));
        mix(size_t(l.bold) | size_t(l.italic) << 1 | size_t(l.strike) << 2 | size_t(l.protect) << 3 |
            size_t(l.rtl) << 4 | size_t(l.jump) << 5 | size_t(l.hasUlColor) << 6 | size_t(l.hasFg) << 7 |
            size_t(l.hasBg) << 8 | size_t(l.valign) << 9 | size_t(l.ul) << 12);
        mix(l.ulColor);
        mix(l.fg);
        mix(l.bg);
        return h;
    }
};

struct ParaLook {
    int align = -1;
    int li = 0, ri = 0, fi = 0, sb = 0, sa = 0, sl = 0;
    bool slmult = false;
    int dir = 0;
    bool hasBg = false;
    QRgb bg = 0;
    bool operator==(const ParaLook&) const = default;
};

struct ParaLookHash {
    size_t operator()(const ParaLook& l) const
    {
        size_t h = 0;
        for (size_t v : {size_t(l.align + 1), size_t(l.li), size_t(l.ri), size_t(l.fi), size_t(l.sb), size_t(l.sa),
                         size_t(l.sl), size_t(l.slmult), size_t(l.dir), size_t(l.hasBg), size_t(l.bg)})
            h ^= v + 0x9e3779b97f4a7c15ULL + (h << 6) + (h >> 2);
        return h;
    }
};

// What pictures and checkpoints carry besides a text run's fields (kept
// apart so that the many text runs stay small).
struct RunExtra {
    QString name;
    QImage image;
    QSizeF size;
    std::optional<TRichPictureSource> source;  // a picture shown as a placeholder
    TRichCheckpoint cp;
    bool hasNote = false;  // a text run that is the mark of a footnote
    QString note;
};

struct Run {
    enum Kind : uint8_t { Text, Picture, LineBreak, Checkpoint, EndCheckpoint, KeepPara };
    Kind kind = Text;
    int look = 0;
    QString text;
    QString tag;
    std::unique_ptr<RunExtra> x;
};

Run MarkerRun(Run::Kind kind, int look, const QString& tag)
{
    Run r;
    r.kind = kind;
    r.look = look;
    r.tag = tag;
    return r;
}

Run CheckpointRun(const TRichCheckpoint& cp)
{
    Run r;
    r.kind = Run::Checkpoint;
    r.x = std::make_unique<RunExtra>();
    r.x->cp = cp;
    return r;
}

struct Para {
    std::vector<Run> runs;
    int look = 0;     // paragraph look
    int endLook = 0;  // text look at the paragraph's end (for an empty last line)
    QString endTag;
    bool isBreak = false;
    int breakWidth = 1;
    QColor breakColor;
    bool markersOnly = false;  // no paragraph: only checkpoints to pass on
};

struct Table;

struct Block {
    std::unique_ptr<Para> para;
    std::unique_ptr<Table> table;
};

struct Part {
    std::vector<Block> blocks;
};

struct CellDef {
    int right = INT_MIN;
    bool hmFirst = false, hm = false, vmFirst = false, vm = false;
    QColor shading;
    int valign = 0;  // 1 centre, 2 bottom
    int widthType = 0;
    int width = 0;
    bool border = false;
    int borderWidth = 0;
};

struct RowDef {
    std::vector<CellDef> cells;
    int gap = -1;
    int left = 0;
    bool border = false;
};

struct Cell {
    Part content;
};

struct Row {
    std::vector<Cell> cells;
    RowDef def;
};

struct TableProps {
    QString name, tag;
    std::optional<TRichCheckpoint> cp;
};

struct Table {
    std::vector<Row> rows;
    TableProps props;
};

struct OpenTable {
    Table* table = nullptr;
    Row row;
    bool cellOpen = false;
};

struct Font {
    QString name;
    int charset = -1;
    int cp = 0;
};

struct FieldCtx {
    QString inst;
    bool parsed = false;
    bool isLink = false;
    QString target;
};

struct Pict {
    enum Kind { Unknown, Png, Jpeg, Other } kind = Unknown;
    int picw = 0, pich = 0, goalw = 0, goalh = 0, scalex = 100, scaley = 100;
    QByteArray data;
    int nibble = -1;
    bool over = false;
    size_t depth = 0;  // the parser's stack size inside the picture's own group
    QString header;    // its picture words, as written, for a picture that cannot be drawn
};

// The words a picture group's header keeps: the picture's own (kind, sizes,
// scales, cropping, bitmap layout, ids) and any other this reader does not
// know, but none that would act on the text around the picture if written
// back.
bool IsPictureWord(Kw kw)
{
    switch (kw) {
    case Kw::Unknown:
    case Kw::PngBlip:
    case Kw::JpegBlip:
    case Kw::OtherBlip:
    case Kw::PicW:
    case Kw::PicH:
    case Kw::PicWGoal:
    case Kw::PicHGoal:
    case Kw::PicScaleX:
    case Kw::PicScaleY: return true;
    default: return false;
    }
}

constexpr qsizetype kMaxPictHeader = 1024;  // characters of a picture's kept words

// Bytes of an image of the given size and format (4 bytes a pixel when the
// format is not known yet).
qint64 ImageBytes(QSize size, QImage::Format format)
{
    const int bits = format == QImage::Format_Invalid ? 32 : std::max(1, int(QImage::toPixelFormat(format).bitsPerPixel()));
    const qint64 line = (qint64(std::max(0, size.width())) * bits + 31) / 32 * 4;
    return line * std::max(0, size.height());
}

// The size RtfPlaceholderPicture makes of a size.
QSize PlaceholderSize(QSize size)
{
    size = size.isValid() ? size : QSize(176, 56);
    return size.boundedTo(QSize(2048, 2048)).expandedTo(QSize(8, 8));
}

// The picture shown for every picture past a document's image memory: one
// image, shared, so that those pictures cost no memory of their own.
const QImage& OverBoundPlaceholder()
{
    static const QImage img = RtfPlaceholderPicture();
    return img;
}

constexpr int kMaxRowCells = 64;
constexpr double kMaxPictureSide = 100000;  // pixels of a display size
constexpr int kMaxCellTwips = 31680;        // 22 inches: the widest cell
constexpr int kMaxEdge = kMaxCellTwips * kMaxRowCells;  // cell edges, so that their distances fit an int
constexpr int kMaxColumns = 64;
constexpr int kMaxFontNameLength = 256;
constexpr int kMaxColors = 65536;
constexpr int kMaxCollected = 65536;  // characters of a field instruction, tag, name or bookmark

// Appends what fits under the cap, without control characters but tab:
// the same text gives the same result however it arrives in pieces.
void AppendCapped(QString& to, const QString& s, qsizetype cap)
{
    if (to.size() >= cap)
        return;
    QString clean = s;
    clean.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\t'; });
    to += QStringView(clean).left(cap - to.size());
}

// The target of a HYPERLINK instruction (the instruction without its
// first word): the first argument, with "#" and the "\l" anchor when there
// is one. Switches \o and \t take an argument that is not the target.
QString HyperlinkTarget(QStringView args)
{
    QString url, anchor;
    bool haveUrl = false;
    qsizetype i = 0;
    // Taken in stretches, not character by character: a chapter has a link
    // for every Strong's number.
    auto readArg = [&]() -> QString {
        while (i < args.size() && args[i].isSpace())
            ++i;
        if (i < args.size() && args[i] == u'"') {
            ++i;
            QString out;
            qsizetype from = i;
            while (i < args.size() && args[i] != u'"') {
                if (args[i] == u'\\' && i + 1 < args.size() && (args[i + 1] == u'"' || args[i + 1] == u'\\')) {
                    // The backslash goes; the character it escapes begins
                    // the next stretch (and ends no argument).
                    out += args.mid(from, i - from);
                    from = ++i;
                }
                ++i;
            }
            out += args.mid(from, i - from);
            if (i < args.size())
                ++i;
            return out;
        }
        const qsizetype from = i;
        while (i < args.size() && !args[i].isSpace())
            ++i;
        return args.mid(from, i - from).toString();
    };
    while (i < args.size()) {
        while (i < args.size() && args[i].isSpace())
            ++i;
        if (i >= args.size())
            break;
        if (args[i] == u'\\' && i + 1 < args.size() && args[i + 1].isLetter()) {
            const QChar sw = args[i + 1].toLower();
            i += 2;
            if (sw == u'l')
                anchor = readArg();
            else if (sw == u'o' || sw == u't')
                readArg();
            continue;
        }
        const QString a = readArg();
        if (!haveUrl) {
            url = a;
            haveUrl = true;
        }
    }
    if (anchor.isEmpty())
        return url;
    return url + "#" + anchor;
}

// ---------------------------------------------------------------------------
// The parser

class Parser {
public:
    // imageBudget: the bytes of image memory the pictures read may take.
    Parser(const TRtfReadOptions& opt, bool utf8Text, TRtfReadReport& rep, qint64 imageBudget)
        : opt_(opt), utf8Text_(utf8Text), rep_(rep), pictBudget_(opt.maxPictureBytes), imageBudget_(imageBudget)
    {
        GroupState root;
        root.ch.fs = std::clamp(int(opt.defaultFontSize * 2 + 0.5), 2, 3276);
        defaultFs_ = root.ch.fs;
        st_.reserve(size_t(std::max(1, opt.maxGroupDepth)) + 1);
        st_.push_back(root);
        rowDefs_.resize(size_t(std::max(1, opt.maxTableDepth)) + 1);
        cellDefs_.resize(rowDefs_.size());
        looks_.push_back(Look());  // look 0 is never used by a run; keeps indexes positive
    }

    void run(const QByteArray& in)
    {
        start(in);
        feed(in);
        end();
    }
    // Reading in pieces: start looks at the first piece for the header,
    // feed reads each piece on from where the last one stopped (a piece
    // holds whole tokens; text runs on across pieces), end closes what is
    // open.
    void start(const QByteArray& first);
    void feed(const QByteArray& in);
    // Text (UTF-8) read as the tokenizer reads it escaped: its "\\", "{"
    // and "}" are characters, as "\\\\", "\\{" and "\\}" would be.
    void literal(const QByteArray& in);
    void end();
    // The tables as a header read them would leave them.
    void setFont(int number, const QString& name, int charset);
    void setColors(const std::vector<QColor>& colors) { colors_ = colors; }

    Part root_;
    std::vector<Look> looks_;
    std::vector<ParaLook> paraLooks_;

private:
    GroupState& g() { return st_.back(); }

    // groups
    void open();
    void close();
    void skipGroup();
    // The first token of a group inside a container (a table of fonts,
    // colours, a field...) that is not a known child: the group is skipped.
    bool skipsUnknownChildGroup(GroupState& s);
    // tokens
    void word(const Token& t);
    void symbol(char c);
    void text(const char* p, qsizetype n);
    void hexByte(uint8_t b);
    void binary(const char* p, qsizetype n);
    void unicode(int n);
    // text
    void addByte(uint8_t b, bool raw);
    void flush();
    void sink(const QString& s);
    void addText(const QString& s);
    void countText(qsizetype n);
    int currentCodePage() const;
    int lookIndex();
    int paraLookIndex();
    QString currentTag() const { return st_.back().hasLink ? st_.back().link : st_.back().ch.tag; }
    QColor color(int index) const;
    // structure
    void addMarker(Run r);
    void endParagraph(int cellLevel, bool explicitEnd);
    void route(Para&& p, int level, bool explicitEnd, bool cellEnd);
    void endRow(int level);
    int paraLevel() const;
    Part& container(int level);
    void ensureLevel(int level);
    void closeLevelsAbove(int level);
    void closeTop();
    RowDef& rowDef() { return rowDefs_[size_t(defLevel_)]; }
    CellDef& cellDef() { return cellDefs_[size_t(defLevel_)]; }
    // pictures, fonts, fields
    void finishPict();
    void finishFontEntry();
    void parseFieldInstruction(FieldCtx& f);
    // footnotes
    TextPos here() const;
    bool takeMark(const TextPos& from);
    void beginNote();
    void endNote();

    const TRtfReadOptions& opt_;
    const bool utf8Text_;
    TRtfReadReport& rep_;
    std::vector<GroupState> st_;
    int defaultFs_ = 20;
    int skipNest_ = -1;        // >= 0 while a group is skipped: braces open inside it
    bool skipPushed_ = false;  // the skipped group has a state to drop at its end
    int ucSkip_ = 0;
    bool stop_ = false;
    bool newRun_ = false;
    quint32 ticks_ = 0;      // tokens read, for looking at the cancel flag now and then
    qint64 textChars_ = 0;   // characters of body text kept, for maxTextChars
    int rtfGroupDepth_ = -1;

    int docCp_ = 1252;
    int deff_ = 0;
    QHash<int, Font> fonts_;
    int fontEntry_ = -1;
    Font fontDef_;
    QString fontName_;
    std::vector<QColor> colors_;
    int red_ = 0, green_ = 0, blue_ = 0;
    bool colorSet_ = false;

    QByteArray pend_;
    int pendCp_ = 0;

    std::unordered_map<Look, int, LookHash> lookIndex_;
    std::unordered_map<ParaLook, int, ParaLookHash> paraLookIndex_;
    quint64 stateVersion_ = 1;
    quint64 lookVersion_ = 0;
    int cachedLook_ = 0;

    Para cur_;
    std::vector<OpenTable> open_;
    std::deque<TableProps> pendingTables_;
    std::vector<RowDef> rowDefs_;
    std::vector<CellDef> cellDefs_;
    int defLevel_ = 1;
    int borderTarget_ = 0;  // 0 none, 1 paragraph bottom, 2 other paragraph side, 3 cell or row
    int cells_ = 0;

    // Footnotes: the paragraph count (for TextPos), where the last group of
    // body text closed (from where it began to where it ended), where the
    // last "\chftn" number ended, the notes read, the open note's text and
    // the run that is its mark.
    quint64 paraSerial_ = 1;
    TextPos closedFrom_, closedTo_;
    TextPos chftnAt_;
    int notes_ = 0;
    QString noteText_;
    size_t noteRun_ = SIZE_MAX;
    quint64 notePara_ = 0;

    std::vector<FieldCtx> fields_;
    Pict pict_;
    qint64 pictBudget_;
    qint64 imageBudget_;
};

void Parser::start(const QByteArray& in)
{
    // A leading "{\rtf" makes it a document: what follows its last brace is
    // not read.
    qsizetype lead = 0;
    while (lead < in.size() && (in[lead] == ' ' || in[lead] == '\r' || in[lead] == '\n' || in[lead] == '\t'))
        ++lead;
    rep_.header = in.mid(lead, 5) == "{\\rtf";
    if (rep_.header)
        rtfGroupDepth_ = 1;
}

void Parser::setFont(int number, const QString& name, int charset)
{
    // As finishFontEntry keeps a name read from the table.
    Font f;
    f.name = name;
    f.name.removeIf([](QChar c) { return c.unicode() < 0x20; });
    f.name = f.name.trimmed();
    f.charset = charset;
    fonts_.insert(number, f);
}

void Parser::feed(const QByteArray& in)
{
    Tokenizer tok(in);
    Token t;
    while (!stop_ && tok.next(t)) {
        if (opt_.cancel && (++ticks_ & 4095) == 0 && opt_.cancel->load(std::memory_order_relaxed)) {
            stop_ = true;
            rep_.cancelled = true;
            break;
        }
        // Counted in skipped groups too: junk is junk wherever it lands.
        if (t.type == Token::Text)
            rep_.binaryBytes += ControlBytes(t.data, t.size);
        if (skipNest_ >= 0) {
            if (t.type == Token::Open) {
                ++skipNest_;
            } else if (t.type == Token::Close) {
                if (skipNest_-- == 0 && skipPushed_) {
                    skipPushed_ = false;
                    close();
                }
            }
            continue;
        }
        switch (t.type) {
        case Token::Open:
            flush();
            ucSkip_ = 0;
            open();
            break;
        case Token::Close:
            flush();
            ucSkip_ = 0;
            close();
            break;
        case Token::Word:
            if (ucSkip_ > 0) {
                --ucSkip_;
                break;
            }
            flush();
            word(t);
            break;
        case Token::Symbol:
            if (ucSkip_ > 0) {
                --ucSkip_;
                break;
            }
            flush();
            symbol(t.symbol);
            break;
        case Token::Hex:
            if (ucSkip_ > 0) {
                --ucSkip_;
                break;
            }
            hexByte(t.byte);
            break;
        case Token::Text:
            text(t.data, t.size);
            break;
        case Token::Bin:
            flush();
            if (ucSkip_ > 0) {
                --ucSkip_;
                break;
            }
            binary(t.data, t.size);
            break;
        case Token::End: break;
        }
    }
}

void Parser::literal(const QByteArray& in)
{
    // The tokens the escaped text would make, in feed's order: a run of
    // characters is one text token, each escaped character a control symbol.
    const char* p = in.constData();
    const qsizetype n = in.size();
    qsizetype i = 0;
    while (i < n && !stop_) {
        const char c = p[i];
        if (c == '\\' || c == '{' || c == '}') {
            ++i;
            if (skipNest_ >= 0)
                continue;
            if (ucSkip_ > 0) {
                --ucSkip_;
                continue;
            }
            flush();
            symbol(c);
            continue;
        }
        qsizetype j = i;
        while (j < n && p[j] != '\\' && p[j] != '{' && p[j] != '}')
            ++j;
        if (skipNest_ < 0)
            text(p + i, j - i);
        i = j;
    }
}

void Parser::end()
{
    flush();
    rep_.unclosedGroups = stop_ ? 0 : int(st_.size()) - 1;
    // Groups left open are closed as their braces would have closed them
    // (a field hands over its result, a document ends), so that input cut
    // short reads as the same input closed.
    if (!stop_ && skipNest_ >= 0) {
        skipNest_ = -1;
        if (std::exchange(skipPushed_, false))
            close();
    }
    while (!stop_ && st_.size() > 1) {
        flush();
        close();
    }
    flush();
    if (g().dest == Dest::Pict)
        finishPict();
    endParagraph(0, false);
    closeLevelsAbove(0);
}

void Parser::open()
{
    if (int(st_.size()) > opt_.maxGroupDepth) {
        ++rep_.groupsTooDeep;
        skipNest_ = 0;
        skipPushed_ = false;
        return;
    }
    GroupState s = g();
    s.openedAt = here();
    s.fresh = true;
    s.starred = false;
    s.ownsField = false;
    s.text.clear();
    s.cpName.clear();
    s.cpTag.clear();
    s.cp.reset();
    st_.push_back(std::move(s));
    ++stateVersion_;
}

void Parser::skipGroup()
{
    if (st_.size() <= 1)
        return;  // the input's own top level cannot be skipped
    skipNest_ = 0;
    skipPushed_ = true;
}

void Parser::close()
{
    if (st_.size() <= 1)
        return;  // a surplus brace
    if (rtfGroupDepth_ > 0 && int(st_.size()) == rtfGroupDepth_ + 1) {
        // The document ends: its last paragraph has the document's properties.
        if (g().dest == Dest::Pict)
            finishPict();
        endParagraph(0, false);
    }
    GroupState s = std::move(st_.back());
    st_.pop_back();
    ++stateVersion_;
    GroupState& parent = g();

    switch (s.dest) {
    case Dest::FieldInst:
        if (parent.dest == Dest::Field && !fields_.empty())
            parseFieldInstruction(fields_.back());
        break;
    case Dest::QvText: {
        const QString v = s.text;
        if (parent.dest == Dest::QvCp || parent.dest == Dest::QvEndCp || parent.dest == Dest::QvTable) {
            (s.qvWhat == 1 ? parent.cpTag : parent.cpName) = v;
        } else if (s.qvWhat == 1) {
            parent.ch.tag = v;
        } else {
            parent.ch.name = v;
        }
        break;
    }
    case Dest::QvCp: {
        TRichCheckpoint cp{s.cpName, s.cpTag};
        if (parent.dest == Dest::QvTable)
            parent.cp = cp;
        else if (parent.dest == Dest::Body)
            addMarker(CheckpointRun(cp));
        break;
    }
    case Dest::QvEndCp:
        if (parent.dest == Dest::Body) {
            Run r = CheckpointRun(TRichCheckpoint{s.cpName, s.cpTag});
            r.kind = Run::EndCheckpoint;
            addMarker(std::move(r));
        }
        break;
    case Dest::QvTable:
        if (parent.dest == Dest::Body)
            pendingTables_.push_back(TableProps{s.cpName, s.cpTag, s.cp});
        break;
    case Dest::QvPar:
        if (parent.dest == Dest::Body)
            addMarker(MarkerRun(Run::KeepPara, 0, {}));
        break;
    case Dest::Bookmark:
        if (parent.dest == Dest::Body && !s.text.trimmed().isEmpty())
            addMarker(CheckpointRun(TRichCheckpoint{s.text.trimmed(), {}}));
        break;
    case Dest::Pict:
        if (parent.dest != Dest::Pict)
            finishPict();
        break;
    case Dest::Footnote:
        if (parent.dest != Dest::Footnote)
            endNote();
        break;
    case Dest::Body:
        if (parent.dest == Dest::Body) {
            closedFrom_ = s.openedAt;
            closedTo_ = here();
        }
        break;
    case Dest::FontTable:
        finishFontEntry();
        break;
    default: break;
    }
    if (s.ownsField && !fields_.empty()) {
        if (!fields_.back().isLink)
            ++rep_.fieldsFlattened;
        fields_.pop_back();
    }
    if (rtfGroupDepth_ > 0 && int(st_.size()) == rtfGroupDepth_)
        stop_ = true;
}

void Parser::word(const Token& t)
{
    const Kw kw = Keyword(t.name);
    GroupState& s = g();
    const int p = t.param;

    if (s.fresh) {
        s.fresh = false;
        if (IsContainer(s.dest)) {
            // A child group of a container: only its known children count.
            Dest to = Dest::Body;
            bool ok = false;
            switch (s.dest) {
            case Dest::Field:
                if (kw == Kw::FldInst) {
                    to = Dest::FieldInst;
                    ok = true;
                } else if (kw == Kw::FldRslt) {
                    to = Dest::Body;
                    ok = true;
                    if (!fields_.empty() && fields_.back().isLink) {
                        s.hasLink = true;
                        s.link = fields_.back().target;
                    }
                }
                break;
            case Dest::Object: ok = kw == Kw::Result; break;
            case Dest::Shape: ok = kw == Kw::ShpRslt; break;
            case Dest::Upr: ok = kw == Kw::Ud && s.starred; break;
            case Dest::QvCp:
            case Dest::QvEndCp:
            case Dest::QvTable:
                if (kw == Kw::QvTag || kw == Kw::QvName) {
                    to = Dest::QvText;
                    s.qvWhat = kw == Kw::QvTag ? 1 : 2;
                    ok = true;
                } else if (kw == Kw::QvCp && s.dest == Dest::QvTable) {
                    to = Dest::QvCp;
                    ok = true;
                }
                break;
            default: break;
            }
            s.starred = false;
            if (!ok) {
                skipGroup();
                return;
            }
            s.dest = to;
            ++stateVersion_;
            return;
        }
    }
    if (s.starred) {
        s.starred = false;
        switch (kw) {
        case Kw::FldInst:
        case Kw::BkmkStart:
        case Kw::ShpPict:
        case Kw::NestTableProps:
        case Kw::Ud:
        case Kw::QvTag:
        case Kw::QvName:
        case Kw::QvCp:
        case Kw::QvEndCp:
        case Kw::QvTbl:
        case Kw::QvPar:
        case Kw::Pict: break;
        default: skipGroup(); return;
        }
    }

    if (s.dest == Dest::Pict && st_.size() == pict_.depth && IsPictureWord(kw)) {
        QString w = QLatin1Char('\\') + QString::fromLatin1(t.name.data(), qsizetype(t.name.size()));
        if (t.hasParam)
            w += QString::number(t.param);
        if (pict_.header.size() + w.size() <= kMaxPictHeader)
            pict_.header += w;
    }

    CharState& ch = s.ch;
    ParaState& pa = s.pa;
    ++stateVersion_;
    switch (kw) {
    case Kw::Unknown: break;
    case Kw::SkipDest: skipGroup(); break;
    // ---- document
    case Kw::Rtf: break;
    case Kw::Ansi: docCp_ = 1252; break;
    case Kw::Mac: docCp_ = 10000; break;
    case Kw::Pc: docCp_ = 437; break;
    case Kw::Pca: docCp_ = 850; break;
    case Kw::Ansicpg: docCp_ = std::max(0, p); break;
    case Kw::Deff: deff_ = p; break;
    case Kw::Uc: s.uc = std::max(0, p); break;
    case Kw::U: unicode(p); break;
    case Kw::Upr:
        if (s.dest == Dest::Body)
            s.dest = Dest::Upr;
        break;
    case Kw::Ud:
    case Kw::ShpPict: break;  // content as usual (a \ud is taken by its \upr container)
    // ---- destinations
    case Kw::FontTbl:
        s.dest = Dest::FontTable;
        fontEntry_ = -1;
        break;
    case Kw::ColorTbl:
        s.dest = Dest::ColorTable;
        colors_.clear();
        colorSet_ = false;
        red_ = green_ = blue_ = 0;
        break;
    case Kw::Pict:
        if (s.dest != Dest::Body) {
            skipGroup();
            break;
        }
        s.dest = Dest::Pict;
        pict_ = Pict();
        pict_.depth = st_.size();
        break;
    case Kw::Field:
        if (s.dest != Dest::Body) {
            skipGroup();  // a field inside an instruction has nothing to show
            break;
        }
        s.dest = Dest::Field;
        s.ownsField = true;
        fields_.push_back(FieldCtx());
        break;
    case Kw::FldInst:
    case Kw::FldRslt: break;  // outside a field: ignored
    case Kw::Object:
        ++rep_.objectsRefused;
        s.dest = Dest::Object;
        break;
    case Kw::Result:
    case Kw::ShpRslt: break;
    case Kw::Shp: s.dest = Dest::Shape; break;
    case Kw::NestTableProps: s.nestProps = true; break;
    case Kw::BkmkStart: s.dest = Dest::Bookmark; break;
    case Kw::QvTag:
    case Kw::QvName:
        if (s.dest != Dest::Body) {
            skipGroup();
            break;
        }
        s.dest = Dest::QvText;
        s.qvWhat = kw == Kw::QvTag ? 1 : 2;
        break;
    case Kw::QvCp: s.dest = Dest::QvCp; break;
    case Kw::QvEndCp: s.dest = Dest::QvEndCp; break;
    case Kw::QvTbl: s.dest = Dest::QvTable; break;
    case Kw::QvPar: s.dest = Dest::QvPar; break;
    case Kw::Footnote:
        if (s.dest != Dest::Body || st_.size() < 2) {
            skipGroup();  // a note inside a note, a field or a table of ours has no mark to go with
            break;
        }
        beginNote();
        s.dest = Dest::Footnote;
        break;
    case Kw::Chftn:
        // The automatic number of a note: in the text it is the mark (the
        // number of the note that follows); inside the note it repeats the
        // mark, which the mark itself shows.
        if (s.dest == Dest::Body && !s.ch.hidden) {
            newRun_ = true;
            addText(QString::number(notes_ + 1));
            newRun_ = true;
            chftnAt_ = here();
        }
        break;
    // ---- font and colour tables
    case Kw::F:
        if (s.dest == Dest::FontTable) {
            finishFontEntry();
            fontEntry_ = p;
            fontDef_ = Font();
            fontName_.clear();
        } else {
            ch.font = p;
        }
        break;
    case Kw::FCharset:
        if (s.dest == Dest::FontTable)
            fontDef_.charset = p;
        break;
    case Kw::Cpg:
        if (s.dest == Dest::FontTable)
            fontDef_.cp = std::max(0, p);
        break;
    case Kw::Red:
        red_ = std::clamp(p, 0, 255);
        colorSet_ = true;
        break;
    case Kw::Green:
        green_ = std::clamp(p, 0, 255);
        colorSet_ = true;
        break;
    case Kw::Blue:
        blue_ = std::clamp(p, 0, 255);
        colorSet_ = true;
        break;
    // ---- characters
    case Kw::Plain:
        ch = CharState();
        ch.fs = defaultFs_;
        newRun_ = true;  // a writer's item boundary: the item that has a checkpoint stays apart
        break;
    case Kw::B: ch.bold = !t.hasParam || p != 0; break;
    case Kw::I: ch.italic = !t.hasParam || p != 0; break;
    case Kw::Ul: ch.ul = !t.hasParam || p != 0 ? TRichUnderline::Single : TRichUnderline::None; break;
    case Kw::UlNone: ch.ul = TRichUnderline::None; break;
    case Kw::UlD: ch.ul = TRichUnderline::Dotted; break;
    case Kw::UlDash: ch.ul = TRichUnderline::Dash; break;
    case Kw::UlDashD: ch.ul = TRichUnderline::DashDot; break;
    case Kw::UlDashDD: ch.ul = TRichUnderline::DashDotDot; break;
    case Kw::UlDb: ch.ul = TRichUnderline::Double; break;
    case Kw::UlTh: ch.ul = TRichUnderline::Thick; break;
    case Kw::UlThD: ch.ul = TRichUnderline::ThickDotted; break;
    case Kw::UlThDash: ch.ul = TRichUnderline::ThickDash; break;
    case Kw::UlWave: ch.ul = TRichUnderline::Wave; break;
    case Kw::UlW: ch.ul = TRichUnderline::Word; break;
    case Kw::UlC: ch.ulColor = p; break;
    case Kw::Strike: ch.strike = !t.hasParam || p != 0; break;
    case Kw::Super: ch.valign = 1; break;
    case Kw::Sub: ch.valign = 2; break;
    case Kw::NoSuperSub: ch.valign = 0; break;
    case Kw::Fs: ch.fs = t.hasParam && p > 0 ? std::min(p, 3276) : defaultFs_; break;
    case Kw::Cf: ch.fg = p; break;
    case Kw::Cb:
    case Kw::Highlight:
    case Kw::ChCbPat: ch.bg = p; break;
    case Kw::V: ch.hidden = !t.hasParam || p != 0; break;
    case Kw::Protect: ch.protect = !t.hasParam || p != 0; break;
    case Kw::RtlCh: ch.rtl = true; break;
    case Kw::LtrCh: ch.rtl = false; break;
    // ---- paragraphs
    case Kw::Pard:
        pa = ParaState();
        borderTarget_ = 0;
        break;
    case Kw::Par:
        if (s.dest == Dest::Body)
            endParagraph(0, true);
        else if (s.dest == Dest::Footnote && noteText_.size() < kMaxCollected)
            noteText_ += u'\n';
        break;
    case Kw::Line:
        if (s.dest == Dest::Body)
            addMarker(MarkerRun(Run::LineBreak, lookIndex(), currentTag()));
        else if (s.dest == Dest::Footnote && noteText_.size() < kMaxCollected)
            noteText_ += u'\n';
        break;
    case Kw::Tab: sink(QStringLiteral("\t")); break;
    case Kw::Li: pa.li = p; break;
    case Kw::Ri: pa.ri = p; break;
    case Kw::Fi: pa.fi = p; break;
    case Kw::Sb: pa.sb = p; break;
    case Kw::Sa: pa.sa = p; break;
    case Kw::Ql: pa.align = 0; break;
    case Kw::Qr: pa.align = 1; break;
    case Kw::Qc: pa.align = 2; break;
    case Kw::Qj: pa.align = 3; break;
    case Kw::RtlPar: pa.dir = 2; break;
    case Kw::LtrPar: pa.dir = 1; break;
    case Kw::Sl: pa.sl = p; break;
    case Kw::SlMult: pa.slmult = p != 0; break;
    case Kw::CbPat: pa.shading = p; break;
    case Kw::InTbl: pa.intbl = true; break;
    case Kw::Itap: pa.itap = std::clamp(p, 0, opt_.maxTableDepth); break;
    case Kw::EmDash: sink(QString(QChar(0x2014))); break;
    case Kw::EnDash: sink(QString(QChar(0x2013))); break;
    case Kw::Bullet: sink(QString(QChar(0x2022))); break;
    case Kw::LQuote: sink(QString(QChar(0x2018))); break;
    case Kw::RQuote: sink(QString(QChar(0x2019))); break;
    case Kw::LDblQuote: sink(QString(QChar(0x201C))); break;
    case Kw::RDblQuote: sink(QString(QChar(0x201D))); break;
    case Kw::EmSpace: sink(QString(QChar(0x2003))); break;
    case Kw::EnSpace: sink(QString(QChar(0x2002))); break;
    case Kw::QmSpace: sink(QString(QChar(0x2005))); break;
    case Kw::Zwj: sink(QString(QChar(0x200D))); break;
    case Kw::Zwnj: sink(QString(QChar(0x200C))); break;
    case Kw::LtrMark: sink(QString(QChar(0x200E))); break;
    case Kw::RtlMark: sink(QString(QChar(0x200F))); break;
    case Kw::Zwbo: sink(QString(QChar(0x200B))); break;
    case Kw::Zwnbo: sink(QString(QChar(0xFEFF))); break;
    // ---- borders
    case Kw::BrdrB:
        borderTarget_ = 1;
        pa.bottomBorder = true;
        break;
    case Kw::BrdrOther: borderTarget_ = 2; break;
    case Kw::ClBrdr:
        borderTarget_ = 3;
        cellDef().border = true;
        break;
    case Kw::TrBrdr:
        borderTarget_ = 4;
        rowDef().border = true;
        break;
    case Kw::BrdrNone:
        if (borderTarget_ == 1)
            pa.bottomBorder = false;
        else if (borderTarget_ == 3)
            cellDef().border = false;
        else if (borderTarget_ == 4)
            rowDef().border = false;
        break;
    case Kw::BrdrStyle: break;
    case Kw::BrdrW:
        if (borderTarget_ == 1)
            pa.borderWidth = std::max(0, p);
        else if (borderTarget_ == 3)
            cellDef().borderWidth = std::max(0, p);
        break;
    case Kw::BrdrCf:
        if (borderTarget_ == 1)
            pa.borderColor = p;
        break;
    // ---- tables
    case Kw::TrowD:
        defLevel_ = s.nestProps ? std::clamp(paraLevel(), 2, opt_.maxTableDepth) : 1;
        rowDef() = RowDef();
        cellDef() = CellDef();
        borderTarget_ = 0;
        break;
    case Kw::CellX:
        if (int(rowDef().cells.size()) < kMaxRowCells) {
            CellDef c = cellDef();
            c.right = std::clamp(p, -kMaxEdge, kMaxEdge);
            rowDef().cells.push_back(c);
        }
        cellDef() = CellDef();
        break;
    case Kw::TrGaph: rowDef().gap = std::max(0, p); break;
    case Kw::TrLeft: rowDef().left = std::clamp(p, -kMaxEdge, kMaxEdge); break;
    case Kw::ClMgf: cellDef().hmFirst = true; break;
    case Kw::ClMrg: cellDef().hm = true; break;
    case Kw::ClVmgf: cellDef().vmFirst = true; break;
    case Kw::ClVmrg: cellDef().vm = true; break;
    case Kw::ClCbPat: cellDef().shading = color(p); break;
    case Kw::ClVertAlT: cellDef().valign = 0; break;
    case Kw::ClVertAlC: cellDef().valign = 1; break;
    case Kw::ClVertAlB: cellDef().valign = 2; break;
    case Kw::ClFtsWidth: cellDef().widthType = p; break;
    case Kw::ClWWidth: cellDef().width = std::clamp(p, 0, kMaxCellTwips); break;
    case Kw::Cell:
        if (s.dest == Dest::Body)
            endParagraph(1, true);
        break;
    case Kw::NestCell:
        if (s.dest == Dest::Body)
            endParagraph(std::max(2, paraLevel()), true);
        break;
    case Kw::Row:
        if (s.dest == Dest::Body)
            endRow(1);
        break;
    case Kw::NestRow:
        if (s.dest == Dest::Body)
            endRow(std::max(2, paraLevel()));
        break;
    // ---- pictures
    case Kw::PngBlip: pict_.kind = Pict::Png; break;
    case Kw::JpegBlip: pict_.kind = Pict::Jpeg; break;
    case Kw::OtherBlip: pict_.kind = Pict::Other; break;
    case Kw::PicW: pict_.picw = p; break;
    case Kw::PicH: pict_.pich = p; break;
    case Kw::PicWGoal: pict_.goalw = p; break;
    case Kw::PicHGoal: pict_.goalh = p; break;
    case Kw::PicScaleX: pict_.scalex = p; break;
    case Kw::PicScaleY: pict_.scaley = p; break;
    }
}

bool Parser::skipsUnknownChildGroup(GroupState& s)
{
    if (!s.fresh)
        return false;
    s.fresh = false;
    if (!IsContainer(s.dest))
        return false;
    skipGroup();
    return true;
}

void Parser::symbol(char c)
{
    GroupState& s = g();
    if (c == '*') {
        s.starred = true;
        return;
    }
    if (skipsUnknownChildGroup(s))
        return;
    s.starred = false;
    switch (c) {
    case '\\':
    case '{':
    case '}': addByte(uint8_t(c), true); break;
    case '~': sink(QString(QChar(0x00A0))); break;
    case '-': sink(QString(QChar(0x00AD))); break;
    case '_': sink(QString(QChar(0x2011))); break;
    case '\n':
        if (s.dest == Dest::Body)
            endParagraph(0, true);
        break;
    default: break;
    }
}

void Parser::text(const char* p, qsizetype n)
{
    GroupState& s = g();
    qsizetype i = 0;
    while (i < n && ucSkip_ > 0) {
        if (p[i] != '\r' && p[i] != '\n')
            --ucSkip_;
        ++i;
    }
    if (i >= n)
        return;
    if (skipsUnknownChildGroup(s))
        return;
    s.starred = false;
    switch (s.dest) {
    case Dest::ColorTable:
        for (; i < n; ++i)
            if (p[i] == ';') {
                if (int(colors_.size()) < kMaxColors)
                    colors_.push_back(colorSet_ ? QColor(red_, green_, blue_) : QColor());
                red_ = green_ = blue_ = 0;
                colorSet_ = false;
            }
        return;
    case Dest::Pict:
        for (; i < n && !pict_.over; ++i) {
            const int d = GlobalUtils::HexDigitValue(p[i]);
            if (d < 0)
                continue;
            if (pict_.nibble < 0) {
                pict_.nibble = d;
            } else {
                if (pictBudget_ <= 0) {
                    pict_.over = true;
                    break;
                }
                pict_.data.append(char(pict_.nibble * 16 + d));
                --pictBudget_;
                pict_.nibble = -1;
            }
        }
        return;
    case Dest::FontTable:
        for (; i < n; ++i) {
            if (p[i] == ';') {
                flush();
                finishFontEntry();
            } else if (p[i] != '\r' && p[i] != '\n') {
                addByte(uint8_t(p[i]), true);
            }
        }
        return;
    case Dest::Body:
    case Dest::FieldInst:
    case Dest::QvText:
    case Dest::Bookmark:
    case Dest::Footnote: {
        const int cp = utf8Text_ ? 65001 : currentCodePage();
        if (!pend_.isEmpty() && cp != pendCp_)
            flush();
        pendCp_ = cp;
        while (i < n) {
            qsizetype j = i;
            while (j < n && p[j] != '\r' && p[j] != '\n')
                ++j;
            pend_.append(p + i, j - i);
            i = j + 1;
        }
        return;
    }
    default: return;
    }
}

void Parser::hexByte(uint8_t b)
{
    GroupState& s = g();
    if (skipsUnknownChildGroup(s))
        return;
    if (s.dest == Dest::Pict) {
        // Hex inside picture data is not an escape in practice; take the byte.
        if (!pict_.over && pictBudget_-- > 0)
            pict_.data.append(char(b));
        else
            pict_.over = true;
        return;
    }
    addByte(b, false);
}

void Parser::binary(const char* p, qsizetype n)
{
    if (g().dest != Dest::Pict || pict_.over)
        return;
    if (n > pictBudget_) {
        pict_.over = true;
        return;
    }
    pict_.data.append(p, n);
    pictBudget_ -= n;
}

void Parser::unicode(int n)
{
    ucSkip_ = g().uc;
    if (n < 0)
        n += 65536;
    if (n < 0)
        return;
    QString s;
    if (n <= 0xFFFF)
        s = QString(QChar(char16_t(n)));
    else if (n <= 0x10FFFF) {
        const char32_t cp = char32_t(n);
        s = QString::fromUcs4(&cp, 1);
    }
    else
        return;
    sink(s);
}

// ---- text

int Parser::currentCodePage() const
{
    const GroupState& s = st_.back();
    const Font* f = nullptr;
    Font local;
    if (s.dest == Dest::FontTable) {
        local = fontDef_;
        f = &local;
    } else {
        const auto it = fonts_.constFind(s.ch.font >= 0 ? s.ch.font : deff_);
        if (it != fonts_.constEnd())
            f = &*it;
    }
    if (f) {
        if (f->cp > 0)
            return f->cp;
        if (f->charset >= 0) {
            const int cp = GlobalUtils::getCodePage(f->charset);
            if (cp != 0)
                return cp;
        }
    }
    return docCp_;
}

void Parser::addByte(uint8_t b, bool raw)
{
    const int cp = raw && utf8Text_ ? 65001 : currentCodePage();
    if (!pend_.isEmpty() && cp != pendCp_)
        flush();
    pendCp_ = cp;
    pend_.append(char(b));
}

void Parser::flush()
{
    if (pend_.isEmpty())
        return;
    bool ascii = true;
    for (char c : std::as_const(pend_))
        if (uchar(c) >= 0x80) {
            ascii = false;
            break;
        }
    QString s;
    if (ascii) {
        s = QString::fromLatin1(pend_);
    } else {
        s = GlobalUtils::StringToWideStringEx(pend_, pendCp_);
        if (s.isEmpty())
            s = GlobalUtils::StringToWideStringEx(pend_, 1252);
        if (s.isEmpty())
            s = QString::fromLatin1(pend_);
    }
    pend_.clear();
    sink(s);
}

void Parser::sink(const QString& s)
{
    GroupState& st = g();
    switch (st.dest) {
    case Dest::Body:
        if (!st.ch.hidden)
            addText(s);
        break;
    case Dest::FieldInst:
        if (!fields_.empty())
            AppendCapped(fields_.back().inst, s, kMaxCollected);
        break;
    case Dest::QvText:
    case Dest::Bookmark: AppendCapped(st.text, s, kMaxCollected); break;
    case Dest::Footnote:
        if (!st.ch.hidden)
            AppendCapped(noteText_, s, kMaxCollected);
        break;
    case Dest::FontTable: AppendCapped(fontName_, s, kMaxFontNameLength); break;
    default: break;
    }
}

void Parser::addText(const QString& s)
{
    QString clean = s;
    if (std::any_of(s.begin(), s.end(), [](QChar c) { return c.unicode() < 0x20 && c != u'\t'; }))
        clean.removeIf([](QChar c) { return c.unicode() < 0x20 && c != u'\t'; });
    if (opt_.maxTextChars > 0) {
        // A paragraph that never ends is cut inside, a quarter past the bound.
        const qint64 room = opt_.maxTextChars + opt_.maxTextChars / 4 - textChars_;
        if (clean.size() >= room) {
            clean.truncate(qsizetype(std::max<qint64>(0, room)));
            if (!clean.isEmpty() && clean.back().isHighSurrogate())
                clean.chop(1);
            stop_ = true;
            rep_.cut = true;
        }
    }
    if (clean.isEmpty())
        return;
    const int look = lookIndex();
    const QString tag = currentTag();
    if (!cur_.runs.empty() && !newRun_) {
        Run& last = cur_.runs.back();
        if (last.kind == Run::Text && last.look == look && last.tag == tag && !last.x) {
            last.text += clean;
            countText(clean.size());
            return;
        }
    }
    newRun_ = false;
    Run r;
    r.kind = Run::Text;
    r.look = look;
    r.text = clean;
    r.tag = tag;
    cur_.runs.push_back(std::move(r));
    countText(clean.size());
}

void Parser::countText(qsizetype n)
{
    textChars_ += n;
}

QColor Parser::color(int index) const
{
    if (index < 0 || index >= int(colors_.size()))
        return {};
    return colors_[size_t(index)];
}

int Parser::lookIndex()
{
    if (lookVersion_ == stateVersion_)
        return cachedLook_;
    const GroupState& s = g();
    const CharState& c = s.ch;
    Look l;
    const auto f = fonts_.constFind(c.font >= 0 ? c.font : deff_);
    if (f != fonts_.constEnd()) {
        l.family = f->name;
        l.charset = f->charset;
    }
    l.fs = c.fs;
    l.bold = c.bold;
    l.italic = c.italic;
    l.strike = c.strike;
    l.protect = c.protect;
    l.rtl = c.rtl;
    l.jump = s.hasLink;
    l.ul = c.ul;
    l.valign = c.valign;
    if (const QColor uc = color(c.ulColor); uc.isValid() && c.ul != TRichUnderline::None) {
        l.hasUlColor = true;
        l.ulColor = uc.rgb();
    }
    if (const QColor fg = color(c.fg); fg.isValid()) {
        l.hasFg = true;
        l.fg = fg.rgb();
    }
    if (const QColor bg = color(c.bg); bg.isValid()) {
        l.hasBg = true;
        l.bg = bg.rgb();
    }
    const auto it = lookIndex_.find(l);
    if (it != lookIndex_.end()) {
        cachedLook_ = it->second;
    } else {
        cachedLook_ = int(looks_.size());
        looks_.push_back(l);
        lookIndex_.emplace(l, cachedLook_);
    }
    lookVersion_ = stateVersion_;
    return cachedLook_;
}

int Parser::paraLookIndex()
{
    const ParaState& p = g().pa;
    ParaLook l;
    l.align = p.align;
    l.li = p.li;
    l.ri = p.ri;
    l.fi = p.fi;
    l.sb = p.sb;
    l.sa = p.sa;
    l.sl = p.sl;
    l.slmult = p.sl != 0 && p.slmult;
    l.dir = p.dir;
    if (const QColor bg = color(p.shading); bg.isValid()) {
        l.hasBg = true;
        l.bg = bg.rgb();
    }
    const auto it = paraLookIndex_.find(l);
    if (it != paraLookIndex_.end())
        return it->second;
    const int idx = int(paraLooks_.size());
    paraLooks_.push_back(l);
    paraLookIndex_.emplace(l, idx);
    return idx;
}

// ---- footnotes
//
// A note ("{\footnote ...}") stays with its mark: the mark is a text run of
// its own that carries the note's plain text. Which text is the mark:
//   1. the number "\chftn" just put before the note;
//   2. the text of the group that closed right before the note
//      ("{\super *}{\footnote ...}");
//   3. the text the group around the note holds before it
//      ("{\super *{\footnote ...}}", which is how our writer writes it),
//      unless that group is the document itself;
//   4. otherwise, or when that text is longer than a mark can be, a new
//      mark: the note's number.
// Only the last run of the candidate text is taken, split off where the
// candidate begins inside it.

TextPos Parser::here() const
{
    return TextPos{paraSerial_, cur_.runs.size(), cur_.runs.empty() ? 0 : cur_.runs.back().text.size()};
}

bool Parser::takeMark(const TextPos& from)
{
    constexpr qsizetype kMaxMark = 10;
    const TextPos now = here();
    if (from.para != now.para || from == now || cur_.runs.empty() || now.runs < from.runs)
        return false;
    Run& last = cur_.runs.back();
    if (last.kind != Run::Text || last.x)
        return false;
    const qsizetype offset = now.runs == from.runs ? from.len : 0;
    if (offset >= last.text.size() || last.text.size() - offset > kMaxMark)
        return false;
    if (offset > 0) {
        Run mark;
        mark.kind = Run::Text;
        mark.look = last.look;
        mark.tag = last.tag;
        mark.text = last.text.mid(offset);
        last.text.truncate(offset);
        cur_.runs.push_back(std::move(mark));
    }
    return true;
}

void Parser::beginNote()
{
    flush();
    ++notes_;
    noteText_.clear();
    const TextPos now = here();
    // The group around the note; the document's own group holds text, not
    // a mark.
    const int around = int(st_.size()) - 2;
    bool found = false;
    if (chftnAt_ == now && now.runs > 0)
        found = true;
    if (!found && closedTo_ == now)
        found = takeMark(closedFrom_);
    if (!found && around >= 1 && around != rtfGroupDepth_)
        found = takeMark(st_[size_t(around)].openedAt);
    if (!found) {
        Run mark;
        mark.kind = Run::Text;
        mark.look = lookIndex();
        mark.tag = currentTag();
        mark.text = QString::number(notes_);
        cur_.runs.push_back(std::move(mark));
    }
    noteRun_ = cur_.runs.size() - 1;
    notePara_ = paraSerial_;
    cur_.runs[noteRun_].x = std::make_unique<RunExtra>();
    newRun_ = true;
}

void Parser::endNote()
{
    flush();
    // Nothing inside a note ends the paragraph of its mark; the check keeps
    // it that way.
    if (notePara_ == paraSerial_ && noteRun_ < cur_.runs.size() && cur_.runs[noteRun_].x) {
        RunExtra& x = *cur_.runs[noteRun_].x;
        x.hasNote = true;
        x.note = noteText_.trimmed();
    }
    noteRun_ = SIZE_MAX;
    noteText_.clear();
    newRun_ = true;
}

// ---- structure

void Parser::addMarker(Run r)
{
    flush();
    cur_.runs.push_back(std::move(r));
}

int Parser::paraLevel() const
{
    const ParaState& p = st_.back().pa;
    const int level = p.intbl ? std::max(1, p.itap) : p.itap;
    return std::clamp(level, 0, opt_.maxTableDepth);
}

void Parser::endParagraph(int cellLevel, bool explicitEnd)
{
    flush();
    Para p = std::move(cur_);
    cur_ = Para();
    ++paraSerial_;
    p.look = paraLookIndex();
    p.endLook = lookIndex();
    p.endTag = currentTag();
    const ParaState& ps = g().pa;
    if (ps.bottomBorder && explicitEnd) {
        bool content = false;
        for (const Run& r : p.runs)
            content = content || r.kind == Run::Text || r.kind == Run::Picture || r.kind == Run::LineBreak;
        if (!content) {
            p.isBreak = true;
            p.breakWidth = std::clamp(int(ps.borderWidth / 15.0 + 0.5), 1, 100);
            p.breakColor = color(ps.borderColor);
        }
    }
    const int level = paraLevel();
    if (opt_.maxTextChars > 0 && textChars_ >= opt_.maxTextChars && !stop_) {
        stop_ = true;
        rep_.cut = true;
    }
    if (cellLevel <= 0) {
        route(std::move(p), level, explicitEnd, false);
        return;
    }
    const int cellLevelClamped = std::min(cellLevel, opt_.maxTableDepth);
    if (level > cellLevelClamped) {
        // Content of a deeper cell that a writer ended with the wrong word:
        // it stays in its own cell, and the deeper tables end here.
        route(std::move(p), level, true, false);
    } else {
        route(std::move(p), cellLevelClamped, true, true);
    }
    closeLevelsAbove(cellLevelClamped);
    if (int(open_.size()) >= cellLevelClamped)
        open_[size_t(cellLevelClamped) - 1].cellOpen = false;
}

void Parser::route(Para&& p, int level, bool explicitEnd, bool cellEnd)
{
    bool content = p.isBreak;
    bool markers = false;
    bool keepMarker = false;
    for (const Run& r : p.runs) {
        if (r.kind == Run::Text || r.kind == Run::Picture || r.kind == Run::LineBreak)
            content = true;
        else if (r.kind == Run::Checkpoint || r.kind == Run::EndCheckpoint)
            markers = true;
        else if (r.kind == Run::KeepPara)
            keepMarker = true;
    }
    if (!content && !cellEnd && !explicitEnd) {
        // The unfinished paragraph at the end of the input: only its
        // checkpoints count, in the innermost open cell or the document.
        if (!markers)
            return;
        p.markersOnly = true;
        Part* target = &root_;
        for (int k = std::min(level, int(open_.size())); k >= 1; --k)
            if (open_[size_t(k) - 1].cellOpen) {
                target = &open_[size_t(k) - 1].row.cells.back().content;
                break;
            }
        target->blocks.push_back(Block{std::make_unique<Para>(std::move(p)), nullptr});
        return;
    }
    closeLevelsAbove(level);
    if (!pendingTables_.empty() && level >= 1) {
        // Tables announced by their properties begin here, the outermost at
        // this level minus the number announced, plus one. A table open
        // there between two rows ends: the new one does not continue it.
        const int firstNew = level - int(pendingTables_.size()) + 1;
        if (firstNew >= 1 && firstNew <= int(open_.size())) {
            const OpenTable& ot = open_[size_t(firstNew) - 1];
            if (!ot.cellOpen && ot.row.cells.empty())
                closeLevelsAbove(firstNew - 1);
        }
    }
    Part& c = container(level);
    if (!content && cellEnd && !keepMarker) {
        // The paragraph that only ends a cell after a nested table is no
        // paragraph of the cell.
        const Block* last = nullptr;
        for (auto it = c.blocks.rbegin(); it != c.blocks.rend(); ++it)
            if (it->table || !it->para->markersOnly) {
                last = &*it;
                break;
            }
        if (last && last->table) {
            if (markers) {
                p.markersOnly = true;
                c.blocks.push_back(Block{std::make_unique<Para>(std::move(p)), nullptr});
            }
            return;
        }
    }
    c.blocks.push_back(Block{std::make_unique<Para>(std::move(p)), nullptr});
}

void Parser::endRow(int level)
{
    flush();
    level = std::min(level, opt_.maxTableDepth);
    bool content = false;
    for (const Run& r : cur_.runs)
        content = content || r.kind == Run::Text || r.kind == Run::Picture || r.kind == Run::LineBreak;
    if (content)
        endParagraph(level, true);
    if (int(open_.size()) < level)
        return;
    closeLevelsAbove(level);
    OpenTable& t = open_[size_t(level) - 1];
    t.cellOpen = false;
    if (!t.row.cells.empty()) {
        t.row.def = rowDefs_[size_t(level)];
        t.table->rows.push_back(std::move(t.row));
    }
    t.row = Row();
}

void Parser::ensureLevel(int level)
{
    while (int(open_.size()) < level) {
        Part& parent = container(int(open_.size()));
        auto table = std::make_unique<Table>();
        if (!pendingTables_.empty()) {
            table->props = pendingTables_.front();
            pendingTables_.pop_front();
        }
        OpenTable ot;
        ot.table = table.get();
        parent.blocks.push_back(Block{nullptr, std::move(table)});
        open_.push_back(std::move(ot));
    }
}

Part& Parser::container(int level)
{
    ensureLevel(level);
    if (level <= 0)
        return root_;
    OpenTable& t = open_[size_t(level) - 1];
    if (!t.cellOpen || t.row.cells.empty()) {
        if (cells_ >= opt_.maxTableCells || int(t.row.cells.size()) >= kMaxRowCells) {
            // Out of cells: the content joins the last cell there is.
            if (cells_ >= opt_.maxTableCells)
                ++rep_.tableCellsDropped;
            if (t.row.cells.empty())
                t.row.cells.emplace_back();
        } else {
            t.row.cells.emplace_back();
            ++cells_;
        }
        t.cellOpen = true;
    }
    return t.row.cells.back().content;
}

void Parser::closeLevelsAbove(int level)
{
    while (int(open_.size()) > std::max(0, level))
        closeTop();
}

void Parser::closeTop()
{
    const int level = int(open_.size());
    OpenTable t = std::move(open_.back());
    open_.pop_back();
    if (!t.row.cells.empty()) {
        t.row.def = rowDefs_[size_t(level)];
        t.table->rows.push_back(std::move(t.row));
    }
}

// ---- pictures, fonts, fields

void Parser::finishPict()
{
    Pict pic = std::move(pict_);
    pict_ = Pict();
    if (pic.over) {
        ++rep_.picturesDropped;
        return;
    }
    const double sx = pic.scalex > 0 ? pic.scalex / 100.0 : 1.0;
    const double sy = pic.scaley > 0 ? pic.scaley / 100.0 : 1.0;
    QSizeF goal;
    if (pic.goalw > 0 && pic.goalh > 0)
        goal = QSizeF(std::min(pic.goalw * sx / 15.0, kMaxPictureSide), std::min(pic.goalh * sy / 15.0, kMaxPictureSide));
    QImage img;
    bool overBound = false;
    bool drawn = pic.kind == Pict::Png || pic.kind == Pict::Jpeg;
    QSize own;  // the picture's own size in pixels, where its bytes or words tell it
    if (drawn) {
        QBuffer buf(&pic.data);
        buf.open(QIODevice::ReadOnly);
        QImageReader reader(&buf, pic.kind == Pict::Png ? "png" : "jpeg");
        reader.setAllocationLimit(opt_.imageAllocationLimitMB);
        // The header tells the size; a picture that cannot fit is not decoded.
        const QSize header = reader.size();
        overBound = header.isValid() && ImageBytes(header, reader.imageFormat()) > imageBudget_;
        if (!overBound) {
            img = reader.read();
            drawn = !img.isNull();  // damaged, or past the allocation limit
            if (drawn)
                overBound = img.sizeInBytes() > imageBudget_;
        }
        own = header.isValid() ? header : QSize(pic.picw, pic.pich);
    } else if (pic.picw > 0 && pic.pich > 0) {
        // Metafiles give their size in hundredths of a millimetre.
        own = QSize(int(std::min(pic.picw * 96.0 / 2540, kMaxPictureSide)),
                    int(std::min(pic.pich * 96.0 / 2540, kMaxPictureSide)));
    }
    if (!drawn) {
        // Metafiles, device-dependent, unknown and damaged pictures: a
        // placeholder of their size.
        QSize sz = goal.toSize();
        if (sz.isEmpty() && own.width() > 0 && own.height() > 0)
            sz = own.boundedTo(QSize(int(kMaxPictureSide), int(kMaxPictureSide)));
        overBound = overBound || ImageBytes(PlaceholderSize(sz), QImage::Format_ARGB32_Premultiplied) > imageBudget_;
        if (!overBound)
            img = RtfPlaceholderPicture(sz);
        ++rep_.placeholderPictures;
    }
    Run r;
    r.kind = Run::Picture;
    r.x = std::make_unique<RunExtra>();
    r.x->name = g().ch.name;
    r.tag = currentTag();
    if (overBound) {
        // Shown at its own small size: a display size would only scale up
        // the box.
        img = OverBoundPlaceholder();
        ++rep_.picturesOverMemoryBound;
    } else {
        imageBudget_ -= img.sizeInBytes();
        if (!goal.isEmpty() &&
            (std::abs(goal.width() - img.width()) > 0.5 || std::abs(goal.height() - img.height()) > 0.5))
            r.x->size = goal;
    }
    r.x->image = img;
    if (!drawn || overBound) {
        // What is shown is not the picture: what the source wrote goes with
        // it, so that writing the document gives the picture back.
        r.x->source = TRichPictureSource{pic.header, pic.data, r.x->size.isEmpty() ? QSizeF(img.size()) : r.x->size};
    }
    addMarker(std::move(r));
}

void Parser::finishFontEntry()
{
    flush();
    if (fontEntry_ < 0)
        return;
    Font f = fontDef_;
    f.name = fontName_;
    f.name.removeIf([](QChar c) { return c.unicode() < 0x20; });
    f.name = f.name.trimmed();
    fonts_.insert(fontEntry_, f);
    fontEntry_ = -1;
    fontName_.clear();
    fontDef_ = Font();
}

void Parser::parseFieldInstruction(FieldCtx& f)
{
    if (f.parsed)
        return;
    f.parsed = true;
    const QString inst = f.inst.trimmed();
    qsizetype i = 0;
    while (i < inst.size() && !inst[i].isSpace())
        ++i;
    if (inst.left(i).compare(QLatin1String("HYPERLINK"), Qt::CaseInsensitive) != 0)
        return;
    f.isLink = true;
    f.target = HyperlinkTarget(QStringView(inst).mid(i));
}

// ---------------------------------------------------------------------------
// The emitter

class Emitter {
public:
    Emitter(TRichDoc& doc, const Parser& p, const TRtfReadOptions& options)
        : doc_(doc), cancel_(options.cancel), itemTag_(options.itemTag), firstParaStyle_(options.firstParaStyle),
          subSup_(options.subSupStyles), looks_(p.looks_), paraLooks_(p.paraLooks_), styleOf_(p.looks_.size(), -1),
          paraOf_(p.paraLooks_.size(), -1)
    {
    }

    // top: the part the reader was given, whose items' tags itemTag makes.
    void part(const TRichPart& at, const Part& content, bool top)
    {
        for (const Block& b : content.blocks) {
            if (cancel_ && (++ticks_ & 1023) == 0 && cancel_->load(std::memory_order_relaxed))
                cancelled_ = true;
            if (cancelled_)
                return;
            if (b.para)
                para(at, *b.para, top);
            else if (b.table)
                table(at, *b.table, top);
        }
    }

private:
    // Runs after one another mostly share their tag: the tag made for the
    // run before serves again.
    QString tag(const QString& t, bool top)
    {
        if (!top || !itemTag_)
            return t;
        if (!madeTag_ || t != madeFrom_) {
            madeFrom_ = t;
            madeTag_ = itemTag_(t);
        }
        return *madeTag_;
    }

    int style(int look)
    {
        int& s = styleOf_[size_t(look)];
        if (s < 0) {
            const Look& l = looks_[size_t(look)];
            s = subSup_ && l.valign != 0 ? subSupStyle(format(l)) : doc_.styles().findOrAddTextStyle(format(l));
        }
        return s;
    }

    // The style of sub- or superscript text of this look at its larger size.
    int subSupStyle(const QTextCharFormat& f)
    {
        TRichStyleSheet& sheet = doc_.styles();
        const QTextCharFormat l = TRichStyleSheet::textLook(f);
        const int found = sheet.findTextStyle(l);
        if (found >= 0 && found < subSup_->from)
            return found;
        for (const auto& [look, no] : std::as_const(subSup_->made))
            if (no < sheet.textStyleCount() && look == l)
                return no;
        TRichTextStyle added;
        added.standard = false;
        added.look = l;
        added.look.setFontPointSize(TRtfSubSupStyles::size(l));
        const int no = sheet.addTextStyle(added);
        subSup_->made.append({l, no});
        return no;
    }

    int paraStyle(int look)
    {
        int& s = paraOf_[size_t(look)];
        if (s >= 0)
            return s;
        TRichStyleSheet& sheet = doc_.styles();
        const QTextBlockFormat f = format(paraLooks_[size_t(look)]);
        if (firstParaStyle_ <= 0)
            return s = sheet.findOrAddParaStyle(f);
        const QTextBlockFormat l = TRichStyleSheet::paraLook(f);
        for (int i = firstParaStyle_; i < sheet.paraStyleCount(); ++i)
            if (sheet.paraStyle(i).look == l)
                return s = i;
        TRichParaStyle added;
        added.standard = false;
        added.look = l;
        return s = sheet.addParaStyle(added);
    }

    static QTextCharFormat format(const Look& l)
    {
        QTextCharFormat f;
        if (!l.family.isEmpty())
            f.setFontFamilies(QStringList{l.family});
        f.setFontPointSize(l.fs / 2.0);
        if (l.bold)
            f.setFontWeight(QFont::Bold);
        if (l.italic)
            f.setFontItalic(true);
        RichSetUnderline(f, l.ul);
        if (l.hasUlColor)
            f.setUnderlineColor(QColor::fromRgb(l.ulColor));
        if (l.strike)
            f.setFontStrikeOut(true);
        if (l.hasFg)
            f.setForeground(QColor::fromRgb(l.fg));
        if (l.hasBg)
            f.setBackground(QColor::fromRgb(l.bg));
        if (l.valign == 1)
            f.setVerticalAlignment(QTextCharFormat::AlignSuperScript);
        else if (l.valign == 2)
            f.setVerticalAlignment(QTextCharFormat::AlignSubScript);
        if (l.jump)
            f.setAnchor(true);
        if (l.protect)
            f.setProperty(RichProp::Protected, true);
        if (l.charset >= 0)
            f.setProperty(RichProp::Charset, l.charset);
        if (l.rtl)
            f.setProperty(RichProp::RightToLeft, true);
        return f;
    }

    static QTextBlockFormat format(const ParaLook& l)
    {
        QTextBlockFormat f;
        switch (l.align) {
        case 0: f.setAlignment(Qt::AlignLeft | Qt::AlignAbsolute); break;
        case 1: f.setAlignment(Qt::AlignRight | Qt::AlignAbsolute); break;
        case 2: f.setAlignment(Qt::AlignHCenter); break;
        case 3: f.setAlignment(Qt::AlignJustify); break;
        default: break;
        }
        if (l.li)
            f.setLeftMargin(l.li / 15.0);
        if (l.ri)
            f.setRightMargin(l.ri / 15.0);
        if (l.fi)
            f.setTextIndent(l.fi / 15.0);
        if (l.sb)
            f.setTopMargin(l.sb / 15.0);
        if (l.sa)
            f.setBottomMargin(l.sa / 15.0);
        if (l.sl < 0)
            f.setLineHeight(-l.sl / 15.0, QTextBlockFormat::FixedHeight);
        else if (l.sl > 0 && l.slmult)
            f.setLineHeight(l.sl * 100.0 / 240.0, QTextBlockFormat::ProportionalHeight);
        else if (l.sl > 0)
            f.setLineHeight(l.sl / 15.0, QTextBlockFormat::MinimumHeight);
        if (l.dir == 1)
            f.setLayoutDirection(Qt::LeftToRight);
        else if (l.dir == 2)
            f.setLayoutDirection(Qt::RightToLeft);
        if (l.hasBg)
            f.setBackground(QColor::fromRgb(l.bg));
        return f;
    }

    void para(const TRichPart& at, const Para& p, bool top)
    {
        if (p.markersOnly) {
            for (const Run& r : p.runs)
                if (r.kind == Run::Checkpoint || r.kind == Run::EndCheckpoint)
                    doc_.appendCheckpoint(at, r.x->cp);
            return;
        }
        const int paraNo = paraStyle(p.look);
        if (p.isBreak) {
            for (const Run& r : p.runs)
                if (r.kind == Run::Checkpoint)
                    doc_.appendCheckpoint(at, r.x->cp);
            doc_.appendBreak(at, p.breakWidth, p.breakColor, tag(p.endTag, top), paraNo);
            endCheckpoints(at, p);
            return;
        }
        TRichStart start = TRichStart::NewParagraph;
        bool segmentHasItem = false;
        for (const Run& r : p.runs) {
            switch (r.kind) {
            case Run::Checkpoint: doc_.appendCheckpoint(at, r.x->cp); break;
            case Run::KeepPara:
            case Run::EndCheckpoint: break;
            case Run::Text:
                // (The mark of a note that never ended is text like any other.)
                if (r.x && r.x->hasNote)
                    doc_.appendFootnote(at, r.text, style(r.look), r.x->note, paraNo, start, tag(r.tag, top));
                else
                    doc_.appendText(at, r.text, style(r.look), paraNo, start, tag(r.tag, top));
                start = TRichStart::Continue;
                segmentHasItem = true;
                break;
            case Run::Picture:
                doc_.appendPicture(at, r.x->image, paraNo, start, r.x->name, tag(r.tag, top), r.x->size,
                                   r.x->source);
                start = TRichStart::Continue;
                segmentHasItem = true;
                break;
            case Run::LineBreak:
                if (!segmentHasItem)
                    doc_.appendText(at, QString(), style(r.look), paraNo, start, tag(r.tag, top));
                start = TRichStart::NewLine;
                segmentHasItem = false;
                break;
            }
        }
        if (!segmentHasItem)
            doc_.appendText(at, QString(), style(p.endLook), paraNo, start, tag(p.endTag, top));
        endCheckpoints(at, p);
    }

    // Checkpoints after the paragraph's items: at the end of the part, unless
    // more items follow there.
    void endCheckpoints(const TRichPart& at, const Para& p)
    {
        for (const Run& r : p.runs)
            if (r.kind == Run::EndCheckpoint)
                doc_.appendCheckpoint(at, r.x->cp);
    }

    void table(const TRichPart& at, const Table& t, bool top)
    {
        if (t.rows.empty())
            return;
        const int nrows = int(t.rows.size());

        // Columns: the union of the cells' right edges when every cell has
        // one and they rise within each row; otherwise cell positions.
        bool useEdges = true;
        std::vector<int> edges;
        for (const Row& row : t.rows) {
            int prev = INT_MIN;
            for (size_t i = 0; i < row.cells.size(); ++i) {
                if (i >= row.def.cells.size() || row.def.cells[i].right <= prev) {
                    useEdges = false;
                    break;
                }
                prev = row.def.cells[i].right;
                edges.push_back(prev);
            }
            if (!useEdges)
                break;
        }
        std::sort(edges.begin(), edges.end());
        edges.erase(std::unique(edges.begin(), edges.end()), edges.end());
        if (edges.empty() || int(edges.size()) > kMaxColumns)
            useEdges = false;
        int ncols = 0;
        if (useEdges) {
            ncols = int(edges.size());
        } else {
            for (const Row& row : t.rows)
                ncols = std::max(ncols, int(row.cells.size()));
            ncols = std::clamp(ncols, 1, kMaxColumns);
        }

        // Where each cell goes: column and column span.
        struct Place {
            int col = 0, span = 1, rowSpan = 1;
            bool hidden = false;
        };
        std::vector<std::vector<Place>> places(static_cast<size_t>(nrows));
        for (int r = 0; r < nrows; ++r) {
            const Row& row = t.rows[size_t(r)];
            int prevEdge = INT_MIN;
            for (size_t i = 0; i < row.cells.size(); ++i) {
                Place pl;
                if (useEdges) {
                    const int right = row.def.cells[i].right;
                    const int startIdx = int(std::upper_bound(edges.begin(), edges.end(), prevEdge) - edges.begin());
                    const int endIdx = int(std::lower_bound(edges.begin(), edges.end(), right) - edges.begin());
                    pl.col = std::min(startIdx, ncols - 1);
                    pl.span = std::max(1, std::min(endIdx, ncols - 1) - pl.col + 1);
                    prevEdge = right;
                } else {
                    pl.col = std::min(int(i), ncols - 1);
                }
                places[size_t(r)].push_back(pl);
            }
            // Horizontal merges: a merged cell widens the one before it.
            for (size_t i = 1; i < row.cells.size(); ++i) {
                if (i < row.def.cells.size() && row.def.cells[i].hm) {
                    size_t first = i - 1;
                    while (first > 0 && places[size_t(r)][first].hidden)
                        --first;
                    Place& a = places[size_t(r)][first];
                    Place& b = places[size_t(r)][i];
                    a.span = std::max(a.span, b.col + b.span - a.col);
                    b.hidden = true;
                }
            }
        }
        // Vertical merges: a cell marked as merged with the one above joins
        // the first cell of its column that started the merge.
        for (int r = 0; r < nrows; ++r) {
            const Row& row = t.rows[size_t(r)];
            for (size_t i = 0; i < row.cells.size() && i < row.def.cells.size(); ++i) {
                if (!row.def.cells[i].vmFirst || places[size_t(r)][i].hidden)
                    continue;
                const int col = places[size_t(r)][i].col;
                int span = 1;
                for (int rr = r + 1; rr < nrows; ++rr) {
                    const Row& below = t.rows[size_t(rr)];
                    bool merged = false;
                    for (size_t k = 0; k < below.cells.size() && k < below.def.cells.size(); ++k)
                        if (places[size_t(rr)][k].col == col && below.def.cells[k].vm && !places[size_t(rr)][k].hidden) {
                            places[size_t(rr)][k].hidden = true;
                            merged = true;
                            break;
                        }
                    if (!merged)
                        break;
                    ++span;
                }
                places[size_t(r)][i].rowSpan = span;
            }
        }

        QTextTableFormat tf;
        tf.setCellSpacing(0);
        tf.setBorderCollapse(true);
        const RowDef& def0 = t.rows.front().def;
        tf.setCellPadding(def0.gap >= 0 ? def0.gap / 15.0 : 0);
        bool border = def0.border;
        int borderWidth = 0;
        for (const Row& row : t.rows)
            for (const CellDef& c : row.def.cells)
                if (c.border) {
                    border = true;
                    borderWidth = std::max(borderWidth, c.borderWidth);
                }
        tf.setBorder(border ? std::max(1.0, borderWidth / 15.0) : 0);
        if (border)
            tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
        tf.setColumnWidthConstraints(columnWidths(t, useEdges, edges, ncols));

        if (t.props.cp)
            doc_.appendCheckpoint(at, *t.props.cp);
        QTextTable* qt = doc_.appendTable(at, nrows, ncols, tf, t.props.name, tag(t.props.tag, top));
        if (!qt)
            return;

        std::vector<char> taken(size_t(nrows) * size_t(ncols), 0);
        for (int r = 0; r < nrows; ++r) {
            const Row& row = t.rows[size_t(r)];
            for (size_t i = 0; i < row.cells.size(); ++i) {
                const Place& pl = places[size_t(r)][i];
                if (pl.hidden || taken[size_t(r) * size_t(ncols) + size_t(pl.col)])
                    continue;
                const int rs = std::min(pl.rowSpan, nrows - r);
                const int cs = std::min(pl.span, ncols - pl.col);
                bool free = true;
                for (int a = r; a < r + rs && free; ++a)
                    for (int b = pl.col; b < pl.col + cs; ++b)
                        if (taken[size_t(a) * size_t(ncols) + size_t(b)])
                            free = false;
                const int useRs = free ? rs : 1;
                const int useCs = free ? cs : 1;
                for (int a = r; a < r + useRs; ++a)
                    for (int b = pl.col; b < pl.col + useCs; ++b)
                        taken[size_t(a) * size_t(ncols) + size_t(b)] = 1;
                if (useRs > 1 || useCs > 1)
                    qt->mergeCells(r, pl.col, useRs, useCs);
                QTextTableCell cell = qt->cellAt(r, pl.col);
                if (i < row.def.cells.size()) {
                    const CellDef& cd = row.def.cells[i];
                    QTextTableCellFormat cf = cell.format().toTableCellFormat();
                    bool changed = false;
                    if (cd.shading.isValid()) {
                        cf.setBackground(cd.shading);
                        changed = true;
                    }
                    if (cd.valign == 1 || cd.valign == 2) {
                        cf.setVerticalAlignment(cd.valign == 1 ? QTextCharFormat::AlignMiddle
                                                               : QTextCharFormat::AlignBottom);
                        changed = true;
                    }
                    if (changed)
                        cell.setFormat(cf);
                }
                part(TRichPart(qt, r, pl.col), row.cells[i].content, false);
            }
        }
    }

    // Column widths: what the first row states for each of its cells when
    // it has one cell per column (a percentage, "auto", or a width in
    // twips), else the distances between the cells' right edges.
    static QList<QTextLength> columnWidths(const Table& t, bool useEdges, const std::vector<int>& edges, int ncols)
    {
        QList<QTextLength> out;
        const Row& first = t.rows.front();
        auto edgeWidth = [&](int c) -> QTextLength {
            if (!useEdges)
                return QTextLength();
            const int w = edges[size_t(c)] - (c == 0 ? first.def.left : edges[size_t(c) - 1]);
            return w > 0 ? QTextLength(QTextLength::FixedLength, w / 15.0) : QTextLength();
        };
        const bool perCell = int(first.cells.size()) == ncols && int(first.def.cells.size()) >= ncols;
        for (int c = 0; c < ncols; ++c) {
            if (!perCell) {
                out.append(edgeWidth(c));
                continue;
            }
            const CellDef& d = first.def.cells[size_t(c)];
            if (d.widthType == 1)
                out.append(QTextLength());
            else if (d.widthType == 2 && d.width > 0)
                out.append(QTextLength(QTextLength::PercentageLength, std::min(d.width, 5000) / 50.0));
            else if (d.widthType == 3 && d.width > 0)
                out.append(QTextLength(QTextLength::FixedLength, d.width / 15.0));
            else
                out.append(edgeWidth(c));
        }
        if (std::all_of(out.begin(), out.end(), [](const QTextLength& l) { return l.type() == QTextLength::VariableLength; }) &&
            !perCell)
            return {};
        return out;
    }

public:
    bool cancelled() const { return cancelled_; }

private:
    TRichDoc& doc_;
    const std::atomic<bool>* cancel_;
    quint32 ticks_ = 0;
    bool cancelled_ = false;
    const std::function<QString(const QString&)>& itemTag_;
    const int firstParaStyle_;
    TRtfSubSupStyles* subSup_;
    const std::vector<Look>& looks_;
    const std::vector<ParaLook>& paraLooks_;
    std::vector<int> styleOf_;
    std::vector<int> paraOf_;
    QString madeFrom_;               // the tag of the last run given its item tag
    std::optional<QString> madeTag_;  // its item tag
};

}  // namespace

TRtfReadReport TRtfReader::read(const QByteArray& rtf, TRichDoc& doc, const TRichPart& part) const
{
    return readBytes(rtf, false, doc, part);
}

TRtfReadReport TRtfReader::read(const QString& rtf, TRichDoc& doc, const TRichPart& part) const
{
    return readBytes(rtf.toUtf8(), true, doc, part);
}

TRtfReadReport TRtfReader::readBytes(const QByteArray& rtf, bool utf8Text, TRichDoc& doc,
                                     const TRichPart& part) const
{
    TRtfReadReport report;
    Parser parser(options_, utf8Text, report, std::max<qint64>(0, options_.maxImageMemory - doc.pictureMemory()));
    parser.run(rtf);
    if (report.cancelled)
        return report;
    Emitter emitter(doc, parser, options_);
    // One edit block: the document does its bookkeeping once, not per run.
    QTextCursor batch(&doc);
    batch.beginEditBlock();
    emitter.part(part.isValid() ? part : doc.root(), parser.root_, true);
    batch.endEditBlock();
    // What was added before the cancel stays: the caller drops the document.
    report.cancelled = emitter.cancelled();
    return report;
}

qreal TRtfSubSupStyles::size(const QTextCharFormat& look)
{
    const qreal size = look.fontPointSize() > 0 ? look.fontPointSize() : 10;
    return std::nearbyint(size * 2 / 1.5);
}

QList<int> TRtfSubSupStyles::styles() const
{
    QList<int> nos;
    nos.reserve(made.size());
    for (const auto& entry : made)
        nos.append(entry.second);
    return nos;
}

struct TRtfPieceReader::Impl {
    Impl(TRichDoc& d, const TRtfReadOptions& o)
        : doc(d), options(o), parser(options, true, report, std::max<qint64>(0, o.maxImageMemory - d.pictureMemory()))
    {
    }
    TRichDoc& doc;
    TRtfReadOptions options;
    TRtfReadReport report;
    Parser parser;
    bool started = false;
    QByteArray bytes;  // the piece being read, kept for the tokens that point into it
};

TRtfPieceReader::TRtfPieceReader(TRichDoc& doc, const TRtfReadOptions& options)
    : d_(std::make_unique<Impl>(doc, options))
{
}

TRtfPieceReader::~TRtfPieceReader() = default;

void TRtfPieceReader::setFonts(const QList<TRtfFontEntry>& fonts)
{
    for (const TRtfFontEntry& f : fonts)
        d_->parser.setFont(f.number, f.name, f.charset);
}

void TRtfPieceReader::setColors(const QList<QColor>& colors)
{
    d_->parser.setColors(std::vector<QColor>(colors.begin(), colors.end()));
}

void TRtfPieceReader::feed(QStringView rtf)
{
    Q_ASSERT(d_);
    d_->bytes = rtf.toUtf8();
    if (!d_->started) {
        d_->started = true;
        d_->parser.start(d_->bytes);
    }
    d_->parser.feed(d_->bytes);
}

void TRtfPieceReader::text(QStringView text)
{
    Q_ASSERT(d_);
    const QByteArray bytes = text.toUtf8();
    if (!d_->started) {
        d_->started = true;
        d_->parser.start(QByteArray());
    }
    d_->parser.literal(bytes);
}

TRtfReadReport TRtfPieceReader::finish(const TRichPart& part)
{
    Q_ASSERT(d_);
    Impl& d = *d_;
    d.parser.end();
    Emitter emitter(d.doc, d.parser, d.options);
    QTextCursor batch(&d.doc);
    batch.beginEditBlock();
    emitter.part(part.isValid() ? part : d.doc.root(), d.parser.root_, true);
    batch.endEditBlock();
    return d.report;
}

QString RtfPlaceholderText()
{
    return _rcw_key(QStringLiteral("Messages"), QStringLiteral("rc_picture_cannot_show"),
                    QStringLiteral("Picture cannot be shown"));
}

namespace {
// The mark a placeholder carries in its image's text, so that a viewer
// tells it from a picture that merely looks like one.
const QString kPlaceholderMark = QStringLiteral("qv.placeholder");
}  // namespace

QImage RtfPlaceholderPicture(QSize size)
{
    size = PlaceholderSize(size);
    QImage img(size, QImage::Format_ARGB32_Premultiplied);
    img.fill(QColor(0xEE, 0xEE, 0xEE));
    QPainter p(&img);
    p.setPen(QColor(0x99, 0x99, 0x99));
    p.drawRect(0, 0, size.width() - 1, size.height() - 1);
    p.drawLine(0, 0, size.width() - 1, size.height() - 1);
    p.drawLine(0, size.height() - 1, size.width() - 1, 0);
    // The words, where they fit, say that a picture is there but not shown.
    QFont font;
    font.setPixelSize(12);
    p.setFont(font);
    const QRect room = img.rect().adjusted(6, 4, -6, -4);
    const int flags = Qt::AlignCenter | Qt::TextWordWrap;
    const QString text = RtfPlaceholderText();
    const QRect needed = p.fontMetrics().boundingRect(room, flags, text);
    if (room.contains(needed)) {
        p.fillRect(needed.adjusted(-4, -2, 4, 2), QColor(0xEE, 0xEE, 0xEE));
        p.setPen(QColor(0x44, 0x44, 0x44));
        p.drawText(room, flags, text);
    }
    p.end();
    img.setText(kPlaceholderMark, QStringLiteral("1"));
    return img;
}

bool IsRtfPlaceholderPicture(const QImage& image)
{
    return !image.isNull() && image.text(kPlaceholderMark) == QStringLiteral("1");
}
