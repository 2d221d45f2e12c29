/*
 * Draws the topic of a book module into a rich-text document: message, title block, stored RTF or
 * picture, repairs to the text items, the reader's fonts, and last the protection and text
 * direction. RenderTopic fetches the content and takes a snapshot of the module and the settings,
 * and DrawContent then draws from that snapshot without the module; reading plans go to outside
 * renderers instead. The passes over the text first collect their changes and then write them
 * inside one edit block, because writing alters the runs being walked. Looks are shared through
 * the document's style sheet, where fixed style numbers belong to the title and have to exist
 * before text is appended with them.
 */
#include "qvRvBookUtil.h"

#include "qvBookServices.h"
#include "qvConst.h"
#include "qvFoldings.h"
#include "qvGlobals.h"
#include "qvGlobalsSkin.h"
#include "qvLang.h"
#include "qvModule.h"
#include "qvQtColors.h"
#include "qvRichWalk.h"
#include "qvRtfReader.h"
#include "qvScripts.h"
#include "qvTextFormats.h"
#include "qvTopicContent.h"
#include "qvVerseKeys.h"
#include "qvVerseParsers.h"
#include "qvVersification.h"

#include <QHash>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextCursor>

#include <algorithm>
#include <climits>

using namespace Qt::StringLiterals;

// Links in the title block drawn last. RenderTopic and AppendTopicTitle write it; DrawContent
// leaves it alone and returns its count in the report, so a caller that uses DrawContent directly
// must read the number there.
int TitleLinkCnt = 0;

namespace {

// Looks at the cancel flag of a drawing on another thread every so many
// steps, and ends the drawing when it is set.
void CheckCancel(const std::atomic<bool>* cancel, quint32& ticks)
{
    // The mask lets one call in 1024 look at the flag, so a loop with fewer steps than that never
    // polls it. Relaxed order is enough, since no other data is handed over through the flag.
    if (cancel && (++ticks & 1023) == 0 && cancel->load(std::memory_order_relaxed))
        throw ETopicDrawCancelled(QStringLiteral("The drawing of the topic was cancelled."));
}

// The topics of a reading plan that the plan views draw specially.
constexpr int kPlanListTopicId = 2;
constexpr int kPlanPropertiesTopicId = 3;

// DrawTitle uses text styles up to 9 and paragraph styles up to 2 by number, so these counts must
// stay above the highest number used there.
constexpr int kTextStylesOfTitle = 10;  // text styles 0..9
constexpr int kParaStylesOfTitle = 3;   // paragraph styles 0..2

// ---- Colours and configuration ----

const QColor kBlue(0, 0, 255);
// FixItems gives this colour to runs with a Greek or Hebrew charset.
const QColor kMaroon(128, 0, 0);
const QColor kGreen(0, 128, 0);  // 0x008000
// The hex notes are in TColor order, blue-green-red: 0x808000 is blue 0x80, green 0x80, red 0.
const QColor kTeal(0, 128, 128); // 0x808000

QString ConfName(const char* key, const QString& def)
{
    // A setting that holds nothing but spaces counts as missing, so the result is empty only if
    // def is.
    const QString v = _confString(QString::fromLatin1(key), QString(), def).trimmed();
    return v.isEmpty() ? def : v;
}

int ConfInt(const char* key, int def) { return _confInt(QString::fromLatin1(key), QString(), def); }

QColor ConfColor(const char* key, TColor def) { return ToQColor(ConfInt(key, def)); }

// A reader's font-size change ("font.*.plus"), as a double so that no sum
// with it overflows; a hand-edited huge value ends in BoundedPointSize's bound.
double ConfPlus(const char* key) { return ConfInt(key, 0); }

// A font size in points kept readable: a huge size change would blank the
// view.
double BoundedPointSize(double size) { return std::clamp(size, 1.0, 500.0); }

// ---- Looks ----

QString FamilyOf(const QTextCharFormat& look)
{
    // Just the first family of the list decides; an empty result means that the look names no
    // family.
    const QStringList families = look.fontFamilies().toStringList();
    return families.isEmpty() ? QString() : families.first();
}

// A look without a size of its own reports 0; it counts as 10 pt, the same size RtfStreamOf gives
// a bare fragment.
double PointSizeOf(const QTextCharFormat& look) { return look.fontPointSize() > 0 ? look.fontPointSize() : 10; }

bool HasColor(const QTextCharFormat& look, const QColor& c)
{
    // A look without a foreground never matches, whatever colour it would be drawn in. rgb()
    // leaves transparency out of the comparison.
    return look.hasProperty(QTextFormat::ForegroundBrush) && look.foreground().color().rgb() == c.rgb();
}

// Black, no colour of its own, or the window-text colour.
bool IsPlainTextColor(const QTextCharFormat& look)
{
    if (!look.hasProperty(QTextFormat::ForegroundBrush) || look.foreground().style() == Qt::NoBrush)
        return true;
    const QRgb c = look.foreground().color().rgb();
    return c == QColor(Qt::black).rgb() || c == ToQColor(clWindowText).rgb();
}

// A printed-page number inside content: green or teal superscript.
bool IsPageNumberLook(const QTextCharFormat& look)
{
    return (HasColor(look, kGreen) || HasColor(look, kTeal)) &&
           look.verticalAlignment() == QTextCharFormat::AlignSuperScript;
}

void EnsureTitleStyles(TRichStyleSheet& sheet)
{
    // Fills the sheet up with copies of style 0 so that the numbers used by the title exist;
    // styles already there are not altered. It has to run before text is appended or restyled by
    // these numbers.
    while (sheet.textStyleCount() < kTextStylesOfTitle) {
        TRichTextStyle s = sheet.textStyle(0);
        // The count before adding is also the number the new style gets: on a sheet with five
        // styles the next one is "Text 5".
        s.name = u"Text %1"_s.arg(sheet.textStyleCount());
        s.look.clearProperty(RichProp::Protected);
        sheet.addTextStyle(s);
    }
    while (sheet.paraStyleCount() < kParaStylesOfTitle) {
        TRichParaStyle p = sheet.paraStyle(0);
        p.name = u"Paragraph %1"_s.arg(sheet.paraStyleCount());
        p.look.clearProperty(RichProp::ReadOnly);
        sheet.addParaStyle(p);
    }
}

// Gives the style its new look, and every run of the document that uses it,
// unless the look is what it has.
void RestyleText(TRichDoc& doc, int no, const QTextCharFormat& look)
{
    TRichTextStyle s = doc.styles().textStyle(no);
    if (TRichStyleSheet::textLook(look) == s.look)
        return;
    s.look = look;
    doc.setTextStyle(no, s);
}

void RestylePara(TRichDoc& doc, int no, const QTextBlockFormat& look)
{
    TRichParaStyle s = doc.styles().paraStyle(no);
    if (TRichStyleSheet::paraLook(look) == s.look)
        return;
    s.look = look;
    doc.setParaStyle(no, s);
}

// ---- Protection ----

// Sets or clears Protected on every text style and ReadOnly on every
// paragraph style of the sheet, without touching documents.
void ProtectSheet(TRichStyleSheet& sheet, bool on)
{
    for (int i = 0; i < sheet.textStyleCount(); ++i) {
        TRichTextStyle s = sheet.textStyle(i);
        if (s.look.boolProperty(RichProp::Protected) == on)
            continue;
        if (on)
            s.look.setProperty(RichProp::Protected, true);
        else
            s.look.clearProperty(RichProp::Protected);
        sheet.setTextStyle(i, s);
    }
    for (int i = 0; i < sheet.paraStyleCount(); ++i) {
        TRichParaStyle p = sheet.paraStyle(i);
        if (p.look.boolProperty(RichProp::ReadOnly) == on)
            continue;
        if (on)
            p.look.setProperty(RichProp::ReadOnly, true);
        else
            p.look.clearProperty(RichProp::ReadOnly);
        sheet.setParaStyle(i, p);
    }
}

// Tells whether the format changed. Switching off removes the property instead of storing false,
// so that a format once flagged compares equal again to one that never was, which the look
// comparisons and style lookups rely on.
template <class Format>
bool SetFlag(Format& f, int property, bool on)
{
    if (f.boolProperty(property) == on)
        return false;
    if (on)
        f.setProperty(property, true);
    else
        f.clearProperty(property);
    return true;
}

// The sheet's protection, and the same in every run and paragraph of the
// document (runs keep the look they were given until told).
void ApplyProtection(TRichDoc& doc, bool on, const std::atomic<bool>* cancel)
{
    ProtectSheet(doc.styles(), on);
    quint32 ticks = 0;

    struct RunChange {
        int from, to;
        QTextCharFormat format;
    };
    // Changes are gathered here and written after the walk, because setting a format can split or
    // join the fragments being iterated. Formats move no text, so the stored positions remain
    // right.
    std::vector<std::pair<QTextBlock, QTextBlockFormat>> blocks;
    std::vector<RunChange> runs;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        CheckCancel(cancel, ticks);
        QTextBlockFormat bf = b.blockFormat();
        bool changed = false;
        // Only blocks that carry a paragraph style number take the flag; other blocks are left as
        // they are.
        if (bf.hasProperty(RichProp::ParaNo))
            changed = SetFlag(bf, RichProp::ReadOnly, on);
        // This character format is stored as a value inside the block format, so the changed copy
        // has to be put back into the block to take effect.
        const QVariant item = bf.property(RichProp::ItemFormat);
        if (item.isValid()) {
            QTextCharFormat itemFormat = item.value<QTextFormat>().toCharFormat();
            if (itemFormat.hasProperty(RichProp::StyleNo) && SetFlag(itemFormat, RichProp::Protected, on)) {
                bf.setProperty(RichProp::ItemFormat, QVariant::fromValue<QTextFormat>(itemFormat));
                changed = true;
            }
        }
        if (changed)
            blocks.emplace_back(b, bf);
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextFragment fr = it.fragment();
            QTextCharFormat cf = fr.charFormat();
            // Pictures and runs without a text style number are outside the protection scheme.
            if (!cf.hasProperty(RichProp::StyleNo) || cf.isImageFormat())
                continue;
            if (SetFlag(cf, RichProp::Protected, on))
                runs.push_back({fr.position(), fr.position() + fr.length(), cf});
        }
    }
    // With nothing to change no edit block is opened, and the document is not touched.
    if (blocks.empty() && runs.empty())
        return;
    QTextCursor c(&doc);
    // No cancel check runs between here and endEditBlock. An exception thrown in between would
    // leave the edit block open, so a check added here would need a scope guard like the one in
    // ApplyEdits.
    c.beginEditBlock();
    for (const auto& [b, bf] : blocks)
        QTextCursor(b).setBlockFormat(bf);
    for (const RunChange& r : runs) {
        c.setPosition(r.from);
        c.setPosition(r.to, QTextCursor::KeepAnchor);
        c.setCharFormat(r.format);
    }
    c.endEditBlock();
}

// Step 9 of drawing a topic, on every path: protection and the reader's
// direction.
void FinishTopic(TRichDoc& doc, bool protect, bool r2l, const std::atomic<bool>* cancel = nullptr)
{
    ApplyProtection(doc, protect, cancel);
    // A right-to-left module decides first. Otherwise text that needs complex rendering is held
    // left to right, and the rest leaves the direction to Qt.
    Qt::LayoutDirection dir = Qt::LayoutDirectionAuto;
    if (r2l)
        dir = Qt::RightToLeft;
    else if (RVShouldUserComplexRendering(doc))
        dir = Qt::LeftToRight;
    QTextOption opt = doc.defaultTextOption();
    // Setting the option makes Qt lay out the whole document again, so it is set only when the
    // direction really differs.
    if (opt.textDirection() != dir) {
        opt.setTextDirection(dir);
        doc.setDefaultTextOption(opt);
    }
}

// ---- Items ----

// The text items of part from item first on, table cells entered where
// they stand, in document order.
QList<TRichItem> TextItemsFrom(const TRichPart& part, int first)
{
    // A table counts as one item of the part, so first is an index among the top-level items, not
    // among the texts returned. A negative first starts at 0, and one past the end gives an empty
    // list.
    QList<TRichItem> out;
    const QList<TRichItem> items = part.items();
    for (qsizetype i = std::max(0, first); i < items.size(); ++i) {
        const TRichItem& item = items[i];
        if (item.kind() == TRichItemKind::Table) {
            for (const TRichPart& cell : item.cells())
                cell.walk([&](const TRichItem& inner) {
                    if (inner.isText())
                        out.append(inner);
                    return true;
                });
        } else if (item.isText()) {
            out.append(item);
        }
    }
    return out;
}

QList<TRichItem> PicturesOf(const TRichPart& part)
{
    // GetNextPrevGraphic and GetGraphicIndexInTopic both number pictures by their place in this
    // list, so its order must stay the same for the two to agree.
    QList<TRichItem> out;
    part.walk([&](const TRichItem& item) {
        if (item.kind() == TRichItemKind::Picture)
            out.append(item);
        return true;
    });
    return out;
}

// A planned change of one text item.
struct TItemEdit {
    // Style, tag and text are the complete wanted values, not differences. Whoever plans an edit
    // must fill in the present value of what should stay: an empty tag here would erase the item's
    // link target.
    TRichItem item;
    int style = -1;
    QString tag;
    QString text;
};

// The characters a text item may hold (no paragraph or line structure).
QString RunText(QString s)
{
    // Each character is replaced by one space, so the length stays the same. Left in, a line or
    // paragraph character would make insertText start a new line or block and upset the item
    // structure.
    for (QChar& c : s)
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator ||
            c == QChar::ObjectReplacementCharacter)
            c = u' ';
    return s;
}

// Carries out the edits, last item first, so that a text change never moves
// an item still to be changed. Paragraph changes (blockNo -> item, style)
// change no positions and go first.
void ApplyEdits(TRichDoc& doc, const QList<TItemEdit>& edits, const QHash<int, std::pair<TRichItem, int>>& paras,
                const std::atomic<bool>* cancel = nullptr)
{
    if (edits.isEmpty() && paras.isEmpty())
        return;
    quint32 ticks = 0;
    QTextCursor c(&doc);
    c.beginEditBlock();
    // A cancel leaves the document half changed: it is dropped.
    const auto end = qScopeGuard([&c] { c.endEditBlock(); });
    // One item for each block is enough here, since the style belongs to the whole paragraph.
    for (const auto& [item, paraNo] : paras) {
        CheckCancel(cancel, ticks);
        doc.setParaNo(item, paraNo);
    }
    // Say one item starts at 0 with 9 characters and the next at 9. Taking two characters from the
    // first would move the second to 7; going backwards, position 9 is still right when it is
    // used.
    for (auto e = edits.crbegin(); e != edits.crend(); ++e) {
        CheckCancel(cancel, ticks);
        const TRichItem& item = e->item;
        if (e->style != item.styleNo())
            doc.setStyleNo(item, e->style);
        if (e->tag != item.tag())
            doc.setTag(item, e->tag);
        // An item without characters has no run to replace, so its text is not changed, though its
        // style and tag may be.
        if (e->text != item.text() && item.length() > 0) {
            QTextCursor sel(&doc);
            sel.setPosition(item.position());
            sel.setPosition(item.position() + item.length(), QTextCursor::KeepAnchor);
            // Read after setStyleNo and setTag, so that the inserted text carries the new style
            // and link target.
            const QTextCharFormat f = sel.charFormat();  // of the item's last character: its own
            sel.insertText(RunText(e->text), f);
        }
    }
}

// ---- Item preparation ----

const QRegularExpression& ShortRefPattern()
{
    // Matches an optional digit, one to three word characters, an underscore, a chapter and a
    // verse or verse range, as in "1Co_13:4-7". It is not anchored and also matches inside longer
    // text, so the caller has to limit the length.
    static const QRegularExpression re(u"\\d?\\w{1,3}_\\d{1,3}:(\\d{1,3}-\\d{1,3}|\\d{1,3})"_s);
    return re;
}

// A link target the RTF reader decoded in an 8-bit code page although its
// bytes were UTF-8 (as earlier writers stored them) is read as UTF-8; any
// other target is already the text the code page gave.
QString RereadLinkTarget(const QString& target, const QTextCharFormat& look)
{
    // Plain ASCII has the same bytes in the code page and in UTF-8, so such a target needs no
    // second reading.
    bool ascii = true;
    for (QChar c : target)
        if (c.unicode() >= 0x80) {
            ascii = false;
            break;
        }
    if (ascii)
        return target;
    int cp = GlobalUtils::getCodePage(look.hasProperty(RichProp::Charset) ? look.intProperty(RichProp::Charset) : 0);
    if (cp == 0)
        cp = GlobalUtils::SystemCodePage();
    // Whether Qt knows the code page by this name depends on how Qt was built; if it does not, the
    // target stays as it was read.
    QStringEncoder enc(u"windows-%1"_s.arg(cp).toLatin1().constData(), QStringConverter::Flag::Stateless);
    if (!enc.isValid())
        return target;
    // Encoding recovers the stored bytes. The UTF-8 bytes C3 A9 read as windows-1252 gave "Ã©";
    // they encode back to C3 A9 and decode to "é". A true "é" before an ASCII letter encodes to a
    // lone E9, which is not valid UTF-8, so that target is kept.
    const QByteArray bytes = enc.encode(target);
    // A character the code page lacks shows that the target did not come from decoding in it.
    if (enc.hasError())
        return target;
    QStringDecoder dec(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString utf8 = dec.decode(bytes);
    return dec.hasError() ? target : utf8;
}

// The second mode sets direction and replaces the module's self links; it leaves wording, colours
// and the recognition of references alone.
enum class TFixMode { Full, DirectionAndSelfLinks };

// Takes each item through direction, reference detection and link repair while holding its wanted
// look in a copy, then turns that look into a style number. The document itself is changed only at
// the end, so in the loop an item still reports its old style, tag, text and paragraph.
void FixItems(TRichDoc& doc, const TRichPart& part, int firstItemNo, const TFixItemsArgs& args, TFixMode mode)
{
    TRichStyleSheet& sheet = doc.styles();
    const bool full = mode == TFixMode::Full;
    const auto services = BookServices();
    const auto& linkParser = services->BibleLinkRange;
    static const QString selfPrefix = u"qv://[self]"_s;

    // A module passed in args wins over the bare id. DrawContent has no module at hand and passes
    // only the id.
    const QString selfId = args.md ? args.md->ModuleID() : args.moduleId;
    const bool hasModule = args.md || !args.moduleId.isEmpty();
    quint32 ticks = 0;
    QList<TItemEdit> edits;
    QHash<int, std::pair<TRichItem, int>> paras;  // block number -> an item of it, its new paragraph style
    for (const TRichItem& item : TextItemsFrom(part, firstItemNo)) {
        CheckCancel(args.cancel, ticks);
        QString text = item.text();
        QString tag = item.tag();
        int style = item.styleNo();
        QTextCharFormat look = sheet.textStyle(style).look;

        // Indexing skips direction and script colour, but the changes of wording further down
        // still run, so the indexed text reads like the drawn one.
        if (!args.Indexing) {
            bool mixed = false;
            const bool rtl = GlobalUtils::IsRightToLeftString(text, mixed);
            if (rtl) {
                style = RvBookUtil::GetR2LItemStyle(sheet, style);
                // The look must be read again whenever style changes: the comparison at the end of
                // the loop expects the two to belong together.
                look = sheet.textStyle(style).look;
            }
            if (rtl || mixed) {
                const int blockNo = item.block().blockNumber();
                // Several items can share a paragraph. The style already planned for it is taken
                // as the base, because item.paraNo() does not know of a change that is still
                // waiting in paras.
                const int para = paras.contains(blockNo) ? paras.value(blockNo).second : item.paraNo();
                QTextBlockFormat pl = sheet.paraStyle(para).look;
                if (rtl && args.r2l) {
                    pl.setLayoutDirection(Qt::RightToLeft);
                    // Without AlignAbsolute Qt mirrors the alignment in a right-to-left paragraph,
                    // and AlignRight would then mean the left edge.
                    pl.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
                } else if (pl.layoutDirection() == Qt::LayoutDirectionAuto) {
                    // A paragraph without a direction of its own reports Auto, and Qt would then
                    // choose from its text; one opening with Hebrew would run from the right even
                    // in a left-to-right module.
                    pl.setLayoutDirection(Qt::LeftToRight);
                }
                if (!(pl == sheet.paraStyle(para).look))
                    paras.insert(blockNo, {item, sheet.findOrAddParaStyle(pl)});
            }
            if (full && !args.NoGreekHebColor && look.hasProperty(RichProp::Charset)) {
                const int charset = look.intProperty(RichProp::Charset);
                // 161 and 177 are the Windows charset numbers for Greek and Hebrew. In a
                // right-to-left module Hebrew keeps its colour.
                if (charset == 161 || (charset == 177 && !args.r2l))
                    look.setForeground(kMaroon);
            }
        }

        if (full) {
            // The length limit keeps a sentence that merely contains such a reference from
            // becoming a link as a whole.
            if (text.size() < 20 && ShortRefPattern().match(text).hasMatch()) {
                look.setAnchor(true);
                RichSetUnderline(look, TRichUnderline::None);
                look.setForeground(kBlue);
            }
            if (look.isAnchor())
                text.replace(u'_', u' ');
            if (text.size() > 5 && text.startsWith(u'#') && text.endsWith(u'|')) {
                int16_t from = 0, to = 0;
                // Diacritics are dropped for the parse only; the text shown keeps them.
                if (Utils::parseVerseReference(Foldings::RemoveDiacritics(text), from, to)) {
                    look.setAnchor(true);
                    look.setFontWeight(QFont::Normal);
                    look.setFontItalic(false);
                    look.setFontStrikeOut(false);
                    RichSetUnderline(look, TRichUnderline::None);
                    look.setForeground(kBlue);
                    // Cuts off the two markers: "#Gen 1:1|" has 9 characters, and 7 of them from
                    // index 1 give "Gen 1:1".
                    text = text.mid(1, text.size() - 2);
                }
            }
        }

        if (look.isAnchor()) {
            // The target is repaired before the tests below look into it.
            if (full)
                tag = RereadLinkTarget(tag, look);
            if (tag.contains(u"qv://"_s)) {
                // The placeholder gives way to the reference its link points to. It stays as
                // written when no parser is installed, the link holds no range, or the range
                // yields no text.
                if (full && text.trimmed() == u"[vref]"_s && linkParser) {
                    if (const std::optional<TBCVR> range = linkParser(tag); range && !range->fBCV.isZero()) {
                        const QString ref = GlobalUtils::VerseTextRefFromBCV(*range, 3);
                        if (!ref.isEmpty())
                            text = ref;
                    }
                }
                if (args.ReplaceSELFlinks && hasModule && tag.size() > selfPrefix.size() && tag.startsWith(selfPrefix))
                    tag = u"qv://"_s + selfId + tag.mid(selfPrefix.size());
            }
            if (full && !args.Indexing) {
                // A link with a colour of its own keeps it. ApplyDefaultFonts tells links by this
                // blue, so it has to run after this step to give them the reader's link font.
                if (IsPlainTextColor(look))
                    look.setForeground(kBlue);
                if (tag.contains(u"_AUTODETECT_"_s))
                    RichSetUnderline(look, TRichUnderline::None);
            }
        }

        // Find-or-add lets items with equal looks share one style, so the sheet grows by distinct
        // looks and not by items.
        if (!(look == sheet.textStyle(style).look))
            style = sheet.findOrAddTextStyle(look);
        if (style != item.styleNo() || tag != item.tag() || text != item.text())
            edits.append({item, style, tag, text});
    }
    ApplyEdits(doc, edits, paras, args.cancel);
}

// ---- Content ----

QByteArray RtfStreamOf(const QByteArray& content)
{
    // A document is read as it is stored: the reader closes what it leaves
    // open and reports it, so that a document cut short is told from a
    // whole one.
    if (content.startsWith("{\\rtf"))
        return content;
    // A bare fragment: the reader's body font, UTF-8 header, 10 pt. Modules
    // of other origins store such fragments with braces left open, and
    // always have: those are closed here.
    QByteArray stream = GlobalUtils::UnicodeToRTF(_GenESWORDHeader(QString())).toLatin1();
    stream += "\\fs20\\uc1 ";
    stream += GlobalUtils::AnsiiToRTF(content);
    // Comes last, so that the braces of the header and of the content are counted together.
    GlobalUtils::AppendMissingRTFBraces(stream);
    return stream;
}

bool IsPictureType(const QString& type)
{
    // The comparison is by lower-case names; RenderTopic trims and lowers the type, and another
    // caller of DrawContent has to do the same.
    static const QSet<QString> types{u"bmp"_s, u"jpg"_s, u"jpeg"_s, u"gif"_s, u"ico"_s,
                                     u"emf"_s, u"wmf"_s, u"png"_s};
    return types.contains(type);
}

// Metafiles cannot be drawn here: they show as the placeholder picture,
// as they do inside RTF. Any other picture that does not load raises.
QImage LoadPicture(const QByteArray& bytes, const QString& type, int topicID)
{
    if (type == u"emf"_s || type == u"wmf"_s)
        return RtfPlaceholderPicture(QSize(96, 96));
    QImage image;
    const QByteArray format = type == u"jpeg"_s ? QByteArray("jpg") : type.toLatin1();
    image.loadFromData(bytes, format.constData());
    // Passes through DrawContent, which still sets protection and direction on what was drawn so
    // far before it lets the exception go on.
    if (image.isNull())
        throw EInvalidGraphic(u"The picture of topic %1 (type \"%2\") cannot be read."_s.arg(topicID).arg(type));
    return image;
}

bool IsDictionaryFamily(const TModule* md)
{
    return dynamic_cast<const TqVDictionary*>(md) != nullptr && !md->IsMemoryOnly();
}

// Moves the items from firstMoved to the end of the part (whole text
// paragraphs) before the paragraph that holds item target.
void MoveParagraphsBefore(TRichDoc& doc, const TRichPart& part, int firstMoved, int target)
{
    // Copies the trailing paragraphs with their formats, inserts the copies before the target and
    // then removes the originals. Content it cannot copy, such as a picture or a table, makes it
    // return before the document is changed.
    const QList<TRichItem> items = part.items();
    const int count = int(items.size());
    if (target < 0 || target >= firstMoved || firstMoved >= count)
        return;
    const TRichItem& at = items[target];
    if (at.kind() == TRichItemKind::Table || !at.block().isValid())
        return;

    struct Para {
        QTextBlockFormat format;
        QTextCharFormat blockCharFormat;
        QList<std::pair<QString, QTextCharFormat>> runs;
    };
    QList<Para> paras;
    for (int i = firstMoved; i < count; ++i) {
        const TRichItem& it = items[i];
        if (!it.isText())
            return;
        // An item that opens a new line inside a paragraph, or a first item that continues an
        // earlier paragraph, cannot be rebuilt from whole paragraphs, so nothing is moved.
        if (it.startsParagraph())
            paras.append({it.block().blockFormat(), it.block().charFormat(), {}});
        else if (it.startsLine() || paras.isEmpty())
            return;
        // An empty item adds no run, but its paragraph is still moved.
        if (it.length() > 0)
            paras.last().runs.append({it.text(), it.charFormat()});
    }

    const QTextBlock b = at.block();
    const QTextBlockFormat bFormat = b.blockFormat();
    const QTextCharFormat bChar = b.charFormat();
    QTextCursor c(&doc);
    c.beginEditBlock();
    c.setPosition(b.position());
    for (const Para& p : paras) {
        // The paragraph's content moves on into a new block of its own
        // format; the block left empty takes the moved paragraph.
        c.insertBlock(bFormat, bChar);
        c.movePosition(QTextCursor::PreviousBlock);
        c.setBlockFormat(p.format);
        if (c.block().charFormat().objectIndex() < 0)  // not a table cell's own format
            c.setBlockCharFormat(p.blockCharFormat);
        for (const auto& [text, format] : p.runs)
            c.insertText(text, format);
        // Brings the cursor back to the start of the target paragraph, so the next copy lands
        // after this one and the order is kept.
        c.movePosition(QTextCursor::NextBlock);
    }
    c.endEditBlock();
    // With 10 items, firstMoved 7 and target 2, three copies go in at 2 and push the originals
    // from 7..9 to 10..12. Removal therefore starts at the old count, 10, and takes three.
    doc.removeItems(part, count, count - firstMoved);
}

// The title block of a topic (AppendTopicTitle) from what env says; the
// number of links it added (TitleLinkCnt).
int DrawTitle(TRichDoc& doc, const TRichPart& part, const TTopicDrawEnv& env, int InsertItemNo,
              const QColor& background)
{
    if (!env.hasModule || !part.isValid())
        return 0;
    int links = 0;
    TRichStyleSheet& sheet = doc.styles();
    EnsureTitleStyles(sheet);
    const QColor bk =
        ToQColor(GlobalSkins::AdjustBrightness(FromQColor(background.isValid() ? background : QColor(Qt::white)), 20));

    // Style 0 is the plain text around the title; 1 and 2 are its two shaded lines. No margin is
    // left between those two, so their backgrounds meet in one band. Restyling also reaches
    // paragraphs already in the document that use these numbers.
    QTextBlockFormat p0 = sheet.paraStyle(0).look;
    p0.setTopMargin(0);
    p0.setBottomMargin(0);
    RestylePara(doc, 0, p0);
    QTextBlockFormat p1 = sheet.paraStyle(1).look;
    p1.setBackground(bk);
    p1.setBottomMargin(0);
    RestylePara(doc, 1, p1);
    QTextBlockFormat p2 = sheet.paraStyle(2).look;
    p2.setBackground(bk);
    p2.setTopMargin(0);
    p2.setBottomMargin(0);
    RestylePara(doc, 2, p2);

    const TTopicLookSettings& l = env.looks;
    // Starts from the style's present look, so properties not set here survive. It clears the link
    // flag, which the verse title in style 8 has to set again.
    const auto titleLook = [&](int no, const QString& family, double size, bool bold, const QColor& color) {
        QTextCharFormat f = sheet.textStyle(no).look;
        f.setFontFamilies(QStringList{family});
        f.setFontPointSize(BoundedPointSize(size));
        f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
        f.setAnchor(false);
        f.setForeground(color);
        return f;
    };
    RestyleText(doc, 5, titleLook(5, l.titleGreek, 12 + l.greekPlus, true, l.greekColor));
    RestyleText(doc, 6, titleLook(6, l.titleHebrew, 14 + l.hebrewPlus, true, l.hebrewColor));
    RestyleText(doc, 7, titleLook(7, l.titleStudy, 12 + l.studyPlus, true, l.studyColor));
    RestyleText(doc, 9, titleLook(9, l.titleStudy, 10 + l.studyPlus, false, l.studyColor));

    // Index of the first title item, from which the title is moved if it belongs elsewhere.
    const int before = part.itemCount();
    bool drawn = false;
    if (env.titleKind == TTopicDrawEnv::TTitle::Dictionary) {
        const QString& subject = env.subject;
        // The script of the entry word picks the title style: 5 for Greek, 6 for Hebrew, 7 for the
        // rest.
        const int style = GlobalUtils::IsGreek(subject) ? 5 : GlobalUtils::IsHebrew(subject) ? 6 : 7;
        doc.appendText(part, subject, style, 1, TRichStart::NewParagraph);
        drawn = true;
    } else if (env.titleKind == TTopicDrawEnv::TTitle::Commentary) {
        QTextCharFormat link = titleLook(8, l.titleStudy, 12 + l.studyPlus, true, kBlue);
        link.setAnchor(true);
        RestyleText(doc, 8, link);
        // Shows the verse range as text and carries the same range in the link target; this is the
        // one link a title can add.
        doc.appendText(part, env.rangeText, 8, 1, TRichStart::NewParagraph,
                       u"qv://bible.*?id="_s + _BCVR2Str(env.range));
        links = 1;
        drawn = true;
    }
    if (drawn) {
        // The empty paragraph in style 0 closes the shaded band, so that what follows starts
        // without the title's background.
        doc.appendText(part, env.moduleTitle, 9, 2, TRichStart::NewParagraph);
        doc.appendText(part, QString(), 0, 0, TRichStart::NewParagraph);
    }

    // A negative number leaves the title at the end of the part. DrawContent passes -1 because it
    // draws the title before there is any content.
    if (InsertItemNo >= 0 && drawn) {
        try {
            MoveParagraphsBefore(doc, part, before, InsertItemNo);
        } catch (const std::exception&) {
            // The title stays where it was drawn.
        }
    }
    return links;
}

// ApplyDefaultBookViewFont from what env says.
void ApplyDefaultFonts(TRichDoc& doc, const TRichPart& part, const TTopicDrawEnv& env, int FirstItemNo,
                       const std::atomic<bool>* cancel)
{
    // Adds the size changes to the present sizes, so running it twice over the same items would
    // enlarge them twice.
    TRichStyleSheet& sheet = doc.styles();
    const TTopicLookSettings& l = env.looks;
    const int bvPlus = env.buildBVplus;
    // The reader's change and the module's own add up: text of 10 pt with a study change of 2 and
    // a module change of 1 ends at 13 pt.
    const double greekPlus = l.greekPlus + env.buildGRplus;
    const double hebrewPlus = l.hebrewPlus + env.buildHEBplus;
    const double studyPlus = l.studyPlus + bvPlus;
    const double linkPlus = l.linkPlus + bvPlus;
    const double pagePlus = l.pagePlus + bvPlus;
    // A module without properties keeps every font (keepAllFonts says so).
    const auto keeps = [&](const QString& family) {
        // Without a module no family is kept by this rule; fixed-pitch fonts are kept in any case,
        // further down.
        return env.hasModule && (env.keepAllFonts || env.keptFonts.contains(family.trimmed(), Qt::CaseInsensitive));
    };

    const auto adjust = [&](int no) {
        QTextCharFormat look = sheet.textStyle(no).look;
        const QString family = FamilyOf(look);
        // The test for an empty family keeps a look without a font from matching a module that
        // names no Greek or Hebrew font.
        const bool greek = !family.isEmpty() &&
                           ((env.hasModule && family.compare(env.buildGRfont, Qt::CaseInsensitive) == 0) ||
                            family.compare(l.greekName, Qt::CaseInsensitive) == 0);
        const bool hebrew = !greek && !family.isEmpty() &&
                            ((env.hasModule && family.compare(env.buildHEBfont, Qt::CaseInsensitive) == 0) ||
                             family.compare(l.hebrewName, Qt::CaseInsensitive) == 0);
        const bool blueLink = look.isAnchor() && HasColor(look, kBlue);
        const bool page = IsPageNumberLook(look);
        const bool plain = IsPlainTextColor(look);

        const double plus = greek ? greekPlus : hebrew ? hebrewPlus : blueLink ? linkPlus : page ? pagePlus : studyPlus;
        look.setFontPointSize(BoundedPointSize(PointSizeOf(look) + plus));

        // Keeping a font concerns the family alone; size and colour are still adjusted.
        const bool keep = keeps(family) || IsFixedPitchFont(family);
        // Text in a colour of its own that fits none of the cases below gets the study font but
        // keeps that colour.
        QString name = l.studyName;
        std::optional<QColor> color;
        if (greek) {
            name = l.greekName;
            color = l.greekColor;
        } else if (hebrew) {
            name = l.hebrewName;
            color = l.hebrewColor;
        } else if (plain) {
            color = l.studyColor;
        } else if (blueLink) {
            name = l.linkName;
            color = l.linkColor;
        } else if (page) {
            name = l.pageName;
            color = l.pageColor;
        }
        if (!keep)
            look.setFontFamilies(QStringList{name});
        if (color)
            look.setForeground(*color);
        // The old style is never altered but a matching one found or added, so items before
        // FirstItemNo that share it keep their look.
        return look == sheet.textStyle(no).look ? no : sheet.findOrAddTextStyle(look);
    };

    quint32 ticks = 0;
    QHash<int, int> adjusted;  // each style once, the first time an item uses it
    QList<TItemEdit> edits;
    for (const TRichItem& item : TextItemsFrom(part, FirstItemNo)) {
        CheckCancel(cancel, ticks);
        const int no = item.styleNo();
        auto it = adjusted.find(no);
        if (it == adjusted.end())
            it = adjusted.insert(no, adjust(no));
        QString text = item.text();
        // Asks the original style, since the adjusted one may already have the reader's page
        // colour and no longer look like a page number. A hair space replaces the number instead
        // of an empty text, which would delete the run.
        if (!l.pageShow && IsPageNumberLook(sheet.textStyle(no).look) && !text.isEmpty())
            text = QString(QChar(0x200A));
        if (*it != no || text != item.text())
            edits.append({item, *it, item.tag(), text});
    }
    ApplyEdits(doc, edits, {}, cancel);
}

}  // namespace

// ---------------------------------------------------------------------------

TTopicLookSettings TTopicLookSettings::FromConfig()
{
    TTopicLookSettings l;
    // Title and body names read the same settings but fall back differently: titles to
    // g_DefaultFontName, body text to a fixed family for each kind.
    l.titleStudy = ConfName("font.study.name", g_DefaultFontName);
    l.titleGreek = ConfName("font.greek.name", g_DefaultFontName);
    l.titleHebrew = ConfName("font.hebrew.name", g_DefaultFontName);
    l.studyName = ConfName("font.study.name", u"Tahoma"_s);
    l.greekName = ConfName("font.greek.name", u"Gentium"_s);
    l.hebrewName = ConfName("font.hebrew.name", u"Cardo"_s);
    l.linkName = ConfName("font.link.name", u"Tahoma"_s);
    l.pageName = ConfName("font.page.name", u"Tahoma"_s);
    l.studyPlus = ConfPlus("font.study.plus");
    l.greekPlus = ConfPlus("font.greek.plus");
    l.hebrewPlus = ConfPlus("font.hebrew.plus");
    l.linkPlus = ConfPlus("font.link.plus");
    l.pagePlus = ConfPlus("font.page.plus");
    // The defaults are in blue-green-red order: 128 is dark red, 0xFF0000 is blue and 0x008000 is
    // green.
    l.studyColor = ConfColor("font.study.color", 0);
    l.greekColor = ConfColor("font.greek.color", 128);
    l.hebrewColor = ConfColor("font.hebrew.color", 128);
    l.linkColor = ConfColor("font.link.color", 0xFF0000);
    l.pageColor = ConfColor("font.page.color", 0x008000);
    l.pageShow = _confBool(u"font.page.show"_s, QString(), true);
    return l;
}

TTopicDrawEnv TTopicDrawEnv::Take(TModule* md, int topicID, bool title)
{
    // Gathers everything a drawing needs from the module in one go, so that DrawContent can work
    // without it, on another thread if wanted. With no module only the looks, the note and the
    // topic number are filled in, and hasModule stays false.
    TTopicDrawEnv e;
    e.topicID = topicID;
    e.looks = TTopicLookSettings::FromConfig();
    e.unsupportedNote = _rcw(u"rc_bookview_unsupported_rvf"_s);
    if (!md)
        return e;
    e.hasModule = true;
    e.moduleId = md->ModuleID();
    e.moduleTitle = md->Title();
    e.userModule = md->GetIsUserModule();
    e.r2l = md->GetR2L();
    e.noGreekHebColor = md->GetNoGreekHebSpecialColor();
    if (IsDictionaryFamily(md)) {
        // The kind of title is set even when none is asked for; the lookups by topic are then
        // skipped, so a topic number of 0 does no harm in that case.
        e.titleKind = TTitle::Dictionary;
        if (title)
            e.subject = md->GetTopicSubject(topicID);
    } else if (dynamic_cast<TCommentary*>(md)) {
        e.titleKind = TTitle::Commentary;
        if (title) {
            e.range = TVerseKeys(*md).GetBCV(topicID);
            e.rangeText = GlobalUtils::VerseTextRefFromBCV(e.range, 3);
        }
    }
    e.buildGRfont = md->BuildGRfont();
    e.buildHEBfont = md->BuildHEBfont();
    e.buildBVplus = md->BuildBVplus();
    e.buildGRplus = md->BuildGRplus();
    e.buildHEBplus = md->BuildHEBplus();
    TTopicContent content(*md);
    e.keepAllFonts = content.GetPreserveFonts();
    content.GetPreservedFonts(e.keptFonts);
    return e;
}

bool RvBookUtil::RenderTopic(TRichDoc& doc, const TRichPart& part, int topicID, TModule* md,
                             const TRenderTopicOptions& options, TDrawReport* report)
{
    // Reset before the first return, so a failed call does not leave the count of an earlier topic
    // behind.
    TitleLinkCnt = 0;
    if (!part.isValid())
        return false;

    auto* plan = dynamic_cast<TReadingPlan*>(md);
    QByteArray raw;
    QString type;
    bool found = true;
    if (!md) {
        // Without a module the message itself is the topic. It is escaped so that braces and
        // backslashes show as characters; DrawContent does not add the message again in this case.
        raw = GlobalUtils::UnicodeToRTF(GlobalUtils::EscapeRTFSpecialChars(options.ExtraTopMsg)).toLatin1();
        type = u"rtf"_s;
    } else if (!plan) {
        // A plan's topics are made by the program and always there.
        TTopicContent content(*md);
        found = content.GetContentRaw(topicID, raw, true);
        if (found && !raw.isEmpty())
            type = content.GetContentType(topicID, true).trimmed().toLower();
    }
    const bool protect = md && !md->GetIsUserModule();
    const bool r2l = md && md->GetR2L();
    // A missing topic returns false and an empty one true. Neither gets a message or title, but
    // protection and direction are still set.
    if (!found || (!plan && raw.isEmpty())) {
        FinishTopic(doc, protect, r2l);
        return found;
    }

    if (!plan) {
        const TDrawReport drawn =
            DrawContent(doc, part, raw, type, TTopicDrawEnv::Take(md, topicID, options.title), options);
        TitleLinkCnt = drawn.titleLinks;
        if (report)
            *report = drawn;
        return true;
    }
    try {
        TRichStyleSheet& sheet = doc.styles();
        // Protection is lifted first, so that text appended meanwhile is unprotected, and
        // FinishTopic sets the final state for the sheet and the runs together, also after an
        // exception.
        ProtectSheet(sheet, false);
        EnsureTitleStyles(sheet);
        if (!options.ExtraTopMsg.isEmpty())
            doc.appendText(part, options.ExtraTopMsg, 1, 1, TRichStart::NewParagraph);
        if (options.title)
            AppendTopicTitle(doc, part, md, topicID, -1, options.background);
        // The study tools draw plans (qvBookServices.h).
        const int linked = TTopicContent(*md).GetLinkedTopicID(topicID);
        const auto services = BookServices();
        // The properties renderer gets the whole document, the other one just the part. If neither
        // is installed, only the message and title appear.
        if (topicID == kPlanPropertiesTopicId) {
            if (services->ReadingPlanPropertiesRenderer)
                services->ReadingPlanPropertiesRenderer(doc, *plan);
        } else if (services->ReadingPlanTopicRenderer) {
            services->ReadingPlanTopicRenderer(doc, part, *plan, topicID, linked == kPlanListTopicId);
        }
    } catch (...) {
        FinishTopic(doc, protect, r2l);
        throw;
    }
    FinishTopic(doc, protect, r2l);
    return true;
}

// Draws one topic from content already fetched. A failure or cancel is thrown on after FinishTopic
// has been tried, and the document may then hold part of the topic.
RvBookUtil::TDrawReport RvBookUtil::DrawContent(TRichDoc& doc, const TRichPart& part, const QByteArray& raw,
                                                const QString& type, const TTopicDrawEnv& env,
                                                const TRenderTopicOptions& options, const std::atomic<bool>* cancel,
                                                qint64 maxTextChars)
{
    TDrawReport report;
    const bool protect = env.hasModule && !env.userModule;
    try {
        TRichStyleSheet& sheet = doc.styles();
        ProtectSheet(sheet, false);
        EnsureTitleStyles(sheet);
        if (env.hasModule && !options.ExtraTopMsg.isEmpty())
            doc.appendText(part, options.ExtraTopMsg, 1, 1, TRichStart::NewParagraph);
        if (env.hasModule && options.title)
            report.titleLinks = DrawTitle(doc, part, env, -1, options.background);

        // Type tests apply only with a module; whatever is neither unsupported nor a picture is
        // read as RTF or as a bare fragment.
        if (env.hasModule && IsUnsupportedRichText(type)) {
            doc.appendText(part, env.unsupportedNote, 0, 0, TRichStart::NewParagraph);
        } else if (env.hasModule && IsPictureType(type)) {
            doc.appendPicture(part, LoadPicture(raw, type, env.topicID), 0, TRichStart::NewParagraph);
        } else {
            // Marks where the content starts, after the message and title. The later passes begin
            // here: the title's sizes already include the reader's change and must not get it
            // twice.
            const int firstLoaded = part.itemCount();
            TRtfReadOptions ro;
            ro.cancel = cancel;
            ro.maxTextChars = maxTextChars;
            const TRtfReadReport read = TRtfReader(ro).read(RtfStreamOf(raw), doc, part);
            // The reader reports a cancel as a flag; it is thrown so that it leaves by the same
            // way as a cancel in the later passes.
            if (read.cancelled)
                throw ETopicDrawCancelled(QStringLiteral("The drawing of the topic was cancelled."));
            report.cut = read.cut;
            // A text shortened by the limit is reported as cut and not also as damaged, so the two
            // flags are never set together.
            report.notWhole = !read.cut && !read.readWhole();
            if (!options.LoadOnly) {
                TFixItemsArgs args;
                if (env.hasModule) {
                    args.moduleId = env.moduleId;
                    args.ReplaceSELFlinks = options.ReplaceSELFlinks;
                    args.r2l = env.r2l;
                    args.NoGreekHebColor = env.noGreekHebColor;
                }
                args.cancel = cancel;
                FixAllItems(doc, part, firstLoaded, args);
                // User modules keep the fonts stored in their text.
                if (env.hasModule && options.ApplyDefaultFontsIfApply && !env.userModule)
                    ApplyDefaultFonts(doc, part, env, firstLoaded, cancel);
                CheckForComplexOrAsianScript(part);
            }
        }
    } catch (...) {
        FinishTopic(doc, protect, env.r2l, cancel);
        throw;
    }
    FinishTopic(doc, protect, env.r2l, cancel);
    return report;
}

bool RvBookUtil::RenderTopics(TRichDoc& doc, const TRichPart& part, const QList<int>& topicIDs,
                              const QList<TModule*>& mds, const QStringList& ExtraMsg, const QColor& background)
{
    static const QString thick = u"_THICK_LINE_"_s;
    // The three lists run in parallel; the shortest one sets the number of topics, and surplus
    // entries are ignored.
    const qsizetype n = std::min({topicIDs.size(), mds.size(), ExtraMsg.size()});
    const QColor bk = background.isValid() ? background : QColor(Qt::white);
    const QColor lineColor = ToQColor(GlobalSkins::AdjustBrightness(FromQColor(bk), 50));
    bool any = false;
    for (qsizetype i = 0; i < n; ++i) {
        const bool isThick = ExtraMsg[i] == thick;
        TRenderTopicOptions o;
        o.title = true;
        o.ExtraTopMsg = isThick ? QString() : ExtraMsg[i];
        o.Normalize = true;
        o.ApplyDefaultFontsIfApply = true;
        o.ReplaceSELFlinks = true;
        o.background = bk;
        if (RenderTopic(doc, part, topicIDs[i], mds[i], o))
            any = true;
        // A topic marked thick gets no line before it and a line of width 4 after it. For the
        // messages "A", thick, "B" the first topic has no line, the second one of width 4 and the
        // third one of width 1.
        if (!(i + 1 < n && ExtraMsg[i + 1] == thick))
            doc.appendBreak(part, isThick ? 4 : 1, lineColor);
    }
    // Runs once over the whole document, after the last topic is in.
    RVRemove_NOLINK_LinkItems(doc);
    return any;
}

void RvBookUtil::AppendTopicTitle(TRichDoc& doc, const TRichPart& part, TModule* md, int topicID, int InsertItemNo,
                                  const QColor& background)
{
    if (!md || !part.isValid())
        return;
    // Set to 0 first, so that the count is right if drawing the title throws. A call without a
    // module leaves the earlier count alone.
    TitleLinkCnt = 0;
    TitleLinkCnt = DrawTitle(doc, part, TTopicDrawEnv::Take(md, topicID, true), InsertItemNo, background);
}

// Finds the picture after or before number GrIdx of topic tid, going on to neighbouring topics as
// needed. Picture numbers start at 1. Both references are written only on success, and nullopt
// means that there is no further picture. The topics are drawn with RenderTopic, so TitleLinkCnt
// is overwritten.
std::optional<QImage> RvBookUtil::GetNextPrevGraphic(TModule* md, bool Next, bool GetGraphic, int& tid, int& GrIdx)
{
    if (!md)
        return std::nullopt;
    int topic = tid;
    int index = GrIdx;
    QSet<int> visited;
    // Topic 0 ends the search, and the visited set ends it when the module's order leads back to a
    // topic already seen.
    while (topic != 0 && !visited.contains(topic)) {
        visited.insert(topic);
        TRichDoc doc(NewBookStyleSheet());
        QList<TRichItem> pictures;
        try {
            TRenderTopicOptions o;
            o.LoadOnly = true;
            RenderTopic(doc, doc.root(), topic, md, o);
            pictures = PicturesOf(doc.root());
        } catch (const std::exception&) {
            pictures.clear();  // nothing to show in a topic that cannot be loaded
        }
        // With three pictures, Next from 2 stops at 3, and from 3 it goes to the next topic with
        // index 0. Going back from 2 stops at 1, and from 1 it goes to the previous topic with
        // INT_MAX.
        const int count = int(pictures.size());
        bool stop = false;
        if (Next) {
            index = std::max(0, index);
            if (index < count) {
                ++index;
                stop = true;
            }
        } else if (count > 0 && index > 1) {
            // INT_MAX (start from the last) and stale indexes beyond the
            // topic's pictures both land on the last one.
            index = std::min(index - 1, count);
            stop = true;
        }
        if (stop) {
            tid = topic;
            GrIdx = index;
            // The index is between 1 and count here. Without GetGraphic the image is null but the
            // result still has a value, so callers must test the optional and not the image.
            return GetGraphic ? pictures[index - 1].image() : QImage();
        }
        if (Next) {
            topic = md->GetNextTopicID(topic, true);
            index = 0;
        } else {
            topic = md->GetPrevTopicID(topic, true);
            index = INT_MAX;
        }
    }
    return std::nullopt;
}

int RvBookUtil::GetGraphicIndexInTopic(const TRichPart& part, int ItemNo)
{
    // The result starts at 1 and can serve as GrIdx in GetNextPrevGraphic; 0 means that the item
    // is not a picture of this part.
    const QList<TRichItem> pictures = PicturesOf(part);
    for (qsizetype i = 0; i < pictures.size(); ++i)
        if (pictures[i].index() == ItemNo)
            return int(i) + 1;
    return 0;
}

int RvBookUtil::GetR2LItemStyle(TRichStyleSheet& sheet, int styleNo)
{
    const TRichTextStyle& style = sheet.textStyle(styleNo);
    // A style already marked comes back unchanged, so asking again with the result adds no further
    // style.
    if (style.look.boolProperty(RichProp::RightToLeft))
        return styleNo;
    QTextCharFormat rtl = style.look;
    rtl.setProperty(RichProp::RightToLeft, true);
    // Looks for an existing style with the marked look first, so many right-to-left items share
    // one added style.
    const int found = sheet.findTextStyle(rtl);
    if (found >= 0)
        return found;
    TRichTextStyle copy = style;
    copy.standard = false;
    copy.look = rtl;
    return sheet.addTextStyle(copy);
}

void RvBookUtil::FixAllItems(TRichDoc& doc, const TRichPart& part, int firstItemNo, const TFixItemsArgs& args)
{
    FixItems(doc, part, firstItemNo, args, TFixMode::Full);
}

void RvBookUtil::ConvertToUnicodeAndMisc(TRichDoc& doc, const TRichPart& part, TModule* md, bool ReplaceSELFlinks,
                                         int StartItemNo)
{
    // Alters no wording: it sets the direction of right-to-left and mixed text and, if asked,
    // fills the module id into self links.
    TFixItemsArgs args;
    args.md = md;
    args.ReplaceSELFlinks = ReplaceSELFlinks;
    args.r2l = md && md->GetR2L();
    FixItems(doc, part, StartItemNo, args, TFixMode::DirectionAndSelfLinks);
}

void RvBookUtil::ApplyDefaultBookViewFont(TRichDoc& doc, const TRichPart& part, TModule* md, int FirstItemNo)
{
    // Topic 0 without a title is enough, because the fonts depend only on the module and the
    // settings.
    ApplyDefaultFonts(doc, part, TTopicDrawEnv::Take(md, 0, false), FirstItemNo, nullptr);
}

void RvBookUtil::CheckForComplexOrAsianScript(const TRichPart& part)
{
    // Once the warning has been given, collecting the text of the whole part again would be wasted
    // work.
    if (CheckStringForNonInstalledLanguages_AlreadyWarned())
        return;
    QString text;
    part.walk([&](const TRichItem& item) {
        if (item.isText())
            text += item.text();
        return true;
    });
    CheckStringForNonInstalledLanguages(text, QString());
}

std::shared_ptr<TRichStyleSheet> RvBookUtil::NewBookStyleSheet()
{
    auto sheet = std::make_shared<TRichStyleSheet>();
    static const char* const textNames[kTextStylesOfTitle] = {
        "Normal text", "Message",      "Text 2", "Text 3",        "Text 4",
        "Greek title", "Hebrew title", "Title",  "Verse title link", "Module title",
    };
    // Style 0 comes with the new sheet, so the loop starts at 1, and each name's place in the list
    // is its style number. The order must match the numbers DrawTitle uses: 5 Greek, 6 Hebrew, 7
    // other titles, 8 the verse link, 9 the module title.
    for (int i = 1; i < kTextStylesOfTitle; ++i) {
        TRichTextStyle s = sheet->textStyle(0);
        s.name = QString::fromLatin1(textNames[i]);
        if (i == 8) {
            s.look.setAnchor(true);
            s.look.setForeground(kBlue);
        }
        sheet->addTextStyle(s);
    }
    // These follow the sheet's own paragraph style 0 and become 1 and 2, the two shaded lines of
    // the title.
    for (const char* name : {"Title", "Module title"}) {
        TRichParaStyle p;
        p.name = QString::fromLatin1(name);
        sheet->addParaStyle(p);
    }
    return sheet;
}
