#pragma once
// Word study: everything the program knows about one word of a Bible view.
//
// When the pointer rests on a word (hover mode) or the reader asks for a
// word study from the context menu, the view gathers the word's original
// form, transliteration and gloss, morphology, Strong's numbers, lemmas and
// homonyms with their dictionary entries, and dictionary articles for the
// word (TfmBibleView::WordStudyView, defined in qvWordStudy.cpp). In hover
// mode the result is shown in the shared tip window; a word study is handed
// to the main window, which keeps it as a topic of the word-study book.
//
// The gathering runs in three stages, each usable on its own:
//   * BuildWordStudySections turns the word's tag into the popup entries in
//     the order of "dbv.word.popup.order": "qv://" texts, either text links
//     ("qv://*.*?txt=...") or dictionary links ("qv://module?t=topic"). It
//     reads its input and the bound word-database services only, so the
//     orders, groups and switches are tested without a view or a database.
//   * TWordStudyRecords parses the entries into records (a module and topic
//     to draw, or a text alone) and crops topics that name two anchors into
//     temporary in-memory dictionaries, which it owns and frees with itself:
//     however a study ends, nothing temporary stays behind.
//   * WordStudyCacheId names what the records would show. The tip window
//     keeps the id of what it shows, so a second hover over the same word
//     renders nothing; the view keeps the id of the last study it handed
//     over, so the same study is not handed over twice in a row.
//
// The busy guard. Only one word study or statistics search runs at a time.
// g_WordStudy is a lock word changed only by atomic operations: the view
// takes it, and whoever finishes the run (the main window, or a Bible search
// on its worker thread) releases it. A run the view takes is held by a
// TWordStudyRun while it is handed over: when the hand-over does not happen
// (nobody listens to the event, the handler raises), the run releases the
// guard again, so a failure never leaves word study disabled.
//
// Identity in the cache id. A record's module enters the id by the module's
// serial number (TModule::Serial), which no other module object of the run
// shares and which, unlike an address, is never reused for another module.
// A cropped topic enters by the module and topic it was cut from, with its
// two anchors: the temporary dictionary is new at every hover, and the same
// cut must give the same id.
//
// What the word study asks of the program above the views is bound once by
// the start-up code and by tests with fakes: the tip window is the one the
// link popups use (TReaderLinkServices, qvReaderLinks.h; without one, hover
// shows nothing and a word study is drawn into a document of its own for
// the hand-over); the word databases' state and glosses come through the
// render services (qvRenderServices.h), which the markup converter shares;
// their word lists through TWordStudyServices.
//
// User-interface thread only, except the guard, which any thread may release.

#include "qvRenderServices.h"
#include "qvServiceSlot.h"

#include <QList>
#include <QPoint>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>
#include <vector>

class QWidget;
class TMemDictionary;
class TMemIniFile;
class TModule;
class TRichDoc;
class TRichItem;
class TRichStyleSheet;
class TVolume;

// ---- The busy guard ----

class TWordStudy {
public:
    TWordStudy() = default;
    TWordStudy(const TWordStudy&) = delete;
    TWordStudy& operator=(const TWordStudy&) = delete;

    // True when this call took the guard (it was free).
    bool TryStartBusy();
    // Frees the guard, whoever holds it.
    void ResetBusy();
    bool IsBusy() const;

private:
    std::atomic<int> FLockWord{0};  // 0 free, 1 busy
};

// The one guard of the program. A plain object with a constant start, so it
// exists before anything can ask it and needs no order of creation.
extern TWordStudy g_WordStudy;

// A run that tries to take the guard. Unless the run was handed over to
// whoever finishes it, the guard is released when the run object ends,
// also when an exception leaves the scope.
class TWordStudyRun {
public:
    explicit TWordStudyRun(TWordStudy& guard) : FGuard(guard), FTaken(guard.TryStartBusy()) {}
    ~TWordStudyRun()
    {
        if (FTaken && !FHandedOver)
            FGuard.ResetBusy();
    }
    TWordStudyRun(const TWordStudyRun&) = delete;
    TWordStudyRun& operator=(const TWordStudyRun&) = delete;

    bool Taken() const { return FTaken; }
    // The receiver now releases the guard.
    void HandOver() { FHandedOver = true; }

private:
    TWordStudy& FGuard;
    bool FTaken;
    bool FHandedOver = false;
};

// ---- Cache ids ----

namespace WordStudyHash {
// The ELF hash of the integer's four little-endian bytes.
quint32 HashInt(qint32 value);
// The ELF hash of the text's UTF-16 code units, little-endian; 0 for an
// empty text. The top four bits of an ELF hash are always clear.
quint32 HashWStr(const QString& text);
}  // namespace WordStudyHash

// ---- Services ----

// The fields of the word records of a word database.
enum class TWordDbField { Lemma = 1, Strongs = 2 };

struct TWordStudyServices {
    // The values of a field of the word's records in the word dictionary of
    // the database (Strong's numbers or lemmas); asked only when the
    // database is loaded and ready. Unbound: none.
    std::function<QStringList(TOrigLng lng, const QString& word, TWordDbField field)> WordDbWordField;
    // The first lemma of a Strong's number in the database's Strong's
    // dictionary; asked only when loaded and ready. Unbound: none.
    std::function<QString(TOrigLng lng, const QString& strong)> WordDbLemmaOfStrong;
};

std::shared_ptr<const TWordStudyServices> WordStudyServices();
void BindWordStudyServices(TWordStudyServices services);
class TScopedWordStudyServices : public TScopedServices<TWordStudyServices> {
public:
    explicit TScopedWordStudyServices(TWordStudyServices services);
};

// ---- Stage 1: the entries ----

// The options of the view's section that shape the popup. The switches of
// the sections (shown, shown on hover) take their ".int" form in an
// interlinear view; the order and the Ctrl-only switches are shared.
struct TWordStudyOptions {
    QString order = QStringLiteral("1234567");
    bool origWord = true, origWordCtrl = false;
    // Sections 2..7 (index 0..5: transliteration, gloss, morphology,
    // Strong's, lemma, lemma transliteration).
    bool feature[6] = {true, true, true, true, true, true};
    bool popup[6] = {false, true, false, false, false, false};
    bool ctrl[6] = {false, false, false, false, false, false};
    bool stats = true;
    bool lookup = false, lookupCtrl = false, lookupAll = false, lookupLemma = true, lookupSame = true;
    int statsSortMethod = 1;
    bool wordStudy = false;  // hovering makes a word study

    static TWordStudyOptions Read(const TMemIniFile* ini, const QString& section, bool interlinear);
};

// The dictionaries the Bible of the word names (module ids; empty: the
// view's default, written as a placeholder).
struct TWordStudyDictionaries {
    QString morph, strongsH, strongsG, lemmaH, lemmaG;
    static TWordStudyDictionaries Of(const TVolume* vol);
};

struct TWordStudyInput {
    QString tag;       // the word item's tag
    QString itemText;  // the word item's text
    bool wordStudy = false;  // false: hover mode
    bool ctrl = false;       // the Ctrl state (always true for a word study)
    bool interlinear = false;
    TWordStudyOptions options;
    TWordStudyDictionaries dicts;
    // Strong's number -> lemma (TfmBibleView::StrongsToLemma); may be unset.
    std::function<QString(const QString& strong)> strongsToLemma;
};

struct TWordStudySections {
    QStringList entries;     // "qv://" texts, in display order
    QString origWord;        // "_ORIGWORD_", else the item's text
    QString trimmedOrigWord; // before the first "\par"
    QString statsPattern, statsWord;
    // Entries that only repeat the hovered text itself (the original-word
    // section of a word without an original word of its own): a popup of
    // nothing else tells the reader nothing and is not shown.
    int echoes = 0;
};

TWordStudySections BuildWordStudySections(const TWordStudyInput& in);

// The text the study takes as the word of an item, offset characters into
// it: the item's whole text when its tag carries word data (an original
// word, Strong's numbers, morphology or lemmas belong to the whole run);
// otherwise, in a run of plain text (a Bible without word tags keeps whole
// verses in one run), the word at offset. Empty when offset is between
// words.
QString WordStudyItemText(const QString& tag, const QString& text, int offset);
// The tag of the word offset characters into item index, with the Strong's
// numbers of the number links that follow the word in its line
// ("_STRONG_G25|" ...); the tag as it is when the word carries word data of
// its own, is not the last word of its run, or is followed by no number.
QString TagWithTheWordsNumbers(const QString& tag, const QList<TRichItem>& items, int index, int offset);
// A number alone in a run without word data (a verse or chapter number) is
// not a word: no popup, no study.
bool IsBareNumber(const QString& tag, const QString& text);

// ---- Stage 2: the records ----

struct RenderRec {
    TModule* md = nullptr;  // null: a text entry (ExtraMsg is the text)
    int tid = 0;
    QString Anchor, Anchor2;
    QString ExtraMsg;        // rich text shown above the topic; a text entry itself
    bool FreeAtEnd = false;  // md is a cropped copy the records own
    // Where a cropped record was cut from (its identity in the cache id).
    TModule* srcMd = nullptr;
    int srcTid = 0;
};

class TWordStudyRecords {
public:
    TWordStudyRecords();
    ~TWordStudyRecords();  // frees every FreeAtEnd module
    TWordStudyRecords(const TWordStudyRecords&) = delete;
    TWordStudyRecords& operator=(const TWordStudyRecords&) = delete;

    // The style sheet a cropped topic is drawn with; a book sheet unless set.
    std::shared_ptr<TRichStyleSheet> CropStyles;

    // One entry: only a valid book link that asks for a popup adds a record.
    void AddPopupUrl(const QString& url, const QString& iniSection);
    // Every link of a word's tag (when the first is a valid book link that
    // asks for a popup), with the tag's markers as the extra message.
    void AddTagLinks(const QString& tag, const QString& iniSection);
    void AddTopic(TModule* md, int tid);

    const std::vector<RenderRec>& Records() const { return FRecs; }
    bool IsEmpty() const { return FRecs.empty(); }

private:
    void Add(const QString& urlOrTag, const class TURLData& link);
    std::vector<RenderRec> FRecs;
    std::vector<std::unique_ptr<TMemDictionary>> FOwned;
};

// The part of topic tid of md from checkpoint anchor up to the next
// checkpoint anchor2 ("_NEXT_": any), as the RTF content of the one topic of
// a new in-memory dictionary named after the topic's subject. False (and
// nothing made) when the topic cannot be drawn or stored; a topic that
// lacks the anchors is kept whole.
bool CropTopic(TModule* md, int tid, int& newTid, std::unique_ptr<TMemDictionary>& tmpMd, const QString& anchor2,
               const QString& anchor, const std::shared_ptr<TRichStyleSheet>& styles);

// ---- Stage 3: the id and the drawing ----

quint32 WordStudyCacheId(const std::vector<RenderRec>& recs, bool shift, const QString& studyWord,
                         const QString& statsPattern, const QString& statsWord, int sortMethod,
                         const QString& volumeModuleId);

// Draws the records one after another as the book views draw a list of
// topics; a text entry is drawn from its rich text.
void RenderWordStudyRecords(TRichDoc& doc, const std::vector<RenderRec>& recs);

// Appends the statistics heading: the word (text style 5 Greek, 6 Hebrew,
// 7 other; paragraph style 1), then "rc_statistics" (9; 2).
void AppendStatisticsHeading(TRichDoc& doc, const QString& statsWord);
