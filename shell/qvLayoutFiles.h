#pragma once
// Layout files and the small rules of the Layout menu that need no window.
//
// A layout file (".lyt") is UTF-8 text with a byte-order mark: the header
// line "_Quorvel_layout_", then the layout text, lines ending with CR LF. A
// file is given by the reader, so it is outside input: one that is no
// regular file, larger than MaxLayoutFileBytes, without the exact header
// line or not a whole layout yields nothing, with the reason, and the
// caller changes nothing. What the layout text says is checked where it
// is applied (the view numbers, their count per kind).
//
// The restore's progress texts are refreshed only when enough time went by
// since the last refresh (LytStatusDue), so a fast restore does not repaint
// the status bar at every step.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

namespace LayoutFiles {

// The first line of every layout file.
inline constexpr char kHeader[] = "_Quorvel_layout_";
// The file dialogs' filter.
inline constexpr char kFilter[] = "Quorvel Layout (*.lyt)";
// A larger file is refused unread.
inline constexpr qint64 MaxLayoutFileBytes = 1024 * 1024;
// Window and dock coordinates and sizes beyond this (the window system's
// own limit) are no arrangement a window can take.
inline constexpr qint64 MaxLayoutCoordinate = 32767;

// Why a file given for import yields no layout.
enum class TLayoutFileFault { None, NotAFile, TooLarge, Unreadable, Empty, NoHeader, NotUsable };

struct TLayoutFileRead {
    TLayoutFileFault fault = TLayoutFileFault::None;
    QString text;   // the layout text, when there is no fault
    QString error;  // the system's words, for Unreadable
};

// The bytes of a layout file for layout text (its lines end with CR LF
// whatever they ended with).
QByteArray FileBytes(const QString& layoutText);
// The layout text of a file's bytes (byte-order mark and header line
// removed, lines joined by CR LF); nothing when the first line is not
// exactly the header or the bytes exceed MaxLayoutFileBytes.
std::optional<QString> LayoutText(const QByteArray& bytes);
// A layout file read for import: anything but a regular file (a pipe, a
// device, a folder) and anything larger than MaxLayoutFileBytes is refused
// before it is opened; then the header and IsUsableLayout decide.
TLayoutFileRead ReadLayoutFile(const QString& path);
// Whether a layout text can be applied as a whole: it has the "general"
// section and a view or tree panel section, every view section has its
// panel section (the writer puts the panels after all views, so a cut
// text lacks them), and no window or dock coordinate or size is beyond
// MaxLayoutCoordinate.
bool IsUsableLayout(const QString& text);
// What the reader is told about a file that was not imported: the file and
// the reason.
QString ImportFailureText(const QString& path, const TLayoutFileRead& read);

// Where an export goes: folder + the chosen file name with every ".lyt"
// taken out + ".lyt" ("my.lyt.lyt" gives "my.lyt").
QString ExportPath(const QString& folder, const QString& fileName);
// The name an imported file's layout gets: the file name without folder
// and its last extension ("/x/Home.lyt" gives "Home").
QString ImportName(const QString& path);

// The name proposed for a new user layout: format ("User layout %d")
// filled with the smallest k from 1 that is no caption (case-sensitive).
QString ProposedName(const QStringList& captions, const QString& format);

// The saving progress at the component with 0-based index i of n:
// 100 / (n / (i + 1)), rounded to the nearest integer, halves to even.
int SavePercent(int i, int n);
// Whether a time-tested progress text is due: the accumulated milliseconds
// since the last refresh, or the step's own, in whole seconds (rounded,
// halves to even) are above 1 - from 1.5 s on.
bool LytStatusDue(qint64 sumMs, qint64 stepMs);

}  // namespace LayoutFiles
