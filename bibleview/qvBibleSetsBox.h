#pragma once
// The parts of a Bible view's set handling that need no view: how the Bible
// box ranks the Bibles for what the reader typed, and how a secondary Bible
// leaves the saved comparison. The view's own side (the sets drop-down, the
// set popup, the box's handlers, the comparison commands) is in
// qvBibleSetsBox.cpp beside these.

#include <QList>
#include <QString>

class TMemIniFile;

namespace BibleBox {

// What the box knows of a Bible.
struct TBibleName {
    QString description;
    QString longDescription;
};

// The text the box lists for a Bible: its description, followed by
// " (" + long description + ")" when that differs.
QString DisplayText(const TBibleName& name);

// The indices of names to list for typed, in list order: first every Bible
// whose description starts with typed, then every other one whose display
// text holds typed anywhere; both without regard to case, each group in the
// order of names.
QList<int> Rank(const QList<TBibleName>& names, const QString& typed);

}  // namespace BibleBox

// The saved comparison in a view's section: "dbv.par.vol.title." + n +
// suffix, n = 0 the base and 1 .. count-1 the secondary Bibles, the count
// under "dbv.par.vol.title.cnt" + suffix.
namespace ParCompare {
inline const QString TitleKey = QStringLiteral("dbv.par.vol.title.");
inline const QString CountKey = QStringLiteral("dbv.par.vol.title.cnt");
inline const QString NoTitle = QStringLiteral("THERE_WAS_NO_VOL_TITLE");
}  // namespace ParCompare

// Takes title out of the secondary Bibles: the others (and no empty slot
// marker) close up from index 1 on and the count becomes their number + 1.
// Entries above the new count stay in the store; the count bounds every
// reader. The base is not touched.
void RemoveParSecondary(TMemIniFile& ini, const QString& section, const QString& suffix, const QString& title);
