#pragma once
// Message texts by key, and the choice of the interface language.
//
// A key is looked up in the current language file first; a key that file
// lacks comes from the English file (the languages folder's "english.lng",
// else the built-in one), and a key found nowhere gives "...".

#include <QByteArray>
#include <QLocale>
#include <QString>

QString _rc(const QString& key);
QString _rcw(const QString& key);
// A whole section of the language file as text (lines joined by CR LF),
// falling back to the English file's section.
QString _rcw_section(const QString& section);

// A key of any section: from the current language file, else from the
// English file's section, else def.
QString _rcw_key(const QString& section, const QString& key, const QString& def = QString());

// The bytes of the built-in English language file.
QByteArray DefaultLanguageFileBytes();

// The language to use at start: [general] "lang" when set, else the first
// language file of folder whose "langid" is the user's language, else
// "english"; the choice is written to [general] "lang".
QString getLang(const QString& folder);
// The Windows language identifier of the user's locale (1033 for en-US).
int UserDefaultLangID();
// The language of a Windows language identifier (AnyLanguage when unknown).
QLocale::Language LanguageFromLangID(int lcid);

// The chapter-verse separator of shown references and the digits of shown
// numbers follow the current language: CH_VS_SEP := its
// "chapter.verse.separator" (":" when no language file has one or it is
// empty);
// LOCALIZED_DIGITS := its "digits" when that has exactly ten characters,
// else it stays. Runs at start and again whenever the language changes.
void ApplyLanguageDigitsAndSeparator();

// Start and end of the localization: the core and g_polMgr, the language
// folder (the program folder, or the cache with the built-in English file
// when the program folder has no language file) and the current language.
void qvLocalizationInitialize();
void qvLocalizationFinalize();
// Forgets the English texts read so far (tests switch folders).
void ResetEnglishMessages();
