#pragma once
// The internal link scheme "qv://": the one grammar of every hyperlink the
// program writes into a document and of every internal link a module author
// writes into a topic.
//
//   qv:// [kind "."] module ["?" parameters] ["#" anchor]
//
//   kind        bible, cmt, dct, bk, book, map, media or "*"
//   module      a Bible title or module id, "*" (any Bible / no module), or
//               one of the special parts "[cmd]", "[self]", "[strong]",
//               "[lemma]", "[origgloss]", "[morph]"
//   parameters  Bible links: ranges in storage form ("b.c.v-b.c.v")
//               separated by ",", ";" or "|", plus "popup=" and "rpsid=";
//               other links: name=value pairs joined by "&" (t, tid, cmd,
//               txt, vid, popup) or a bare topic
//   anchor      a checkpoint name, optionally a second one after "#", "-"
//               or ":" ("-" alone: up to the next checkpoint, "_NEXT_")
//
// A link is stored as the tag of a hyperlink item, so one tag may carry
// further "|"-joined parts: marker words read by the views (qvDocVocabulary.h)
// and further links (ExtraURLs, walked by ParseQvURLs).
//
// Stored data
//   Module topics, the reader's notes and every user module keep these texts,
//   so the parser keeps to this grammar exactly, also where it is odd (a
//   range piece holding "_" anywhere is read in the underscore form only).
//   What it cannot use it ignores (unknown parameters, unknown markers), and
//   a link that cannot be followed parses as invalid; nothing raises.
//
// Outside text
//   Everything in a link may come from a module. Module ids and Bible titles
//   are only ever compared against the loaded modules and volumes; they never
//   form a path, a query text or a command. Only the commands listed below
//   are taken from a "cmd" parameter: a "[cmd]" link with any other command
//   (or none) is invalid, and on other links such a value is dropped, so no
//   caller can be led to run anything else a module writes.
//
// Threads
//   The pattern is compiled once and shared. A full parse reads the volume
//   and module managers and the Ctrl key, so it belongs to the user-interface
//   thread. QvBibleLinkRange, which the start-up code gives the book
//   modules (qvBookServices.h), touches neither and may run on their index
//   builders' threads.

#include "qvModule.h"
#include "qvVersification.h"

#include <QList>
#include <QString>

#include <memory>
#include <optional>

class TRichPart;
class TVolume;

// How a link asks for a popup preview.
enum TLinkStyle { LS_NEVER = 0, LS_ALWAYS = 1, LS_CTRL_PRESSED = 2 };

// The commands a link may carry: the book views act on the first three, the
// daily reading window on the last.
inline constexpr QStringView QV_CMD_LIST_TOPICS = u"ListTopics";
inline constexpr QStringView QV_CMD_ADD_NEW_TOPIC = u"AddNewTopic";
inline constexpr QStringView QV_CMD_ADD_NEW_COMMENT = u"AddNewComment";
inline constexpr QStringView QV_CMD_NEW_READING_PLAN = u"newrdp";

// What link parsing asks of the book-module manager. Links ask gModules
// (and name no module while it does not exist); the render services
// (LinkModules, qvRenderServices.h) may put another answerer in its place,
// which tests use to see exactly what is asked.
class ILinkModules {
public:
    virtual ~ILinkModules() = default;
    // The loaded module of that id whose kind matches (mtNone: any kind),
    // hidden modules included when asked; nullptr when none.
    virtual TModule* GetModule(const QString& id, TModType kind, bool hiddenAlso) const = 0;
    // The dictionaries of the reader's choice for a Bible view's configuration
    // section (empty: "general"); nullptr when none.
    virtual TModule* GetAStrongsHModule(const QString& section) const = 0;
    virtual TModule* GetAStrongsGModule(const QString& section) const = 0;
    virtual TModule* GetALemmaHModule(const QString& section) const = 0;
    virtual TModule* GetALemmaGModule(const QString& section) const = 0;
    virtual TModule* GetAGlossHModule(const QString& section) const = 0;
    virtual TModule* GetAGlossGModule(const QString& section) const = 0;
    virtual TModule* GetAMorphModule(const QString& section) const = 0;
};

class TURLData;
// A parsed link. Never null when it comes from ParseQvUrl or ParseQvURLs.
using IURLData = std::shared_ptr<const TURLData>;
using IURLsData = QList<IURLData>;

// Parses one link text (which may hold further "|"-joined parts).
// SelfModule (may be null) is the module whose topic holds the link: the
// target of "[cmd]" and "[self]". BViniSection is the configuration section
// of the Bible view the link is followed for; it picks the Strong's, lemma,
// gloss and morphology dictionaries. With OnlyBasicParsing a link to a module
// that is not loaded still counts as valid (its topic is not looked up).
IURLData ParseQvUrl(const QString& url, TModule* SelfModule = nullptr, const QString& BViniSection = QString(),
                    bool OnlyBasicParsing = false);
// Every "qv://" part of the text, in text order: the first link, then the
// links of its ExtraURLs one after another.
IURLsData ParseQvURLs(const QString& url, TModule* SelfModule = nullptr, const QString& BViniSection = QString(),
                      bool OnlyBasicParsing = false);

// One parsed link; it never changes after parsing. The volume and module it
// names are borrowed from their managers: use a parsed link at once and do
// not keep it across module reloads.
class TURLData {
public:
    bool GetValid() const { return FValid; }
    // Neither a Bible link nor a command link.
    bool GetIsBookLink() const { return FIsBookLink; }
    // A "txt" text to show.
    bool GetIsTextLink() const { return !FTextRTF.isEmpty(); }
    bool GetIsSelf() const { return FSelf; }
    TModule* GetModule() const { return FModule; }
    TVolume* GetVolume() const { return FVolume; }
    // The module part exactly as written.
    QString GetModuleTestID() const { return FModuleTestID; }
    // The first range of a Bible link, the "vid" range of another link or
    // the verse range of a commentary topic.
    TBCVR GetBCVR() const { return FBCVR; }
    // Every range of a Bible link in link order, zero ranges included.
    TBCVRs GetBCVRs() const { return FBCVRs; }
    QString GetTopic() const { return FTopic; }
    int GetTopicID() const { return FTopicID; }
    QString GetCommand() const { return FCommand; }
    // The "txt" text with every character above 127 written as "\uN?".
    QString GetTextRTF() const;
    bool GetPopup() const { return FPopup; }
    TLinkStyle GetPopupValue() const { return FPopupValue; }
    QString GetAnchor() const { return FAnchor; }
    QString GetAnchor2() const { return FAnchor2; }
    // The further "qv://" parts of the parsed text, joined by "|".
    QString GetExtraURLs() const { return FExtraURLs; }
    // Reading-plan session id; 0 none.
    int GetRPSID() const { return FRPSID; }

    // The same values under their property names.
    bool Valid() const { return GetValid(); }
    bool IsBookLink() const { return GetIsBookLink(); }
    bool IsTextLink() const { return GetIsTextLink(); }
    bool IsSelf() const { return GetIsSelf(); }
    TModule* Module() const { return GetModule(); }
    TVolume* Volume() const { return GetVolume(); }
    QString ModuleTestID() const { return GetModuleTestID(); }
    TBCVR BCVR() const { return GetBCVR(); }
    TBCVRs BCVRs() const { return GetBCVRs(); }
    QString Topic() const { return GetTopic(); }
    int TopicID() const { return GetTopicID(); }
    QString Command() const { return GetCommand(); }
    QString TextRTF() const { return GetTextRTF(); }
    bool Popup() const { return GetPopup(); }
    TLinkStyle PopupValue() const { return GetPopupValue(); }
    QString Anchor() const { return GetAnchor(); }
    QString Anchor2() const { return GetAnchor2(); }
    QString ExtraURLs() const { return GetExtraURLs(); }
    int RPSID() const { return GetRPSID(); }

    // The text contains "qv://" (case counting).
    static bool IsQvURL(const QString& text);
    // The tag of item ItemNo of the part contains "qv://"; false for an item
    // that is not there.
    static bool IsQvURL(const TRichPart& rvd, int ItemNo);

private:
    friend IURLData ParseQvUrl(const QString&, TModule*, const QString&, bool);
    TURLData(const QString& url, TModule* SelfModule, const QString& BViniSection, bool OnlyBasicParsing);

    void ParseBibleLink(const QString& params);
    void ParseOtherLink(const QString& kind, const QString& params, TModule* SelfModule,
                        const QString& BViniSection, bool OnlyBasicParsing);
    void SetPopupValue(int value);

    TBCVR FBCVR{};
    TBCVRs FBCVRs;
    TVolume* FVolume = nullptr;
    TModule* FModule = nullptr;
    QString FModuleTestID;
    bool FValid = false;
    QString FTopic;
    int FTopicID = 0;
    QString FCommand;
    QString FTextRTF;  // decoded, not yet RTF
    bool FIsBookLink = false;
    bool FPopup = true;
    TLinkStyle FPopupValue = LS_ALWAYS;
    QString FAnchor;
    QString FAnchor2;
    bool FSelf = false;
    QString FExtraURLs;
    int FRPSID = 0;
};

// The Bible-link reading the book modules need for their verse-link texts:
// the main range of a valid Bible link, nothing for a book or command link or
// an invalid one. The same steps as a full parse, without the look-ups of
// volumes, modules and keys that the range does not depend on, so it may run
// on any thread.
std::optional<TBCVR> QvBibleLinkRange(const QString& link);
