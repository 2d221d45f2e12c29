#include "qvDetectVerseRefs.h"

#include "qvColors.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvQtColors.h"
#include "qvRegExHelper.h"
#include "qvRichDoc.h"
#include "qvURLs.h"
#include "qvVerseParsers.h"
#include "uUtils.h"

#include <QApplication>
#include <QKeyEvent>
#include <QScopeGuard>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextEdit>
#include <QTextTable>
#include <QTextCursor>
#include <QTextFragment>

using namespace Qt::StringLiterals;

bool DetecteVerseRefs_IgnoreExistingLinks = false;
bool DetecteStrongs_IgnoreExistingLinks = false;

namespace {

const QString kAutoDetect = u"|_AUTODETECT_|"_s;

// Characters that end the walk back to a line's start or stand for no text:
// paragraph and line separators, pictures and other objects, table edges.
bool IsLineBoundary(QChar c)
{
    const char16_t u = c.unicode();
    return u == 0x2029 || u == 0x2028 || u == u'\n' || u == u'\r' || u == 0xFFFC || u == 0xFDD0 || u == 0xFDD1;
}

// The document's characters of [from, to), one per position (QTextDocument
// positions), with every boundary made a line feed so that no run crosses
// it. Only the range is read: a pass over a few lines of a big topic must
// not cost a walk over all of it.
QString ScanText(const TRichDoc& doc, int from, int to)
{
    QString s;
    s.reserve(std::max(0, to - from));
    for (int i = from; i < to; ++i) {
        const QChar c = doc.characterAt(i);
        s.append(IsLineBoundary(c) ? QChar(u'\n') : c);
    }
    return s;
}

// The text of the caret's line up to the caret; lineStart gets the
// document position of its first character.
QString TextBeforeCaret(const TRichDoc& doc, int caret, int& lineStart)
{
    const QTextBlock block = doc.findBlock(std::max(0, caret - 1));
    if (!block.isValid())
        return {};
    const int from = block.position();
    QString text = block.text().left(std::max(0, caret - from));
    int cut = int(text.size());
    while (cut > 0 && !IsLineBoundary(text[cut - 1]))
        --cut;
    lineStart = from + cut;
    return text.mid(cut);
}

// Where a search of a long line begins (1-based): 50 characters (51 for
// Strong's) before its last letter, or the start.
int SearchStart(const QString& text, int back, bool strongs)
{
    if (text.size() <= 100)
        return 1;
    static const TLazyRegEx lastChar(uR"([\pL\pM]|[\x{4E00}-\x{9fc3}]|[\x{AC00}-\x{d7a3}])");
    int L = 1;
    for (int i = int(text.size()) - 1; i >= 0; --i) {
        if (lastChar->IsMatch(text.mid(i, 1))) {
            L = i;  // characters before it
            break;
        }
    }
    if (strongs)
        return L >= back ? L - back : 1;
    return std::max(1, L - back);
}

// The character format of the character before the position (the format the
// caret's item has), and of the character at a position.
QTextCharFormat FormatBefore(const TRichDoc& doc, int pos)
{
    QTextCursor c(const_cast<TRichDoc*>(&doc));
    c.setPosition(std::clamp(pos, 0, doc.characterCount() - 1));
    return c.charFormat();
}

QString TagOf(const QTextCharFormat& f)
{
    return f.property(RichProp::Tag).toString();
}

bool IsBookModuleLink(const QString& tag)
{
    if (tag.isEmpty())
        return false;
    const IURLData url = ParseQvUrl(tag, nullptr, QString(), true);
    return url && url->GetValid() && url->GetIsBookLink();
}

// Step 2 of a single detection: may the caret's item be detected again?
bool CaretLinkAllowsDetection(const TRichDoc& doc, int caret, bool ignoreExisting, bool altHeld = false)
{
    const QTextCharFormat f = FormatBefore(doc, caret);
    if (!f.isAnchor())
        return true;
    if (ignoreExisting)
        return false;
    const QString tag = TagOf(f);
    const IURLData url = ParseQvUrl(tag, nullptr, QString(), true);
    if (!url || !url->GetValid())
        return true;
    if (url->GetIsBookLink())
        return false;
    return altHeld || tag.contains(u"_AUTODETECT_"_s);
}

// The link variant of text style styleNo (see the header).
int LinkVariantStyle(TRichStyleSheet& sheet, int styleNo)
{
    const TRichTextStyle& orig = sheet.textStyle(styleNo);
    QTextCharFormat look = orig.look;
    look.setAnchor(true);
    const auto conf = [](const char* key, int def) {
        return iniFile ? iniFile->ReadInteger(u"general"_s, QString::fromLatin1(key), def) : def;
    };
    look.setForeground(ToQColor(TColor(conf("bookview.link.color", 0xFF0000))));
    const TColor back = TColor(conf("bookview.link.backcolor", int(clNone)));
    if (back != clNone)
        look.setBackground(ToQColor(back));
    const bool underline = iniFile && iniFile->ReadBool(u"general"_s, u"bookview.link.underline"_s, false);
    RichSetUnderline(look, underline ? TRichUnderline::Single : TRichUnderline::None);
    // Equal in every property includes the next style: a link style of the
    // same look that leads nowhere (a topic's own link style) would leave
    // the link without its way back to plain text.
    const int next = orig.nextStyleNo >= 0 ? orig.nextStyleNo : styleNo;
    const QTextCharFormat wanted = TRichStyleSheet::textLook(look);
    for (int i = 0; i < sheet.textStyleCount(); ++i)
        if (sheet.textStyle(i).nextStyleNo == next && sheet.textStyle(i).look == wanted)
            return i;
    TRichTextStyle made;
    made.standard = false;
    made.nextStyleNo = next;
    made.look = look;
    return sheet.addTextStyle(made);
}

// Makes document characters [from, to) a link to tag, run by run, each in
// the link variant of its style. A checkpoint stays with the run it
// started.
void MakeLink(TRichDoc& doc, int from, int to, const QString& tag)
{
    if (from >= to)
        return;
    struct TPiece {
        int from, to;
        QTextCharFormat format;
    };
    QList<TPiece> pieces;
    for (QTextBlock b = doc.findBlock(from); b.isValid() && b.position() < to; b = b.next()) {
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment frag = it.fragment();
            if (!frag.isValid())
                continue;
            const int f0 = std::max(from, frag.position());
            const int f1 = std::min(to, frag.position() + frag.length());
            if (f0 >= f1)
                continue;
            QTextCharFormat f = frag.charFormat();
            if (f.isImageFormat())
                continue;
            if (f0 > frag.position()) {
                f.clearProperty(RichProp::CpPresent);
                f.clearProperty(RichProp::CpName);
                f.clearProperty(RichProp::CpTag);
            }
            pieces.append({f0, f1, f});
        }
    }
    TRichStyleSheet& sheet = doc.styles();
    for (TPiece& p : pieces) {
        const int styleNo = p.format.hasProperty(RichProp::StyleNo) ? p.format.intProperty(RichProp::StyleNo) : 0;
        const int linkNo = LinkVariantStyle(sheet, std::clamp(styleNo, 0, sheet.textStyleCount() - 1));
        QTextCharFormat f = p.format;
        const QTextCharFormat look = sheet.textStyle(linkNo).look;
        f.merge(look);
        if (!look.hasProperty(QTextFormat::BackgroundBrush))
            f.clearBackground();
        f.setAnchor(true);
        f.setAnchorHref(tag);
        f.setProperty(RichProp::StyleNo, linkNo);
        f.setProperty(RichProp::Tag, tag);
        QTextCursor c(&doc);
        c.setPosition(p.from);
        c.setPosition(p.to, QTextCursor::KeepAnchor);
        c.setCharFormat(f);
    }
}

// A "%d%%" message with its number.
QString Percent(const char* key, int percent)
{
    return _rcw(QString::fromLatin1(key)).replace(u"%d"_s, QString::number(percent)).replace(u"%%"_s, u"%"_s);
}

}  // namespace

QString DetectVRefs_FixCommonCharsBeforeParsing(const QString& text)
{
    QString s = text;
    for (QChar& c : s) {
        switch (c.unicode()) {
        case 0x00B4:
        case u'<':
        case 0x2018:
        case 0x2019:
            c = u'\'';
            break;
        case 0x00AD:
        case 0x2013:
        case 0x2011:
        case 0x2012:
        case 0x2014:
        case 0x2015:
            c = u'-';
            break;
        case 0x00A0:
            c = u' ';
            break;
        case 0xFF1A:
            c = u':';
            break;
        default:
            break;
        }
    }
    return s;
}

QString DetectVRefs_GetSingleBookVrefPattern(int CurrentBook, bool greek)
{
    const QString bookNo = greek ? u"(i|ii|iii|I|II|III|1|2|3|4|5|α|β|γ|Α|Β|Γ)?"_s : u"(i|ii|iii|I|II|III|1|2|3|4|5)?"_s;
    const QString optional = CurrentBook != 0 ? u"?"_s : QString();
    return uR"([\ ]*(?<!\pL)(?<![1-9])(?P<vref>)"_s + bookNo +
           uR"([\pZ\ '\.]{0,1}[\pZ\ ]{0,1}([\pL\pM ]{1,20}|[\x{4E00}-\x{9fc3}]{1,10}|[\x{AC00}-\x{d7a3}]{1,10}))"_s +
           optional + uR"(\.?\pZ{0,5}_{0,5}(\d{1}[\d\pZ\,\-\;\:\.\/abcf]*)$))"_s;
}

TBCVRs DetectVerseRefAt(TRichDoc& doc, int caret, int CurrentBook, int CurrentChapter, bool altHeld)
{
    TBCVRs found;
    if (!CaretLinkAllowsDetection(doc, caret, DetecteVerseRefs_IgnoreExistingLinks, altHeld))
        return found;
    int lineStart = 0;
    const QString text = DetectVRefs_FixCommonCharsBeforeParsing(TextBeforeCaret(doc, caret, lineStart));
    if (text.isEmpty())
        return found;
    const TRegExx re = TRegExx::Create(DetectVRefs_GetSingleBookVrefPattern(CurrentBook, Utils::ContainsGreekLetters(text)),
                                       TRegOptions(roNotEmpty | roUntrusted));
    const TMatch m = re.Match(text, SearchStart(text, 50, false));
    const TSafeGroupInfo g = m.GetSafeGroupInfo(u"vref"_s);
    if (!m.Success() || g.Length <= 0)
        return found;
    QString ref = g.Value;
    for (QChar& c : ref)
        if (c.category() == QChar::Separator_Space)
            c = u' ';
    for (int i = int(ref.size()) - 1; i >= 0 && u".,;:- "_s.contains(ref[i]); --i)
        ref[i] = u' ';

    QList<int> bOffs, eOffs;
    if (!Utils::ParseVerseList5(ref, found, bOffs, eOffs, CurrentBook, CurrentChapter))
        return found;
    // The reference text ends at the caret.
    const int refStart = lineStart + (g.Index - 1);
    for (int i = 0; i < found.size() && i < bOffs.size() && i < eOffs.size(); ++i) {
        if (!_BCVRValid(found[i]))
            continue;
        const int from = refStart + bOffs[i] - 1;
        const int to = refStart + eOffs[i];
        if (from < lineStart || to > caret || from >= to)
            continue;
        if (IsBookModuleLink(TagOf(FormatBefore(doc, from + 1))))
            continue;
        MakeLink(doc, from, to, u"qv://bible.*?id="_s + _BCVR2Str(found[i]) + kAutoDetect);
    }
    return found;
}

bool DetectStrongsAt(TRichDoc& doc, int caret, int& AtMinusPos)
{
    if (!CaretLinkAllowsDetection(doc, caret, DetecteStrongs_IgnoreExistingLinks))
        return false;
    int lineStart = 0;
    const QString text = DetectVRefs_FixCommonCharsBeforeParsing(TextBeforeCaret(doc, caret, lineStart));
    if (text.isEmpty())
        return false;
    static const TLazyRegEx single(
        uR"([ ]*(?P<strongref>([GH]\d+[a-z]*|[\x{1F00}-\x{1FFE}\x{0370}-\x{3E1}]+@|[\x{591}-\x{5f4}]+@)\*?[\pZ\,\-\;\:\.\/\)\}\]\?\!]*)$)",
        roUntrusted);
    const TMatch m = single->Match(text, SearchStart(text, 51, true));
    const TSafeGroupInfo g = m.GetSafeGroupInfo(u"strongref"_s);
    if (!m.Success() || g.Length <= 0)
        return false;
    QString ref = g.Value;
    for (QChar& c : ref)
        if (c.category() == QChar::Separator_Space)
            c = u' ';
    for (int i = int(ref.size()) - 1; i >= 0 && u".,;:- "_s.contains(ref[i]); --i)
        ref[i] = u' ';

    QStringList tokens;
    QList<int> bOffs, eOffs;
    if (!Utils::ParseStrongs(ref, tokens, bOffs, eOffs))
        return false;
    const int refStart = lineStart + (g.Index - 1);
    QString current;
    bool sawAt = false, linked = false;
    for (int i = 0; i < tokens.size() && i < bOffs.size() && i < eOffs.size(); ++i) {
        const QString& t = tokens[i];
        if (t == u"@"_s) {
            sawAt = true;
            continue;
        }
        if (t != u"*"_s)
            current = t.trimmed();
        const int from = refStart + bOffs[i] - 1;
        const int to = refStart + eOffs[i];
        if (from < lineStart || to > caret || from >= to)
            continue;
        if (IsBookModuleLink(TagOf(FormatBefore(doc, from + 1))))
            continue;
        if (t == u"*"_s)
            MakeLink(doc, to - 1, to, u"qv://[self]?"_s + current + kAutoDetect);
        else
            MakeLink(doc, from, to, u"qv://[strong]?t="_s + current + kAutoDetect);
        linked = true;
    }
    if (sawAt) {
        for (int p = caret - 1; p >= lineStart; --p) {
            if (doc.characterAt(p) == u'@') {
                QTextCursor c(&doc);
                c.setPosition(p);
                c.deleteChar();
                --AtMinusPos;
                break;
            }
        }
    }
    return linked;
}

namespace {

// The reference pass over text, the document's characters from from on: every run of
// chapter-and-verse digits stands for a caret just after it. One undo step.
void ReferencePass(TRichDoc& doc, int from, const QString& text, bool NoFeedback, int& book, int& chapter,
                   bool UseLastMatchContext, TBCVRs* collect)
{
    QTextCursor group(&doc);
    group.beginEditBlock();
    const auto end = qScopeGuard([&] {
        if (!NoFeedback)
            Utils::EndLongOperation();
        group.endEditBlock();
    });
    if (!NoFeedback)
        Utils::StartLongOperation(_rcw(u"rc_mp_detectvrefs_start"_s));
    static const TLazyRegEx runs(
        uR"((\d{1}[\pZ\d\ \,\-\;\:\.\/\x{96}\x{97}\x{2013}\x{2014}\x{ff1a}abcf]*)(?=\PL|$))",
        TRegOptions(roNotEmpty | roUntrusted));
    const QList<TMatch> refs = runs->Matches(text);
    for (int i = 0; i < refs.size(); ++i) {
        if (!NoFeedback)
            Utils::StartLongOperation(Percent("rc_mp_detectvrefs_perc", i * 100 / int(refs.size())));
        const int caret = from + refs[i].Index() - 1 + refs[i].Length();
        const TBCVRs found = DetectVerseRefAt(doc, caret, book, chapter);
        if (collect)
            for (const TBCVR& r : found)
                collect->append(r);
        if (UseLastMatchContext && !found.isEmpty()) {
            book = found.last().fbi();
            chapter = found.last().fci();
        }
    }
}

// The Strong's pass over [from, to) as it stood before (the reference pass
// changes no text); later carets move back by one for every "@" removed.
void StrongsPass(TRichDoc& doc, int from, const QString& text, bool NoFeedback)
{
    QTextCursor group(&doc);
    group.beginEditBlock();
    const auto end = qScopeGuard([&] {
        if (!NoFeedback)
            Utils::EndLongOperation();
        group.endEditBlock();
    });
    if (!NoFeedback)
        Utils::StartLongOperation(_rcw(u"rc_mp_detectstrongs_start"_s));
    static const TLazyRegEx strongs(
        uR"((([GH]\d+[a-z]*|[\x{1F00}-\x{1FFE}\x{0370}-\x{3E1}]+@|[\x{591}-\x{5f4}]+@)\*?)(?![A-Za-z])[\pZ\,\-\;\:\.\/\)\}\]\?\!]*)",
        roUntrusted);
    const QList<TMatch> nums = strongs->Matches(text);
    int atMinus = 0;
    for (int i = 0; i < nums.size(); ++i) {
        if (!NoFeedback)
            Utils::StartLongOperation(Percent("rc_mp_detectstrongs_perc", i * 100 / int(nums.size())));
        DetectStrongsAt(doc, from + nums[i].Index() - 1 + nums[i].Length() + atMinus, atMinus);
    }
}

void PassOverRange(TRichDoc& doc, int from, int to, bool NoFeedback, int CurrentBook, int CurrentChapter,
                   bool UseLastMatchContext, TBCVRs* collect)
{
    from = std::clamp(from, 0, doc.characterCount() - 1);
    to = std::clamp(to, from, doc.characterCount() - 1);
    const QString text = ScanText(doc, from, to);
    int book = CurrentBook, chapter = CurrentChapter;
    ReferencePass(doc, from, text, NoFeedback, book, chapter, UseLastMatchContext, collect);
    if (!collect)
        StrongsPass(doc, from, text, NoFeedback);
}

}  // namespace

void DetectAllVerseRefsInDocument(TRichDoc& doc, bool NoFeedback, int CurrentBook, int CurrentChapter,
                                  bool UseLastMatchContext)
{
    PassOverRange(doc, 0, doc.characterCount() - 1, NoFeedback, CurrentBook, CurrentChapter, UseLastMatchContext,
                  nullptr);
}

bool RevertHyperlinkStyle(TRichDoc& doc, int end)
{
    if (end <= 0)
        return false;
    const QTextBlock block = doc.findBlock(end - 1);
    for (auto it = block.begin(); !it.atEnd(); ++it) {
        const QTextFragment frag = it.fragment();
        if (!frag.isValid() || frag.position() >= end || frag.position() + frag.length() < end)
            continue;
        const QTextCharFormat f = frag.charFormat();
        if (!TagOf(f).contains(u"_AUTODETECT_"_s))
            return false;
        TRichStyleSheet& sheet = doc.styles();
        const int styleNo = f.hasProperty(RichProp::StyleNo) ? f.intProperty(RichProp::StyleNo) : -1;
        if (styleNo < 0 || styleNo >= sheet.textStyleCount())
            return false;
        const int next = sheet.textStyle(styleNo).nextStyleNo;
        if (next < 0 || next >= sheet.textStyleCount())
            return false;
        QTextCharFormat plain = f;
        plain.setAnchor(false);
        plain.setAnchorHref(QString());
        plain.clearProperty(RichProp::Tag);
        plain.merge(sheet.textStyle(next).look);
        if (!sheet.textStyle(next).look.hasProperty(QTextFormat::ForegroundBrush))
            plain.clearForeground();
        if (!sheet.textStyle(next).look.hasProperty(QTextFormat::BackgroundBrush))
            plain.clearBackground();
        if (!sheet.textStyle(next).look.hasProperty(QTextFormat::TextUnderlineStyle))
            plain.setUnderlineStyle(QTextCharFormat::NoUnderline);
        plain.setProperty(RichProp::StyleNo, next);
        QTextCursor c(&doc);
        c.setPosition(frag.position());
        c.setPosition(frag.position() + frag.length(), QTextCursor::KeepAnchor);
        c.setCharFormat(plain);
        return true;
    }
    return false;
}

void HandleBackspaceKey(TRichDoc& doc, int caret, int& key)
{
    if (key != Qt::Key_Backspace || caret <= 0)
        return;
    const QTextCharFormat before = FormatBefore(doc, caret);
    if (!before.isAnchor())
        return;
    // At the very end of the link: the character after the caret is no part
    // of the same link.
    if (caret < doc.characterCount() - 1) {
        QTextCursor c(&doc);
        c.setPosition(caret + 1);
        if (c.charFormat().isAnchor() && TagOf(c.charFormat()) == TagOf(before) &&
            doc.findBlock(caret) == doc.findBlock(caret - 1))
            return;
    }
    QTextCursor group(&doc);
    group.beginEditBlock();
    int end = caret, reverted = 0;
    while (end > 0) {
        const QTextBlock block = doc.findBlock(end - 1);
        int start = -1;
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().position() < end && it.fragment().position() + it.fragment().length() >= end)
                start = it.fragment().position();
        if (start < 0 || !RevertHyperlinkStyle(doc, end))
            break;
        ++reverted;
        end = start;
    }
    group.endEditBlock();
    if (reverted > 0)
        key = 0;
}

// ---- On an editor ----

bool DoLock = true;
std::function<bool()> DetectVerseRefs_AltHeld;

namespace {

bool AltHeld()
{
    if (DetectVerseRefs_AltHeld)
        return DetectVerseRefs_AltHeld();
    return QApplication::queryKeyboardModifiers().testFlag(Qt::AltModifier);
}

// The editor's rich document, when the caret allows a single detection:
// no selection, and the caret after text (not after a picture or object).
TRichDoc* SingleDetectionDoc(QTextEdit& editor, int& caret)
{
    auto* doc = qobject_cast<TRichDoc*>(editor.document());
    const QTextCursor c = editor.textCursor();
    if (!doc || c.hasSelection() || c.position() <= 0)
        return nullptr;
    caret = c.position();
    if (doc->characterAt(caret - 1) == QChar::ObjectReplacementCharacter)
        return nullptr;
    return doc;
}

// Around a single detection: redrawing locked (with DoLock); afterwards the
// caret where it stood (a tracked cursor follows a removed "@") and the
// current text style as it was.
class TSingleDetection {
public:
    explicit TSingleDetection(QTextEdit& editor)
        : m_editor(editor), m_caret(editor.textCursor()), m_format(editor.currentCharFormat()),
          m_locked(DoLock && editor.updatesEnabled())
    {
        if (m_locked)
            m_editor.setUpdatesEnabled(false);
    }
    ~TSingleDetection()
    {
        m_editor.setTextCursor(m_caret);
        m_editor.setCurrentCharFormat(m_format);
        if (m_locked)
            m_editor.setUpdatesEnabled(true);
    }
    TSingleDetection(const TSingleDetection&) = delete;
    TSingleDetection& operator=(const TSingleDetection&) = delete;

private:
    QTextEdit& m_editor;
    QTextCursor m_caret;
    QTextCharFormat m_format;
    bool m_locked;
};

// The ranges a pass visits, as tracked cursors (a cell's end follows the
// "@" removed in the cells before it).
struct TPassRange {
    QTextCursor from, to;
};

QList<TPassRange> PassRanges(QTextEdit& editor, TRichDoc& doc)
{
    const QTextCursor sel = editor.textCursor();
    const auto range = [&doc](int a, int b) {
        TPassRange r{QTextCursor(&doc), QTextCursor(&doc)};
        r.from.setPosition(a);
        r.to.setPosition(b);
        return r;
    };
    QList<TPassRange> ranges;
    int row = 0, rows = 0, col = 0, cols = 0;
    sel.selectedTableCells(&row, &rows, &col, &cols);
    if (QTextTable* table = sel.currentTable(); table && rows > 0 && cols > 0) {
        // The first selected column top down, then the rest of the first row.
        for (int r = row; r < row + rows; ++r) {
            const QTextTableCell cell = table->cellAt(r, col);
            ranges.append(range(cell.firstPosition(), cell.lastPosition()));
        }
        for (int c = col + 1; c < col + cols; ++c) {
            const QTextTableCell cell = table->cellAt(row, c);
            ranges.append(range(cell.firstPosition(), cell.lastPosition()));
        }
    } else if (sel.hasSelection()) {
        ranges.append(range(sel.selectionStart(), sel.selectionEnd()));
    } else {
        ranges.append(range(0, doc.characterCount() - 1));
    }
    return ranges;
}

// A pass on an editor: DoLock off and redrawing locked once; the caret,
// the selection and the scroll position back afterwards, also on failure.
void EditorPass(QTextEdit& editor, bool NoFeedback, int CurrentBook, int CurrentChapter, bool UseLastMatchContext,
                TBCVRs* collect, const TPassRange* lines = nullptr)
{
    auto* doc = qobject_cast<TRichDoc*>(editor.document());
    if (!doc)
        return;
    const QTextCursor selection = editor.textCursor();
    const int vScroll = editor.verticalScrollBar()->value();
    const bool wasEnabled = editor.updatesEnabled();
    DoLock = false;
    editor.setUpdatesEnabled(false);
    const auto restore = qScopeGuard([&] {
        editor.setTextCursor(selection);
        editor.verticalScrollBar()->setValue(vScroll);
        DoLock = true;
        editor.setUpdatesEnabled(wasEnabled);
        editor.viewport()->update();
    });
    const QList<TPassRange> ranges = lines ? QList<TPassRange>{*lines} : PassRanges(editor, *doc);
    for (const TPassRange& r : ranges)
        PassOverRange(*doc, r.from.position(), r.to.position(), NoFeedback, CurrentBook, CurrentChapter,
                      UseLastMatchContext, collect);
}

// The lines that [from, to) touches: from the last boundary before from to
// the first one at or after to. A line is read whole by both passes as by a
// pass over the whole document: every run of digits or Strong's number ends
// inside its line, and a scan that starts at a line's start finds the runs
// a scan from the document's start finds there.
TPassRange LinesAround(TRichDoc& doc, int from, int to)
{
    const int end = doc.characterCount() - 1;
    from = std::clamp(from, 0, end);
    to = std::clamp(to, from, end);
    while (from > 0 && !IsLineBoundary(doc.characterAt(from - 1)))
        --from;
    while (to < end && !IsLineBoundary(doc.characterAt(to)))
        ++to;
    TPassRange r{QTextCursor(&doc), QTextCursor(&doc)};
    r.from.setPosition(from);
    r.to.setPosition(to);
    return r;
}

}  // namespace

TBCVRs DetectVerseRef(QTextEdit& editor, int CurrentBook, int CurrentChapter)
{
    int caret = 0;
    TRichDoc* doc = SingleDetectionDoc(editor, caret);
    if (!doc)
        return {};
    const TSingleDetection single(editor);
    return DetectVerseRefAt(*doc, caret, CurrentBook, CurrentChapter, AltHeld());
}

bool DetectStrongs(QTextEdit& editor, int& AtMinusPos)
{
    int caret = 0;
    TRichDoc* doc = SingleDetectionDoc(editor, caret);
    if (!doc)
        return false;
    const TSingleDetection single(editor);
    return DetectStrongsAt(*doc, caret, AtMinusPos);
}

void HandleBackspaceKey(QTextEdit& editor, int& key)
{
    auto* doc = qobject_cast<TRichDoc*>(editor.document());
    const QTextCursor c = editor.textCursor();
    if (!doc || c.hasSelection())
        return;
    const TSingleDetection single(editor);
    HandleBackspaceKey(*doc, c.position(), key);
}

bool IsDetectVerseRefsKey(int key, const QString& text)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space || text == u")"_s ||
           text == u"]"_s || text == u"}"_s;
}

bool DetectVerseRefsAfterKey(QTextEdit& editor)
{
    const QTextCursor typed = editor.textCursor();
    if (typed.hasSelection() || typed.position() <= 0 || !qobject_cast<TRichDoc*>(editor.document()))
        return false;
    // One undo step for everything the detection changes.
    QTextCursor group(editor.document());
    group.beginEditBlock();
    QTextCursor back = typed;
    back.setPosition(typed.position() - 1);
    editor.setTextCursor(back);
    bool linked = !DetectVerseRef(editor, 0, 0).isEmpty();
    if (!linked) {
        int atMinus = 0;
        linked = DetectStrongs(editor, atMinus);
    }
    editor.setTextCursor(typed);  // tracked: after a removed "@" it moved back
    group.endEditBlock();
    return linked;
}

void DetectAllVerseRefsInDocument(QTextEdit& editor, bool NoFeedback, int CurrentBook, int CurrentChapter,
                                  bool UseLastMatchContext)
{
    EditorPass(editor, NoFeedback, CurrentBook, CurrentChapter, UseLastMatchContext, nullptr);
}

void DetectAllVerseRefsInLines(QTextEdit& editor, int from, int to, bool NoFeedback, int CurrentBook,
                               int CurrentChapter, bool UseLastMatchContext)
{
    auto* doc = qobject_cast<TRichDoc*>(editor.document());
    if (!doc)
        return;
    const TPassRange lines = LinesAround(*doc, from, to);
    EditorPass(editor, NoFeedback, CurrentBook, CurrentChapter, UseLastMatchContext, nullptr, &lines);
}

void DetectAllVerseRefsInDocumentBCVRs(QTextEdit& editor, bool NoFeedback, int CurrentBook, int CurrentChapter,
                                       bool UseLastMatchContext, TBCVRs& ranges)
{
    EditorPass(editor, NoFeedback, CurrentBook, CurrentChapter, UseLastMatchContext, &ranges);
}

TDetectVerseRefsKeyHook::TDetectVerseRefsKeyHook(QTextEdit* editor) : QObject(editor), m_editor(editor)
{
    editor->installEventFilter(this);
}

bool TDetectVerseRefsKeyHook::eventFilter(QObject* watched, QEvent* event)
{
    if (watched != m_editor || event->type() != QEvent::KeyPress || m_inside || m_editor->isReadOnly())
        return false;
    auto* ke = static_cast<QKeyEvent*>(event);
    if (ke->key() == Qt::Key_Backspace) {
        int key = ke->key();
        HandleBackspaceKey(*m_editor, key);
        return key == 0;
    }
    if (!IsDetectVerseRefsKey(ke->key(), ke->text()))
        return false;
    // The editor types the key first; the detection follows.
    m_inside = true;
    const auto inside = qScopeGuard([this] { m_inside = false; });
    QCoreApplication::sendEvent(m_editor, event);
    DetectVerseRefsAfterKey(*m_editor);
    return true;
}
