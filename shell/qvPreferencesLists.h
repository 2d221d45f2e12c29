#pragma once
// The editors of the Preferences dialog whose loading and saving is more
// than one control per key: the Bible texts list's saving, the highlight
// colour list, the spelling dictionary list and the custom dictionary, the
// file types, the auto-start entry and the additional popup Bibles. The
// dialog (uFrmClipViewOptions.h) places them and calls them in its load
// and save order.
//
// User-interface thread only.

#include "qvColors.h"

#include <QList>
#include <QListWidget>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

class QLabel;
class QMenu;
class TMemIniFile;
class TVolume;
struct TBibleTextRec;

// ---- Bible texts ----

// What saving the Bible texts list changed.
struct TBibleTextsSaved {
    bool orderOrVisibilityChanged = false;
};
// Walks the rows top to bottom: visibility, order (only with saveOrder),
// short title (letter case ignored), font (case ignored) and size, each
// written to "bible:" + title and set on the volume when it differs.
// onRenamed and onFontChanged run per changed volume (the font callback
// once for a font and again for a size change).
TBibleTextsSaved SaveBibleTexts(const std::vector<TBibleTextRec>& rows, bool saveOrder, TMemIniFile* ini,
                                const std::function<void(TVolume*)>& onRenamed,
                                const std::function<void(TVolume*)>& onFontChanged);

// ---- Highlight colours ----

// The 15 highlight colours of the set that suits the list's background
// (dark or light), each row painted with its colour and "Sample Text #n".
// A click edits a row's colour, the right button offers "Default Highlight
// Colors".
class THighlightColorsList;

// ---- Spelling dictionaries ----

struct TSpellDctItem {
    QString path;
    QString language;
    bool enabled = true;
};
// "spell.dcts.known" (path|language|path|language...) against
// "spell.dcts.disabled" (path| path| ...); a final "|" adds nothing; paths
// compared without letter case.
QList<TSpellDctItem> ParseSpellDcts(const QString& known, const QString& disabled);
// Each unchecked path followed by "|"; empty when all are checked.
QString DisabledSpellDctsText(const QList<TSpellDctItem>& items);

// ---- File types ----

// The module extensions offered, in the list's order.
QStringList ModuleFileTypes();

// ---- Auto-start ----

// The desktop's auto-start entry of the program: "InTheBeginningWasQuorvel.desktop"
// in the user's auto-start folder ($XDG_CONFIG_HOME/autostart).
QString AutoStartEntryPath();
struct TAutoStartState {
    bool exists = false;     // an entry with a command was found
    bool start = false;      // its command runs this program
    bool minimized = false;  // with "-minimized" (letter case ignored)
};
TAutoStartState ReadAutoStart(const QString& programPath);
// Writes the entry (start) or deletes it; false when it could not be
// written.
bool WriteAutoStart(const QString& programPath, bool start, bool minimized);
