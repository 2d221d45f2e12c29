#pragma once
// The content of a module's topics: the stored bytes, their type, alias
// topics, compression, the saved originals of edited topics, the fonts a
// module keeps or carries, export into files, and the plain and verse-link
// texts the search tables hold.
//
// One TTopicContent serves one open module (it keeps the module's caches:
// alias families, the preserved-font list, whether content_orig exists, the
// installed embedded fonts) and must not outlive it.
//
// Aliases
//   An alias topic ("meta" content) stands for another topic. Its content is
//   UTF-8 lines "meta=_qvmgc_", "type=link", "id=<target>" and optionally
//   "anchor=<bookmark>", separated by CR LF (or CR alone). Following an alias
//   is bounded: a chain that comes back to a topic already visited stops
//   there, and the alias that closed the loop answers for itself.
//
// All-or-nothing writes
//   Compressing or decompressing a module, restoring originals and dropping
//   the search tables each run in one module transaction together with their
//   config row: a failure anywhere (a damaged blob, a full disk) rolls back
//   and the file, the properties and the flags stay as they were. "vacuum"
//   only runs afterwards and only outside any transaction; a failed vacuum
//   reclaims no space but loses nothing.
//
// Content the program cannot read
//   "rvf" is the native format of another editor. It is never converted,
//   searched as text or overwritten here unless the caller asks for that
//   topic explicitly (UpdateContent); IsUnsupportedRichText tells the views
//   to show kUnsupportedRichTextNote instead.

#include "qvFaultSeam.h"
#include "qvModule.h"
#include "qvVersification.h"

#include <QByteArray>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>

class QTextDocument;

inline constexpr char kMetaRecPrefix[] = "meta=_qvmgc_";
inline constexpr char kUnsupportedRichTextNote[] = "unsupported rich-text format";
inline constexpr char kTotalLinkCountPrefix[] = "Total_LINK_Count:";

enum TMetaRecType { mrtUnknown, mrtLink };

struct TMetaRec {
    TMetaRecType Typ = mrtUnknown;
    int LinkTopicID = 0;
    QString LinkAnchor;
    bool Valid = false;  // a link with an integer id
};

struct TMetaLinkRec {
    int MetaLinkID = 0;   // the alias topic
    int MetaLinkPID = 0;  // the topic it was found under
    QString Subject;
    QString BkmAnchor;

    friend bool operator==(const TMetaLinkRec&, const TMetaLinkRec&) = default;
};
using TMetaLinkRecs = QList<TMetaLinkRec>;

// The text begins with the meta prefix (bytes or text).
bool IsMetaRec(const QByteArray& raw);
bool IsMetaRec(const QString& text);
TMetaRec ParseMetaRecord(const QString& text);
// The text of a link alias to the topic (and anchor, when given), CR LF lines.
QByteArray MakeMetaLinkRecord(int targetId, const QString& anchor = QString());

// "rvf": content this program cannot show or convert.
bool IsUnsupportedRichText(const QString& contentType);

// A name that is safe as one file name in a folder: path separators,
// characters Windows refuses, control characters and "%" itself become "%"
// and their decimal code; blanks and dots at the end are dropped; "" and
// names of only dots become "_"; long names are cut to 150 characters.
QString SafeExportFileName(const QString& name);
// A file extension from a content type: letters and digits only, at most
// 10; "bin" when nothing is left.
QString SafeExportExtension(const QString& contentType);

// ---- Verse-link text ----
// The ranges of "qv://" Bible links come from the book services
// (qvBookServices.h); while none is bound no target counts as a Bible link.

// Appends ",b.c.v" + linkNumberText for every verse of the range (across
// chapters and books by the fixed versification) or the single location.
void RefRangeToList(const TBCVR& range, const QString& linkNumberText, QStringList& list);
// The same for one link, read by the bound parser (nothing without one).
void RefStrToList(const QString& link, const QString& linkNumberText, QStringList& list);

// One hyperlink item of a document, in document order (cells included).
struct TDocLink {
    QString target;  // the item tag; empty for a link without target
    QString text;    // the item's text
};
// The verse-link text of the links: one ",b.c.v,n" line per verse, then
// "Total_LINK_Count:" + the number of links; empty without Bible links.
// Lines are separated by CR LF.
QString MakeRefDataStr(const QList<TDocLink>& links);
// The hyperlink items of a document: runs with an anchor, neighbouring runs
// of the same target joined, table cells walked in order.
QList<TDocLink> CollectDocumentLinks(const QTextDocument& doc);

class TTopicContent {
public:
    explicit TTopicContent(TModule& module) : FModule(module) {}
    ~TTopicContent();
    TTopicContent(const TTopicContent&) = delete;
    TTopicContent& operator=(const TTopicContent&) = delete;

    TModule& Module() const { return FModule; }

    // ---- Raw content and types ----
    // True with the stored bytes (decompressed) when the topic has a content
    // row; false for none and for database errors.
    bool GetContentRaw(int id, QByteArray& sRaw, bool FollowMetaLinks);
    // The same read, telling a topic without content (None) from one whose
    // content is there but cannot be read (Unreadable: a damaged blob, a
    // database error, an alias whose target cannot be read). Callers that
    // would write or delete on the strength of what they read ask this.
    enum class TRead { Found, None, Unreadable };
    TRead ReadContentRaw(int id, QByteArray& sRaw, bool FollowMetaLinks);
    // Whether a topic's content is small enough to be drawn while the reader
    // waits, read no further than that tells: the stored size, then at most
    // bound bytes inflated. Aliases are followed as GetContentRaw follows
    // them; a content too big is never read whole here.
    struct TProbe {
        TRead read = TRead::None;
        bool large = false;     // the content passes bound, stored or inflated
        int contentID = 0;      // the topic whose bytes are the content (aliases followed)
        int linkedID = 0;       // GetLinkedTopicID of the topic
        QString anchor;         // GetMetaLinkAnchor of the topic
        qint64 storedBytes = 0; // of the content's row
    };
    TProbe ProbeContent(int id, qsizetype bound);
    QString GetContentType(int id, bool FollowMetaLinks);
    bool IsContentTypeMeta(int id);
    bool IsMetaTopic(int id) { return GetContentType(id, false) == QLatin1String("meta"); }
    // Stores the type and sets the loaded topic's; false when not stored.
    bool SetTopicContentType(int id, const QString& type);
    TMetaRec GetMetaRecord(int id);
    int GetLinkedTopicID(int id);
    QString GetMetaLinkAnchor(int id);

    // ---- Alias families ----
    int MainTopic(int id, bool StartCache);
    TMetaLinkRecs GetAllMetaLinkRecsForTopic(int TopicID, bool SetCache, bool SubSubTopics,
                                             const QString& BkmAnchorPrefixFilter = QString());

    // ---- Writing ----
    // Replaces the topic's content (compressed when the module is); false on
    // a database error.
    bool UpdateContent(int TopicID, const QByteArray& DataRaw);
    // All-or-nothing (see above); false when nothing changed because of an
    // error. Compressing a compressed module does nothing and gives true.
    bool SetCompressed(bool flag);
    // Stores compressed.search.data also when the value is the current one.
    bool SetCompressedSD(bool flag);
    bool PrepareForDistribution();

    // ---- Originals of edited topics ----
    bool BackupOriginalContent(int TopicID);
    bool IsContentChanged(int TopicID);
    bool RestoreOriginalContent(int TopicID);
    bool RestoreOriginalContentAll();
    bool MakePermanentAllUserFormatting();

    // ---- Fonts ----
    bool GetPreserveFonts() const;
    bool SetPreserveFonts(bool flag);
    bool GetPreservedFonts(QStringList& list) const;
    bool SetPreservedFonts(const QStringList& list);
    bool PreserveFont(const QString& fontName);
    // Installs the fonts of table `fonts` for this run (once); each file
    // name is reduced to its base name and written only into the cache
    // folder. Errors are swallowed.
    void CheckEmbeddedFonts();
    void UnloadEmbeddedFonts();
    const QStringList& EmbeddedFontNames() const { return FEmbeddedFonts; }

    // ---- Export ----
    // Every loaded topic that is not an alias into a file of the folder; see
    // qvTopicContent.cpp for the names. Existing files are not overwritten:
    // such a topic counts as failed. failures (when given) gets the folder
    // and file name of each file not written.
    bool ExportContent(const QString& Path, bool UseSubFolders, QStringList* failures = nullptr);

    // ---- Search texts ----
    // Plain text of RTF content ("rtf" or empty type); empty for other types
    // (also "rvf", which cannot be read here).
    static QString GetSearchText(const QByteArray& sRaw, const QString& ct);
    // Verse-link text of RTF content.
    static QString GetSearchRefText(const QByteArray& sRaw, const QString& ct);
    // The stored verse-link text of a topic, empty when none.
    QString GetRefdataStr(int id);

#ifdef QV_FAULT_INJECTION
    // The fault seam of the all-or-nothing writes (qvFaultSeam.h): called
    // with the name of each step ("content", "content_orig", "config",
    // "search", "restore") before the transaction commits; an exception it
    // raises fails the write there.
    static TFaultSeam<const QString&>& FaultSeam();
#endif

private:
    bool IsCommentary() const { return FModule.GetModType() == mtCmt; }
    TRead GetContentRawImpl(int id, QByteArray& sRaw, bool follow, QSet<int>& seen);
    QString GetContentTypeImpl(int id, bool follow, QSet<int>& seen);
    bool ContentOrigExists();
    void CollectMetaLinks(int topicId, bool subSub, const QString& filter, TMetaLinkRecs& recs, QSet<int>& visited);
    // Runs work in one module transaction, rolling back on any exception.
    bool RunTransaction(const std::function<void()>& work);

    TModule& FModule;
    int FFamilyParent = -1;  // remembered by MainTopic; -1 none
    QString FMetaCacheKey;
    bool FMetaCacheSet = false;
    TMetaLinkRecs FMetaCache;
    std::optional<bool> FContentOrigExists;
    std::optional<QStringList> FPreservedFonts;
    bool FEmbeddedChecked = false;
    QStringList FEmbeddedFonts;
};
