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
#include <QSet>
#include <QStringDecoder>
#include <QStringEncoder>
#include <QTextCursor>

#include <algorithm>
#include <climits>

using namespace Qt::StringLiterals;

int TitleLinkCnt = 0;

namespace {

// The topics of a reading plan that the plan views draw specially.
constexpr int kPlanListTopicId = 2;
constexpr int kPlanPropertiesTopicId = 3;

constexpr int kTextStylesOfTitle = 10;  // text styles 0..9
constexpr int kParaStylesOfTitle = 3;   // paragraph styles 0..2

// ---- Colours and configuration ----

const QColor kBlue(0, 0, 255);
const QColor kMaroon(128, 0, 0);
const QColor kGreen(0, 128, 0);  // 0x008000
const QColor kTeal(0, 128, 128); // 0x808000

QString ConfName(const char* key, const QString& def)
{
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
    const QStringList families = look.fontFamilies().toStringList();
    return families.isEmpty() ? QString() : families.first();
}

double PointSizeOf(const QTextCharFormat& look) { return look.fontPointSize() > 0 ? look.fontPointSize() : 10; }

bool HasColor(const QTextCharFormat& look, const QColor& c)
{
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
    while (sheet.textStyleCount() < kTextStylesOfTitle) {
        TRichTextStyle s = sheet.textStyle(0);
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
void ApplyProtection(TRichDoc& doc, bool on)
{
    ProtectSheet(doc.styles(), on);

    struct RunChange {
        int from, to;
        QTextCharFormat format;
    };
    std::vector<std::pair<QTextBlock, QTextBlockFormat>> blocks;
    std::vector<RunChange> runs;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next()) {
        QTextBlockFormat bf = b.blockFormat();
        bool changed = false;
        if (bf.hasProperty(RichProp::ParaNo))
            changed = SetFlag(bf, RichProp::ReadOnly, on);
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
            if (!cf.hasProperty(RichProp::StyleNo) || cf.isImageFormat())
                continue;
            if (SetFlag(cf, RichProp::Protected, on))
                runs.push_back({fr.position(), fr.position() + fr.length(), cf});
        }
    }
    if (blocks.empty() && runs.empty())
        return;
    QTextCursor c(&doc);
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
void FinishTopic(TRichDoc& doc, TModule* md)
{
    ApplyProtection(doc, md && !md->GetIsUserModule());
    Qt::LayoutDirection dir = Qt::LayoutDirectionAuto;
    if (md && md->GetR2L())
        dir = Qt::RightToLeft;
    else if (RVShouldUserComplexRendering(doc))
        dir = Qt::LeftToRight;
    QTextOption opt = doc.defaultTextOption();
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
    TRichItem item;
    int style = -1;
    QString tag;
    QString text;
};

// The characters a text item may hold (no paragraph or line structure).
QString RunText(QString s)
{
    for (QChar& c : s)
        if (c == u'\n' || c == u'\r' || c == QChar::ParagraphSeparator || c == QChar::LineSeparator ||
            c == QChar::ObjectReplacementCharacter)
            c = u' ';
    return s;
}

// Carries out the edits, last item first, so that a text change never moves
// an item still to be changed. Paragraph changes (blockNo -> item, style)
// change no positions and go first.
void ApplyEdits(TRichDoc& doc, const QList<TItemEdit>& edits, const QHash<int, std::pair<TRichItem, int>>& paras)
{
    if (edits.isEmpty() && paras.isEmpty())
        return;
    QTextCursor c(&doc);
    c.beginEditBlock();
    for (const auto& [item, paraNo] : paras)
        doc.setParaNo(item, paraNo);
    for (auto e = edits.crbegin(); e != edits.crend(); ++e) {
        const TRichItem& item = e->item;
        if (e->style != item.styleNo())
            doc.setStyleNo(item, e->style);
        if (e->tag != item.tag())
            doc.setTag(item, e->tag);
        if (e->text != item.text() && item.length() > 0) {
            QTextCursor sel(&doc);
            sel.setPosition(item.position());
            sel.setPosition(item.position() + item.length(), QTextCursor::KeepAnchor);
            const QTextCharFormat f = sel.charFormat();  // of the item's last character: its own
            sel.insertText(RunText(e->text), f);
        }
    }
    c.endEditBlock();
}

// ---- Item preparation ----

const QRegularExpression& ShortRefPattern()
{
    static const QRegularExpression re(u"\\d?\\w{1,3}_\\d{1,3}:(\\d{1,3}-\\d{1,3}|\\d{1,3})"_s);
    return re;
}

// A link target the RTF reader decoded in an 8-bit code page although its
// bytes were UTF-8 (as earlier writers stored them) is read as UTF-8; any
// other target is already the text the code page gave.
QString RereadLinkTarget(const QString& target, const QTextCharFormat& look)
{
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
    QStringEncoder enc(u"windows-%1"_s.arg(cp).toLatin1().constData(), QStringConverter::Flag::Stateless);
    if (!enc.isValid())
        return target;
    const QByteArray bytes = enc.encode(target);
    if (enc.hasError())
        return target;
    QStringDecoder dec(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString utf8 = dec.decode(bytes);
    return dec.hasError() ? target : utf8;
}

enum class TFixMode { Full, DirectionAndSelfLinks };

void FixItems(TRichDoc& doc, const TRichPart& part, int firstItemNo, const TFixItemsArgs& args, TFixMode mode)
{
    TRichStyleSheet& sheet = doc.styles();
    const bool full = mode == TFixMode::Full;
    const auto services = BookServices();
    const auto& linkParser = services->BibleLinkRange;
    static const QString selfPrefix = u"qv://[self]"_s;

    QList<TItemEdit> edits;
    QHash<int, std::pair<TRichItem, int>> paras;  // block number -> an item of it, its new paragraph style
    for (const TRichItem& item : TextItemsFrom(part, firstItemNo)) {
        QString text = item.text();
        QString tag = item.tag();
        int style = item.styleNo();
        QTextCharFormat look = sheet.textStyle(style).look;

        if (!args.Indexing) {
            bool mixed = false;
            const bool rtl = GlobalUtils::IsRightToLeftString(text, mixed);
            if (rtl) {
                style = RvBookUtil::GetR2LItemStyle(sheet, style);
                look = sheet.textStyle(style).look;
            }
            if (rtl || mixed) {
                const int blockNo = item.block().blockNumber();
                const int para = paras.contains(blockNo) ? paras.value(blockNo).second : item.paraNo();
                QTextBlockFormat pl = sheet.paraStyle(para).look;
                if (rtl && args.r2l) {
                    pl.setLayoutDirection(Qt::RightToLeft);
                    pl.setAlignment(Qt::AlignRight | Qt::AlignAbsolute);
                } else if (pl.layoutDirection() == Qt::LayoutDirectionAuto) {
                    pl.setLayoutDirection(Qt::LeftToRight);
                }
                if (!(pl == sheet.paraStyle(para).look))
                    paras.insert(blockNo, {item, sheet.findOrAddParaStyle(pl)});
            }
            if (full && !args.NoGreekHebColor && look.hasProperty(RichProp::Charset)) {
                const int charset = look.intProperty(RichProp::Charset);
                if (charset == 161 || (charset == 177 && !args.r2l))
                    look.setForeground(kMaroon);
            }
        }

        if (full) {
            if (text.size() < 20 && ShortRefPattern().match(text).hasMatch()) {
                look.setAnchor(true);
                RichSetUnderline(look, TRichUnderline::None);
                look.setForeground(kBlue);
            }
            if (look.isAnchor())
                text.replace(u'_', u' ');
            if (text.size() > 5 && text.startsWith(u'#') && text.endsWith(u'|')) {
                int16_t from = 0, to = 0;
                if (Utils::parseVerseReference(Foldings::RemoveDiacritics(text), from, to)) {
                    look.setAnchor(true);
                    look.setFontWeight(QFont::Normal);
                    look.setFontItalic(false);
                    look.setFontStrikeOut(false);
                    RichSetUnderline(look, TRichUnderline::None);
                    look.setForeground(kBlue);
                    text = text.mid(1, text.size() - 2);
                }
            }
        }

        if (look.isAnchor()) {
            if (full)
                tag = RereadLinkTarget(tag, look);
            if (tag.contains(u"qv://"_s)) {
                if (full && text.trimmed() == u"[vref]"_s && linkParser) {
                    if (const std::optional<TBCVR> range = linkParser(tag); range && !range->fBCV.isZero()) {
                        const QString ref = GlobalUtils::VerseTextRefFromBCV(*range, 3);
                        if (!ref.isEmpty())
                            text = ref;
                    }
                }
                if (args.ReplaceSELFlinks && args.md && tag.size() > selfPrefix.size() && tag.startsWith(selfPrefix))
                    tag = u"qv://"_s + args.md->ModuleID() + tag.mid(selfPrefix.size());
            }
            if (full && !args.Indexing) {
                if (IsPlainTextColor(look))
                    look.setForeground(kBlue);
                if (tag.contains(u"_AUTODETECT_"_s))
                    RichSetUnderline(look, TRichUnderline::None);
            }
        }

        if (!(look == sheet.textStyle(style).look))
            style = sheet.findOrAddTextStyle(look);
        if (style != item.styleNo() || tag != item.tag() || text != item.text())
            edits.append({item, style, tag, text});
    }
    ApplyEdits(doc, edits, paras);
}

// ---- Content ----

QByteArray RtfStreamOf(const QByteArray& content)
{
    QByteArray stream;
    if (content.startsWith("{\\rtf")) {
        stream = content;
    } else {
        // A bare fragment: the reader's body font, UTF-8 header, 10 pt.
        stream = GlobalUtils::UnicodeToRTF(_GenESWORDHeader(QString())).toLatin1();
        stream += "\\fs20\\uc1 ";
        stream += GlobalUtils::AnsiiToRTF(content);
    }
    GlobalUtils::AppendMissingRTFBraces(stream);
    return stream;
}

bool IsPictureType(const QString& type)
{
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
        if (it.startsParagraph())
            paras.append({it.block().blockFormat(), it.block().charFormat(), {}});
        else if (it.startsLine() || paras.isEmpty())
            return;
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
        c.movePosition(QTextCursor::NextBlock);
    }
    c.endEditBlock();
    doc.removeItems(part, count, count - firstMoved);
}

}  // namespace

// ---------------------------------------------------------------------------

bool RvBookUtil::RenderTopic(TRichDoc& doc, const TRichPart& part, int topicID, TModule* md,
                             const TRenderTopicOptions& options)
{
    TitleLinkCnt = 0;
    if (!part.isValid())
        return false;

    auto* plan = dynamic_cast<TReadingPlan*>(md);
    QByteArray raw;
    QString type;
    bool found = true;
    if (!md) {
        raw = GlobalUtils::UnicodeToRTF(GlobalUtils::EscapeRTFSpecialChars(options.ExtraTopMsg)).toLatin1();
        type = u"rtf"_s;
    } else if (!plan) {
        // A plan's topics are made by the program and always there.
        TTopicContent content(*md);
        found = content.GetContentRaw(topicID, raw, true);
        if (found && !raw.isEmpty())
            type = content.GetContentType(topicID, true).trimmed().toLower();
    }
    if (!found || (!plan && raw.isEmpty())) {
        FinishTopic(doc, md);
        return found;
    }

    try {
        TRichStyleSheet& sheet = doc.styles();
        ProtectSheet(sheet, false);
        EnsureTitleStyles(sheet);
        if (md && !options.ExtraTopMsg.isEmpty())
            doc.appendText(part, options.ExtraTopMsg, 1, 1, TRichStart::NewParagraph);
        if (md && options.title)
            AppendTopicTitle(doc, part, md, topicID, -1, options.background);

        if (plan) {
            // The study tools draw plans (qvBookServices.h).
            const int linked = TTopicContent(*md).GetLinkedTopicID(topicID);
            const auto services = BookServices();
            if (topicID == kPlanPropertiesTopicId) {
                if (services->ReadingPlanPropertiesRenderer)
                    services->ReadingPlanPropertiesRenderer(doc, *plan);
            } else if (services->ReadingPlanTopicRenderer) {
                services->ReadingPlanTopicRenderer(doc, part, *plan, topicID, linked == kPlanListTopicId);
            }
        } else if (md && IsUnsupportedRichText(type)) {
            doc.appendText(part, _rcw(u"rc_bookview_unsupported_rvf"_s), 0, 0, TRichStart::NewParagraph);
        } else if (md && IsPictureType(type)) {
            doc.appendPicture(part, LoadPicture(raw, type, topicID), 0, TRichStart::NewParagraph);
        } else {
            const int firstLoaded = part.itemCount();
            TRtfReader().read(RtfStreamOf(raw), doc, part);
            if (!options.LoadOnly) {
                TFixItemsArgs args;
                if (md) {
                    args.md = md;
                    args.ReplaceSELFlinks = options.ReplaceSELFlinks;
                    args.r2l = md->GetR2L();
                    args.NoGreekHebColor = md->GetNoGreekHebSpecialColor();
                }
                FixAllItems(doc, part, firstLoaded, args);
                if (md && options.ApplyDefaultFontsIfApply && !md->GetIsUserModule())
                    ApplyDefaultBookViewFont(doc, part, md, firstLoaded);
                CheckForComplexOrAsianScript(part);
            }
        }
    } catch (...) {
        FinishTopic(doc, md);
        throw;
    }
    FinishTopic(doc, md);
    return true;
}

bool RvBookUtil::RenderTopics(TRichDoc& doc, const TRichPart& part, const QList<int>& topicIDs,
                              const QList<TModule*>& mds, const QStringList& ExtraMsg, const QColor& background)
{
    static const QString thick = u"_THICK_LINE_"_s;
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
        if (!(i + 1 < n && ExtraMsg[i + 1] == thick))
            doc.appendBreak(part, isThick ? 4 : 1, lineColor);
    }
    RVRemove_NOLINK_LinkItems(doc);
    return any;
}

void RvBookUtil::AppendTopicTitle(TRichDoc& doc, const TRichPart& part, TModule* md, int topicID, int InsertItemNo,
                                  const QColor& background)
{
    if (!md || !part.isValid())
        return;
    TitleLinkCnt = 0;
    TRichStyleSheet& sheet = doc.styles();
    EnsureTitleStyles(sheet);
    const QColor bk =
        ToQColor(GlobalSkins::AdjustBrightness(FromQColor(background.isValid() ? background : QColor(Qt::white)), 20));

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

    const QString study = ConfName("font.study.name", g_DefaultFontName);
    const double studyPlus = ConfPlus("font.study.plus");
    const QColor studyColor = ConfColor("font.study.color", 0);
    const auto titleLook = [&](int no, const QString& family, double size, bool bold, const QColor& color) {
        QTextCharFormat f = sheet.textStyle(no).look;
        f.setFontFamilies(QStringList{family});
        f.setFontPointSize(BoundedPointSize(size));
        f.setFontWeight(bold ? QFont::Bold : QFont::Normal);
        f.setAnchor(false);
        f.setForeground(color);
        return f;
    };
    RestyleText(doc, 5, titleLook(5, ConfName("font.greek.name", g_DefaultFontName), 12 + ConfPlus("font.greek.plus"),
                                  true, ConfColor("font.greek.color", 128)));
    RestyleText(doc, 6, titleLook(6, ConfName("font.hebrew.name", g_DefaultFontName),
                                  14 + ConfPlus("font.hebrew.plus"), true, ConfColor("font.hebrew.color", 128)));
    RestyleText(doc, 7, titleLook(7, study, 12 + studyPlus, true, studyColor));
    RestyleText(doc, 9, titleLook(9, study, 10 + studyPlus, false, studyColor));

    const int before = part.itemCount();
    bool drawn = false;
    if (IsDictionaryFamily(md)) {
        const QString subject = md->GetTopicSubject(topicID);
        const int style = GlobalUtils::IsGreek(subject) ? 5 : GlobalUtils::IsHebrew(subject) ? 6 : 7;
        doc.appendText(part, subject, style, 1, TRichStart::NewParagraph);
        drawn = true;
    } else if (dynamic_cast<TCommentary*>(md)) {
        QTextCharFormat link = titleLook(8, study, 12 + studyPlus, true, kBlue);
        link.setAnchor(true);
        RestyleText(doc, 8, link);
        const TBCVR range = TVerseKeys(*md).GetBCV(topicID);
        doc.appendText(part, GlobalUtils::VerseTextRefFromBCV(range, 3), 8, 1, TRichStart::NewParagraph,
                       u"qv://bible.*?id="_s + _BCVR2Str(range));
        TitleLinkCnt = 1;
        drawn = true;
    }
    if (drawn) {
        doc.appendText(part, md->Title(), 9, 2, TRichStart::NewParagraph);
        doc.appendText(part, QString(), 0, 0, TRichStart::NewParagraph);
    }

    if (InsertItemNo >= 0 && drawn) {
        try {
            MoveParagraphsBefore(doc, part, before, InsertItemNo);
        } catch (const std::exception&) {
            // The title stays where it was drawn.
        }
    }
}

std::optional<QImage> RvBookUtil::GetNextPrevGraphic(TModule* md, bool Next, bool GetGraphic, int& tid, int& GrIdx)
{
    if (!md)
        return std::nullopt;
    int topic = tid;
    int index = GrIdx;
    QSet<int> visited;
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
    const QList<TRichItem> pictures = PicturesOf(part);
    for (qsizetype i = 0; i < pictures.size(); ++i)
        if (pictures[i].index() == ItemNo)
            return int(i) + 1;
    return 0;
}

int RvBookUtil::GetR2LItemStyle(TRichStyleSheet& sheet, int styleNo)
{
    const TRichTextStyle& style = sheet.textStyle(styleNo);
    if (style.look.boolProperty(RichProp::RightToLeft))
        return styleNo;
    QTextCharFormat rtl = style.look;
    rtl.setProperty(RichProp::RightToLeft, true);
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
    TFixItemsArgs args;
    args.md = md;
    args.ReplaceSELFlinks = ReplaceSELFlinks;
    args.r2l = md && md->GetR2L();
    FixItems(doc, part, StartItemNo, args, TFixMode::DirectionAndSelfLinks);
}

void RvBookUtil::ApplyDefaultBookViewFont(TRichDoc& doc, const TRichPart& part, TModule* md, int FirstItemNo)
{
    TRichStyleSheet& sheet = doc.styles();
    const QString greekName = ConfName("font.greek.name", u"Gentium"_s);
    const QString hebrewName = ConfName("font.hebrew.name", u"Cardo"_s);
    const QString studyName = ConfName("font.study.name", u"Tahoma"_s);
    const QString linkName = ConfName("font.link.name", u"Tahoma"_s);
    const QString pageName = ConfName("font.page.name", u"Tahoma"_s);
    const int bvPlus = md ? md->BuildBVplus() : 0;
    const double greekPlus = ConfPlus("font.greek.plus") + (md ? md->BuildGRplus() : 0);
    const double hebrewPlus = ConfPlus("font.hebrew.plus") + (md ? md->BuildHEBplus() : 0);
    const double studyPlus = ConfPlus("font.study.plus") + bvPlus;
    const double linkPlus = ConfPlus("font.link.plus") + bvPlus;
    const double pagePlus = ConfPlus("font.page.plus") + bvPlus;
    const QColor greekColor = ConfColor("font.greek.color", 128);
    const QColor hebrewColor = ConfColor("font.hebrew.color", 128);
    const QColor studyColor = ConfColor("font.study.color", 0);
    const QColor linkColor = ConfColor("font.link.color", 0xFF0000);
    const QColor pageColor = ConfColor("font.page.color", 0x008000);
    const bool pageShow = _confBool(u"font.page.show"_s, QString(), true);
    std::optional<TTopicContent> content;
    if (md)
        content.emplace(*md);
    const bool keepAll = content && content->GetPreserveFonts();

    const auto adjust = [&](int no) {
        QTextCharFormat look = sheet.textStyle(no).look;
        const QString family = FamilyOf(look);
        const bool greek = !family.isEmpty() && ((md && family.compare(md->BuildGRfont(), Qt::CaseInsensitive) == 0) ||
                                                 family.compare(greekName, Qt::CaseInsensitive) == 0);
        const bool hebrew = !greek && !family.isEmpty() &&
                            ((md && family.compare(md->BuildHEBfont(), Qt::CaseInsensitive) == 0) ||
                             family.compare(hebrewName, Qt::CaseInsensitive) == 0);
        const bool blueLink = look.isAnchor() && HasColor(look, kBlue);
        const bool page = IsPageNumberLook(look);
        const bool plain = IsPlainTextColor(look);

        const double plus = greek ? greekPlus : hebrew ? hebrewPlus : blueLink ? linkPlus : page ? pagePlus : studyPlus;
        look.setFontPointSize(BoundedPointSize(PointSizeOf(look) + plus));

        const bool keep = keepAll || (content && content->PreserveFont(family)) || IsFixedPitchFont(family);
        QString name = studyName;
        std::optional<QColor> color;
        if (greek) {
            name = greekName;
            color = greekColor;
        } else if (hebrew) {
            name = hebrewName;
            color = hebrewColor;
        } else if (plain) {
            color = studyColor;
        } else if (blueLink) {
            name = linkName;
            color = linkColor;
        } else if (page) {
            name = pageName;
            color = pageColor;
        }
        if (!keep)
            look.setFontFamilies(QStringList{name});
        if (color)
            look.setForeground(*color);
        return look == sheet.textStyle(no).look ? no : sheet.findOrAddTextStyle(look);
    };

    QHash<int, int> adjusted;  // each style once, the first time an item uses it
    QList<TItemEdit> edits;
    for (const TRichItem& item : TextItemsFrom(part, FirstItemNo)) {
        const int no = item.styleNo();
        auto it = adjusted.find(no);
        if (it == adjusted.end())
            it = adjusted.insert(no, adjust(no));
        QString text = item.text();
        if (!pageShow && IsPageNumberLook(sheet.textStyle(no).look) && !text.isEmpty())
            text = QString(QChar(0x200A));
        if (*it != no || text != item.text())
            edits.append({item, *it, item.tag(), text});
    }
    ApplyEdits(doc, edits, {});
}

void RvBookUtil::CheckForComplexOrAsianScript(const TRichPart& part)
{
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
    for (int i = 1; i < kTextStylesOfTitle; ++i) {
        TRichTextStyle s = sheet->textStyle(0);
        s.name = QString::fromLatin1(textNames[i]);
        if (i == 8) {
            s.look.setAnchor(true);
            s.look.setForeground(kBlue);
        }
        sheet->addTextStyle(s);
    }
    for (const char* name : {"Title", "Module title"}) {
        TRichParaStyle p;
        p.name = QString::fromLatin1(name);
        sheet->addParaStyle(p);
    }
    return sheet;
}
