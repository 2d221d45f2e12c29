#pragma once
// The languages the program has flags for, and the codes that name them.
//
// gc_LangCodes is the program's own list of 77 languages (mostly ISO 639-2
// codes, a few older ones such as "scr", and "br" for Brazilian Portuguese);
// the flag picture of row n is picture n of the flag image list. Modules
// name their language in many ways, so gc_AltLangCodes relates the
// bibliographic and terminological three-letter codes of ISO 639-2, and some
// older ones, to two-letter codes. It keeps the program's pairs as they are,
// duplicates included, because the order decides which row a code reaches;
// Greek is reached through both "el" and the old "gr".
//
// Lookups compare codes in lower case and answer -1 (or the code itself,
// for the name) when nothing matches.

#include <QString>
#include <QStringView>
#include <array>

struct TLangCodeRec {
    QStringView code;    // lower case
    QStringView nameEn;  // English name
    int imageIndex;      // the flag's picture in the flag image list (= the row)
};

struct TAltLangCodeRec {
    QStringView code3;  // a three-letter code (a few old pairs hold a two-letter one)
    QStringView code2;  // the two-letter code it stands for
};

extern const std::array<TLangCodeRec, 77> gc_LangCodes;
extern const std::array<TAltLangCodeRec, 267> gc_AltLangCodes;

// The row of gc_LangCodes for a code: the row whose code it is; with
// recurse, a two-letter code goes through the pairs to a three-letter code
// that has a row (the first pair in order that reaches one), and a
// three-letter code without a row goes through the pairs to its two-letter
// code and from there on. -1 when none.
int LangCodesArrayIndexFromLANGID(const QString& code, bool recurse);

// The flag picture for a language code, or a negative number.
int DataMod_ImageIndexFromLangID(const QString& code);
// The English name of a language code, or the code itself when unknown.
QString DataMod_LangNameEnFromLangID(const QString& code);
// The row (= flag picture) of an English language name as gc_LangCodes
// writes it, or -1.
int DataMod_ImageIndexFromLangName(const QString& name);
