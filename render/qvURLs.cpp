#include "qvURLs.h"

#include "qvConst.h"
#include "qvDebug.h"
#include "qvDocVocabulary.h"
#include "qvModuleManager.h"
#include "qvRegExHelper.h"
#include "qvRenderServices.h"
#include "qvRichDoc.h"
#include "qvSubjectIndex.h"
#include "qvSystem.h"
#include "qvTextFormats.h"
#include "qvTopicContent.h"
#include "qvVerseKeys.h"
#include "qvVolumeManager.h"

#include <QStringList>

#include <limits>
#include <optional>
#include <utility>

using namespace Qt::StringLiterals;

namespace {

// The link grammar. Group 2 is the kind, 3 the module part, 5 the parameter
// text and 7 ("anchor") the anchor. Searched, not anchored: a tag may hold
// text before the link. The anchor's characters (letters, digits, "_", "#",
// "-", ":", and "%" of an escaped character) are one class rather than a
// repeated group of alternatives: the same texts match, but a long anchor
// costs no backtracking memory.
constinit const TLazyRegEx reLink(
    uR"re(qv://((bible|cmt|dct|bk|book|map|media|\*)\.)?([^#\?]+)(\?)?([^#]*)(#)?(?P<anchor>[\p{L}\w\d#\-:%]*))re",
    roNotEmpty);
constinit const TLazyRegEx rePopup(uR"re(popup=(\d))re");
constinit const TLazyRegEx reRPSID(uR"re(rpsid=(\d+))re");

constexpr QStringView kScheme = u"qv://";
constexpr QStringView kAnyBible = u"*";
constexpr QStringView kCmdModule = u"[cmd]";
constexpr QStringView kSelfModule = u"[self]";

// The questions put to gModules.
class TManagerLinkModules final : public ILinkModules {
public:
    TModule* GetModule(const QString& id, TModType kind, bool hiddenAlso) const override
    {
        return gModules->GetModule(id, kind, hiddenAlso);
    }
    TModule* GetAStrongsHModule(const QString& s) const override { return gModules->GetAStrongsHModule(s); }
    TModule* GetAStrongsGModule(const QString& s) const override { return gModules->GetAStrongsGModule(s); }
    TModule* GetALemmaHModule(const QString& s) const override { return gModules->GetALemmaHModule(s); }
    TModule* GetALemmaGModule(const QString& s) const override { return gModules->GetALemmaGModule(s); }
    TModule* GetAGlossHModule(const QString& s) const override { return gModules->GetAGlossHModule(s); }
    TModule* GetAGlossGModule(const QString& s) const override { return gModules->GetAGlossGModule(s); }
    TModule* GetAMorphModule(const QString& s) const override { return gModules->GetAMorphModule(s); }
};

// Who answers a link's module questions in the services set given (which
// the caller holds while it asks); nullptr while there is no module manager.
const ILinkModules* LinkModules(const TRenderServices& services)
{
    static const TManagerLinkModules manager;
    if (services.LinkModules)
        return services.LinkModules.get();
    return gModules ? &manager : nullptr;
}

// The link part of a tag and the further links after it.
struct TLinkParts {
    QString link;
    QString extraURLs;
};

// The first part that begins with the scheme is the link; every later one is
// a further link; marker parts are skipped. Without any such part the whole
// text is searched for a link.
TLinkParts SplitLinkParts(const QString& url)
{
    QStringList parts;
    GlobalUtils::SplitString(url, u'|', parts);
    TLinkParts out;
    bool found = false;
    for (const QString& part : parts) {
        if (!part.startsWith(kScheme))
            continue;
        if (!found) {
            out.link = part;
            found = true;
        } else {
            out.extraURLs += part + u'|';
        }
    }
    if (!found)
        out.link = url;
    out.extraURLs.chop(1);
    return out;
}

struct TLinkMatch {
    QString kind;  // empty: none written
    QString module;
    QString params;
    QString anchor;
};

std::optional<TLinkMatch> MatchLink(const QString& link)
{
    TMatch m;
    try {
        m = reLink->Match(link);
    } catch (const ERegularExpressionError& e) {
        // Our own fixed pattern: if it ever broke, no text would be a link.
        debug(u"Link pattern not usable: "_s + e.Message());
        return std::nullopt;
    }
    if (!m.Success())
        return std::nullopt;
    return TLinkMatch{m.GetSafeGroupInfo(2).Value, m.GetSafeGroupInfo(3).Value, m.GetSafeGroupInfo(5).Value,
                      m.GetSafeGroupInfo(u"anchor"_s).Value};
}

// The module part as the hyperlink dialog escapes it: the escapes of link
// values and "?" as "%3F". A "%3F" can only stand for "?" there (every "%"
// written starts an escape), so it is read first and the rest in one pass.
QString DecodeModulePart(const QString& module)
{
    if (!module.contains(u'%'))
        return module;
    QString text = module;
    text.replace(u"%3F"_s, u"?"_s, Qt::CaseInsensitive);
    return GlobalUtils::DecodeUrlValW_QV(text);
}

// One bookmark name of the anchor: the bookmark names are written with
// "-", ":", blanks and the like escaped as "%" and two hexadecimal digits
// (of the UTF-8 bytes), so a name holding them is not split or cut. A "%"
// without two digits after it is kept.
QString DecodeAnchorName(const QString& name)
{
    if (!name.contains(u'%'))
        return name;
    return QString::fromUtf8(QByteArray::fromPercentEncoding(name.toUtf8()));
}

bool IsBibleMatch(const TLinkMatch& m)
{
    return m.kind == u"bible" || (m.kind.isEmpty() && m.module == kAnyBible);
}

// The ranges of a Bible link's parameter text: pieces separated by the first
// of ",", ";" and "|" that occurs, each read in storage form wherever it
// stands in its piece; a piece that holds none gives a zero range.
TBCVRs ReadRanges(const QString& params)
{
    QStringList pieces;
    if (params.contains(u','))
        GlobalUtils::SplitString(params, u',', pieces);
    else if (params.contains(u';'))
        GlobalUtils::SplitString(params, u';', pieces);
    else if (params.contains(u'|'))
        GlobalUtils::SplitString(params, u'|', pieces);
    else
        pieces.append(params);
    TBCVRs ranges;
    ranges.reserve(pieces.size());
    for (const QString& piece : pieces)
        ranges.append(_BCVRFromStr(piece));
    return ranges;
}

// The 32-bit value of a run of ASCII digits; nothing for anything else or a
// value beyond 32 bits.
std::optional<int> ReadDigits(QStringView digits)
{
    int value = 0;
    if (digits.isEmpty() || !GlobalUtils::TryStrToInt(digits, value))
        return std::nullopt;
    return value;
}

// "tid": the number the value begins with; 0 when it begins with none (or
// with one beyond 32 bits).
int LeadingNumber(QStringView value)
{
    qsizetype n = 0;
    while (n < value.size() && value[n] >= u'0' && value[n] <= u'9')
        ++n;
    return ReadDigits(value.first(n)).value_or(0);
}

// "txt" values are URL-encoded: percent escapes of UTF-8 bytes, "+" for a
// blank and "%%" for "%". A value that does not decode is taken as written.
QString DecodeTextValue(const QString& value)
{
    QString escaped;
    escaped.reserve(value.size() + 8);
    for (qsizetype i = 0; i < value.size(); ++i) {
        const QChar c = value[i];
        if (c == u'+') {
            escaped += u"%20";
        } else if (c == u'%' && i + 1 < value.size() && value[i + 1] == u'%') {
            escaped += u"%25";
            ++i;
        } else {
            escaped += c;
        }
    }
    const QString decoded = GlobalUtils::StrDecodeUrlU(escaped);
    // The decoder hands back its argument when it fails; a text holding an
    // escape that decoded is always shorter.
    if (decoded == escaped && escaped.contains(u'%'))
        return value;
    return decoded;
}

bool IsListedCommand(const QString& command)
{
    return command == QV_CMD_LIST_TOPICS || command == QV_CMD_ADD_NEW_TOPIC || command == QV_CMD_ADD_NEW_COMMENT ||
           command == QV_CMD_NEW_READING_PLAN;
}

bool StartsWithHebrewLetter(const QString& s)
{
    return !s.isEmpty() && s[0].unicode() >= 0x0590 && s[0].unicode() <= 0x05FF;
}

bool IsDictionaryFamily(const TModule* module)
{
    return dynamic_cast<const TqVDictionary*>(module) != nullptr;
}

// The module the kind of a non-Bible link looks up.
TModType KindModType(const QString& kind)
{
    if (kind == u"cmt")
        return mtCmt;
    if (kind == u"dct")
        return mtDct;
    if (kind == u"bk" || kind == u"book")
        return mtBook;
    if (kind == u"map" || kind == u"media")
        return mtMedia;
    return mtNone;
}

// The module a special module part stands for; nullptr for other parts.
TModule* SpecialModule(const ILinkModules& mods, const QString& part, const QString& topic, TModule* self,
                       const QString& section)
{
    if (part == u"[strong]")
        return (topic.startsWith(u'H') || StartsWithHebrewLetter(topic)) ? mods.GetAStrongsHModule(section)
                                                                          : mods.GetAStrongsGModule(section);
    if (part == u"[lemma]")
        return StartsWithHebrewLetter(topic) ? mods.GetALemmaHModule(section) : mods.GetALemmaGModule(section);
    if (part == u"[origgloss]")
        return StartsWithHebrewLetter(topic) ? mods.GetAGlossHModule(section) : mods.GetAGlossGModule(section);
    if (part == u"[morph]")
        return mods.GetAMorphModule(section);
    if (part == kSelfModule)
        return self;
    return nullptr;
}

}  // namespace

// ---------------------------------------------------------------------------
// TURLData

TURLData::TURLData(const QString& url, TModule* SelfModule, const QString& BViniSection, bool OnlyBasicParsing)
{
    const TLinkParts parts = SplitLinkParts(url);
    FExtraURLs = parts.extraURLs;

    const std::optional<TLinkMatch> m = MatchLink(parts.link);
    if (!m)
        return;
    FModuleTestID = DecodeModulePart(m->module);

    const qsizetype split = [&anchor = m->anchor] {
        for (const QChar sep : {u'#', u'-', u':'}) {
            if (const qsizetype at = anchor.indexOf(sep); at >= 0)
                return at;
        }
        return qsizetype(-1);
    }();
    if (split >= 0) {
        FAnchor = DecodeAnchorName(m->anchor.left(split));
        FAnchor2 = DecodeAnchorName(m->anchor.mid(split + 1));
        if (FAnchor2.isEmpty())
            FAnchor2 = DocVocab::NEXT_ANCHOR.toString();
    } else {
        FAnchor = DecodeAnchorName(m->anchor);
    }

    if (IsBibleMatch(*m))
        ParseBibleLink(m->params);
    else
        ParseOtherLink(m->kind, m->params, SelfModule, BViniSection, OnlyBasicParsing);
}

void TURLData::SetPopupValue(int value)
{
    if (value < LS_NEVER || value > LS_CTRL_PRESSED)
        return;
    FPopupValue = TLinkStyle(value);
    FPopup = value == LS_ALWAYS || (value == LS_CTRL_PRESSED && GlobalUtils::IsCtrlPressed());
}

void TURLData::ParseBibleLink(const QString& params)
{
    FIsBookLink = false;
    FBCVRs = ReadRanges(params);
    FBCVR = FBCVRs.isEmpty() ? BCVR0 : FBCVRs.first();
    FValid = !FBCVR.fBCV.isZero();

    // The module part names the Bible by its id, which is unique per file,
    // or (links written earlier, links of the reader's notes) by title; of
    // several texts of one title, the one that holds the linked verse.
    if (g_volMgr && FModuleTestID != kAnyBible) {
        FVolume = g_volMgr->volumeFromID(FModuleTestID);
        if (!FVolume)
            FVolume = g_volMgr->VolumeForTitle(FModuleTestID, FValid ? _VerseFromBCV(FBCVR.fBCV) : 0);
    }

    if (const TMatch pm = rePopup->Match(params); pm.Success()) {
        if (const std::optional<int> v = ReadDigits(pm.GetSafeGroupInfo(1).Value))
            SetPopupValue(*v);
    }
    // A session id that does not fit 32 bits names no session: it is left
    // out and the link stays what it is.
    if (const TMatch rm = reRPSID->Match(params); rm.Success())
        FRPSID = ReadDigits(rm.GetSafeGroupInfo(1).Value).value_or(0);
}

void TURLData::ParseOtherLink(const QString& kind, const QString& params, TModule* SelfModule,
                              const QString& BViniSection, bool OnlyBasicParsing)
{
    if (!params.isEmpty()) {
        if (!params.contains(u'&') && !params.contains(u'=')) {
            FTopic = GlobalUtils::DecodeUrlValW_QV(params);
        } else {
            QStringList pairs;
            GlobalUtils::SplitString(params, u'&', pairs);
            bool seenT = false, seenTid = false, seenCmd = false, seenTxt = false, seenVid = false, seenPopup = false;
            // The first pair of a name counts.
            const auto first = [](bool& seen) { return !std::exchange(seen, true); };
            for (const QString& pair : pairs) {
                const qsizetype eq = pair.indexOf(u'=');
                const QStringView name = eq < 0 ? QStringView(pair) : QStringView(pair).first(eq);
                const QString value = eq < 0 ? QString() : pair.mid(eq + 1);
                if (GlobalUtils::StrSameIU(name, u"t")) {
                    if (first(seenT))
                        FTopic = GlobalUtils::DecodeUrlValW_QV(value);
                } else if (GlobalUtils::StrSameIU(name, u"tid")) {
                    if (first(seenTid))
                        FTopicID = LeadingNumber(value);
                } else if (GlobalUtils::StrSameIU(name, u"cmd")) {
                    // Only the listed commands are taken, so no caller can be
                    // led to run anything else that a module writes.
                    if (first(seenCmd) && IsListedCommand(value))
                        FCommand = value;
                } else if (GlobalUtils::StrSameIU(name, u"txt")) {
                    if (first(seenTxt))
                        FTextRTF = DecodeTextValue(value);
                } else if (GlobalUtils::StrSameIU(name, u"vid")) {
                    if (first(seenVid))
                        FBCVR = _BCVRFromStr(value);
                } else if (GlobalUtils::StrSameIU(name, u"popup")) {
                    int v = 0;
                    if (first(seenPopup) && GlobalUtils::TryStrToInt(value, v))
                        SetPopupValue(v);
                }
            }
        }
    }

    const bool isCommand = FModuleTestID == kCmdModule;
    if (isCommand) {
        // A command link without a listed command is no link at all.
        if (FCommand.isEmpty())
            return;
        FValid = true;
        FModule = SelfModule;
    } else {
        FIsBookLink = true;
        const auto services = RenderServices();
        const ILinkModules* mods = LinkModules(*services);
        if (mods && kind != kAnyBible)
            FModule = mods->GetModule(FModuleTestID, KindModType(kind), true);
        if (!FModule && mods)
            FModule = SpecialModule(*mods, FModuleTestID, FTopic, SelfModule, BViniSection);
        FSelf = FModuleTestID == kSelfModule;
        FValid = FModule != nullptr || GetIsTextLink();
        if (!FValid) {
            FValid = OnlyBasicParsing;
            return;
        }
    }

    if (!params.isEmpty() && FModule && !GetIsTextLink()) {
        if (!FTopic.isEmpty() && FTopicID == 0) {
            if (IsDictionaryFamily(FModule)) {
                bool fuzzy = false;
                bool reOriented = true;
                FTopicID = TopicExists(*FModule, FTopic, fuzzy, reOriented, true, true, false);
            } else if (dynamic_cast<TCommentary*>(FModule)) {
                FBCVR = _BCVRFromStr(FTopic);
                if (FBCVR != BCVR0)
                    FTopicID = TVerseKeys(*FModule).CommentExistExact(FBCVR);
            }
        }
        if (FTopic.isEmpty() && FTopicID != 0 && IsDictionaryFamily(FModule))
            FTopic = FModule->GetTopicSubject(FTopicID);
    }

    if (!GetIsTextLink() && !isCommand)
        FValid = FTopicID != 0;
}

QString TURLData::GetTextRTF() const
{
    return GlobalUtils::UnicodeToRTF(FTextRTF);
}

bool TURLData::IsQvURL(const QString& text)
{
    return text.contains(kScheme);
}

bool TURLData::IsQvURL(const TRichPart& rvd, int ItemNo)
{
    const QList<TRichItem> items = rvd.items();
    if (ItemNo < 0 || ItemNo >= items.size())
        return false;
    return IsQvURL(items[ItemNo].tag());
}

// ---------------------------------------------------------------------------

IURLData ParseQvUrl(const QString& url, TModule* SelfModule, const QString& BViniSection, bool OnlyBasicParsing)
{
    return IURLData(new TURLData(url, SelfModule, BViniSection, OnlyBasicParsing));
}

IURLsData ParseQvURLs(const QString& url, TModule* SelfModule, const QString& BViniSection, bool OnlyBasicParsing)
{
    // Each further text is shorter than the one before (it lacks that text's
    // link), so the walk ends.
    IURLsData links{ParseQvUrl(url, SelfModule, BViniSection, OnlyBasicParsing)};
    while (!links.last()->GetExtraURLs().isEmpty())
        links.append(ParseQvUrl(links.last()->GetExtraURLs(), SelfModule, BViniSection, OnlyBasicParsing));
    return links;
}

std::optional<TBCVR> QvBibleLinkRange(const QString& link)
{
    const std::optional<TLinkMatch> m = MatchLink(SplitLinkParts(link).link);
    if (!m || !IsBibleMatch(*m))
        return std::nullopt;
    const TBCVRs ranges = ReadRanges(m->params);
    if (ranges.isEmpty() || ranges.first().fBCV.isZero())
        return std::nullopt;
    return ranges.first();
}
