#pragma once
// Every copy of verses in the program ends here: the saved copy format of
// section "CopyVerses", the choice between a silent copy and the copy
// window, and the clipboard.
//
// The clipboard renders on request. A copy puts a TVersesMimeData on the
// clipboard that only names its formats ("text/rtf", "application/rtf",
// "text/plain"); the document is composed (RenderVersesAsRTF) when another
// program, or this one, asks for a format, from the pending copy TVCRec and
// the "CopyVerses" settings of that moment. The pending copy holds the
// Bibles by key (TVolumeManager::VolumeKey, unique per file: two texts may
// share a title), never by pointer: a Bible closed or reloaded before the
// paste is looked up again (its new instance renders) or, gone, gives an
// empty render. Before the program quits, FlushPendingCopy renders every
// offered format once more into the clipboard object, so that a clipboard
// manager taking over the selection at exit still gets the text.
//
// The Windows locale and ANSI formats have no counterpart here: the keys
// "clipboard.format.bible.unicode" and "clipboard.format.bible.text" of
// section "general" both offer "text/plain" (UTF-8, no terminating NUL).
//
// The copy window opens instead of a silent copy when Ctrl is held (read
// through a seam, CopyKeyState) unless g_CopyVersesIgnoreCtrl is set; a
// list copy also needs Shift released.
//
// A copy of more than g_LazyCopyVerses verses is composed when it is made,
// in steps between the window's events, and reaches the clipboard whole
// once written (see "Long copies" in the .cpp); a later copy replaces it.
//
// User-interface thread only.

#include "qvVersification.h"

#include <QHash>
#include <QList>
#include <QMimeData>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class TMemIniFile;
class TVolume;
using TVolumes = QList<TVolume*>;

inline constexpr char kCopyVersesSection[] = "CopyVerses";

// One copy format: the keys of section "CopyVerses" and of each saved set
// "CopyVerses:N" (which adds a name).
struct TCopyVersesSettings {
    QString name;  // saved sets only
    int style = 1;
    bool headerOn = false;
    bool footerOn = false;
    QString headerPat = QStringLiteral("%r (%t)%n");
    QString footerPat = QStringLiteral(" (%r, %t)");
    QString before = QStringLiteral("%b %c:%v ");
    QString after = QStringLiteral("%n");
    QString chapter;
    bool shortNames = true;  // "alias" 3; any other value: full names
    int fontSize = 10;
    int headerRelFontSize = 1;
    int footerRelFontSize = -2;
    bool asTextOnly = false;
    bool refsOnly = false;
    bool boldNonVerse = true;
    bool noStep4ForSingleVerse = false;

    int bookAlias() const { return shortNames ? 3 : 1; }
    bool operator==(const TCopyVersesSettings&) const = default;
};

// The sizes the window offers; values read from a file are kept inside.
inline constexpr int kCopyFontSizeMin = 4, kCopyFontSizeMax = 120;
inline constexpr int kCopyRelFontSizeMin = -20, kCopyRelFontSizeMax = 20;

// Reads a format. footerDefault: "footer" when the key is missing (true for
// the silent copy, false in the window and in saved sets). One pair of
// surrounding quotes is stripped from "before", "after", "chapter" and
// "footer.pat", and from "header.pat" too when stripHeaderQuotes. Sizes are
// clamped to the window's ranges. A null ini gives the defaults.
TCopyVersesSettings ReadCopyVersesSettings(const TMemIniFile* ini, const QString& section, bool footerDefault,
                                           bool stripHeaderQuotes);
// Writes a format: "before", "after", "chapter" and "footer.pat" in double
// quotes, "header.pat" bare, "alias" 3 or 1; "name" only when withName.
void WriteCopyVersesSettings(TMemIniFile* ini, const QString& section, const TCopyVersesSettings& s, bool withName);

// Every verse of every range, in order, each a single-verse range; a range
// with a bad end gives its first verse only. vols: one Bible per range or
// one for all; the result holds one Bible per verse (outVols) when given.
TBCVRs SplitIntoSingleVerses(const TBCVRs& ranges, const TVolumes& vols = {}, TVolumes* outVols = nullptr);

// One verse: a list of exactly one entry, or a range, whose end is none or
// its start.
bool IsOneVerseCopy(const TBCVR& bcvr, const TBCVRs& bcvrs);

// The pending copy: what a later render request composes.
struct TVCRec {
    QStringList vols;  // Bible keys (VolumeKey); in list mode one per entry
    TBCVR bcvr{};
    TBCVRs bcvrs;
    int bookAlias = 3;
    QString txtBefore, txtAfter, txtChapter, header, footer;
    bool DisableCM = true;
    QString iniSection;  // the Bible view section the verse text follows
};

// Verses a pending copy composes (list entries, or the range's verses).
int PendingCopyVerses(const TVCRec& rec);

// Copies of more verses than this are composed at once, in steps (see the
// head); fewer are composed when asked for.
extern int g_LazyCopyVerses;

// Whether a long copy is being composed or written, with its progress.
bool LongCopyRunning(int* done = nullptr, int* total = nullptr);
// then runs on context's thread, queued, once the copy made last is on the
// clipboard: at once when it is (a short copy), else when the long copy
// being composed gets there; never when that copy is replaced by another
// or fails.
void AfterPendingCopy(QObject* context, std::function<void()> then);

// Output formats of a render.
enum TCopyOutFormat : int { cofRTF = 1, cofText = 3 };

// The document of a pending copy in RTF or as UTF-8 text, with the
// "CopyVerses" settings of now. Empty when a Bible of the copy no longer
// exists or the patterns fail (traced; nothing is raised).
QByteArray RenderPendingCopy(const TVCRec& rec, int outFormat);

// The clipboard's object of one copy: names the formats, renders each on
// the first request and keeps it.
class TVersesMimeData : public QMimeData {
    Q_OBJECT
public:
    TVersesMimeData(std::shared_ptr<const TVCRec> rec, QStringList formats);
    // A copy composed already: its RTF and text.
    TVersesMimeData(QStringList formats, const QByteArray& rtf, const QByteArray& text);
    QStringList formats() const override;
    bool hasFormat(const QString& mimeType) const override;
    // Renders every offered format now and lets the pending copy go.
    void Materialize();
    const TVCRec* Pending() const { return FRec.get(); }
    // How many documents were composed (for tests).
    int RenderCount() const { return FRenders; }

protected:
    QVariant retrieveData(const QString& mimeType, QMetaType type) const override;

private:
    QByteArray Bytes(const QString& mimeType) const;
    std::shared_ptr<const TVCRec> FRec;
    QStringList FFormats;
    mutable QHash<QString, QByteArray> FCache;
    mutable int FRenders = 0;
};

// The formats a copy offers under section "general" of ini: "text/rtf" and
// "application/rtf" unless asTextOnly or "clipboard.format.bible.rtf" is
// off; "text/plain" when "clipboard.format.bible.unicode" or
// "clipboard.format.bible.text" is on.
QStringList OfferedCopyFormats(const TMemIniFile* ini, bool asTextOnly);

// Announces a copy: records it and puts its formats on the clipboard
// (nothing is rendered yet). The clipboard monitor is paused meanwhile when
// DisableCM. RefsOnly has no effect of its own: the render reads
// "refs.only". False when there is no clipboard (nothing announced).
bool CopyVersesToClipboard(const TVolumes& vols, const TBCVR& bcvr, const TBCVRs& bcvrs, int bookAlias,
                           const QString& txtBefore, const QString& txtAfter, const QString& txtChapter,
                           const QString& header, const QString& footer, bool DisableCM, bool AsTextOnly,
                           bool RefsOnly);

// The copy in the saved format, or the copy window (see the head); also
// reached as class methods of the copy window (TfrmCopyVerses).
namespace VerseCopy {
// List copy: each entry keeps its Bible (vols one per entry, or one for
// all); ranges are split into single verses.
void CopyVersesToClipboardDefaults(const TVolumes& vols, const TBCVRs& bcvrs);
// The list copy when the caller has read the keys itself (the verse list
// view): the window when openWindow, else the silent copy.
void CopyVersesListOrOpenWindow(const TVolumes& vols, const TBCVRs& bcvrs, bool openWindow);
// Single-range copy: header and footer as saved unless forced off.
void CopyVersesToClipboardDefaults(const TVolumes& vols, const TBCVR& bcvr, bool forceNoHeader, bool forceNoFooter);
}  // namespace VerseCopy

// Renders the pending copy still on the clipboard into it (before quitting).
void FlushPendingCopy();
// The copy object the clipboard holds now when it is one of ours.
TVersesMimeData* CurrentVersesMimeData();

// What the copies ask of the program; bound by the start-up code, faked by
// tests. Members left empty answer as noted.
struct TCopyVersesHost {
    // The active Bible view's section; empty: "tlbx.bibleview.template".
    std::function<QString()> ActiveBibleViewIniSection;
    // A Bible by key (TVolumeManager::VolumeKey) for a copy of the verse
    // vindex; empty: the volume manager's VolumeFromKey.
    std::function<TVolume*(const QString& key, int vindex)> VolumeFromKey;
    // The Bibles the window offers; empty: the volume manager's, sorted.
    std::function<TVolumes()> AllVolumes;
    // The modifiers held now; empty: QGuiApplication::queryKeyboardModifiers.
    std::function<Qt::KeyboardModifiers()> KeyState;
    // Opens the copy window in preset mode (single verses and their Bibles)
    // and returns when it closes; empty: the program's window.
    std::function<void(const TVolumes& vols, const TBCVR& first, const TBCVRs& verses, const QString& section)>
        OpenPresetWindow;
};
void BindCopyVersesHost(TCopyVersesHost host);
const TCopyVersesHost& CopyVersesHost();
QString CopyIniSection();
TVolume* CopyVolumeFromKey(const QString& key, int vindex);
TVolumes CopyAllVolumes();
Qt::KeyboardModifiers CopyKeyState();
