#pragma once
// The installed fonts as the program offers and tests them: the list of
// families for the font pickers, whether a family is a symbol font, and
// whether a font has glyphs for a text. (Whether a family is fixed-pitch is
// asked through the core services, see IsFixedPitchFont in qvScripts.h.)
//
// The list holds one entry per family under an English name: a family whose
// name is written in another script (the desktop gives the name in the
// reader's language, e.g. Chinese names on a Chinese desktop) is listed
// under the English family name its font file carries, and the entry keeps
// the name it came under. The English name is read from the font's OpenType
// "name" table; the table comes from a file anyone can install, so every
// offset in it is checked before it is read.
//
// The list is built on first use and kept for the run: fonts installed
// later appear after a restart (fonts found beside modules are added before
// it is first built). User-interface thread only.

#include <QByteArray>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

// How a listed family was named by the desktop. Both fields are set only for
// a family listed under another name than the one it was enumerated with.
struct TFontData {
    QString OrigName;     // the name the desktop enumerated
    QString EnglishName;  // the name listed instead
};

struct TFontListItem {
    QString Name;
    std::optional<TFontData> Data;  // none for "Default"
};

namespace FontUtils {

// A family name made only of these needs no English name.
inline constexpr char16_t ENGLISH_LETTERS[] = u"abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789 -";

// "Default" (the interface font) and every installed family once, sorted
// without case. Empty without a QGuiApplication.
const QList<TFontListItem>& GetFontsW();
// The family has a symbol character map.
bool IsSymbolFont(const QString& family);
// Every UTF-16 code unit of the text has a glyph in the font (a surrogate
// half never has). False for a family that is not installed, or one without
// any glyph; an empty text is supported by any other. The font's supported
// ranges are read once per name and kept for the run.
bool FontSupportsGlyphs(const QString& text, const QString& fontName);
// How many fonts FontSupportsGlyphs has kept the ranges of.
qsizetype FontCacheCount();

// The English family name of an installed face: empty when the face is not
// installed, its font has no such name, or its "name" table is missing or
// damaged.
QString EnglishFamilyName(const QString& face);
// The English family name in an OpenType "name" table: the typographic
// family (name 16) before the family (name 1), each first in Windows
// US English (platform 3, language 0x409), then in Macintosh English
// (platform 1, language 0). Empty when none is there or can be read.
QString EnglishFamilyNameFromTable(const QByteArray& table);
// Every family name (16 and 1) the table holds that can be decoded, in any
// language.
QStringList FamilyNamesFromTable(const QByteArray& table);

}  // namespace FontUtils

// Replaces the face names the desktop enumerates for the life of a scope and
// builds the font list again from them (tests); the list is built again from
// the desktop's faces afterwards.
class TScopedFontFaces {
public:
    explicit TScopedFontFaces(QStringList faces);
    ~TScopedFontFaces();
    TScopedFontFaces(const TScopedFontFaces&) = delete;
    TScopedFontFaces& operator=(const TScopedFontFaces&) = delete;

private:
    std::optional<QStringList> FSaved;
};
