#pragma once
// Translation of the user interface through language files.
//
// A language file ("English.lng", "Deutsch.lng", ...) is a UTF-8 INI file.
// Its section "Messages" holds the message texts looked up by key; a section
// named after a form's class holds that form's texts as property paths:
//
//     [TfrmWait]
//     lblStatus.Caption='Please wait...'
//     vt.Header.Columns.(0).Text=Title
//
// The first name of a path is a property of the form or the objectName of a
// widget or action anywhere inside it; further names walk on from there. The
// property names are those the files have always used (Caption, Hint, Text,
// Items, Lines, ...); the table in bsPolyglotUn.cpp maps each to its Qt
// setter, and any other name is tried as a Qt property.
//
// The widget setters live in the widgets library (qvFormTranslator.h),
// reached through the core services.
//
// Forms set their English texts in code. The translator remembers the text a
// property had before it first changed it, so switching back to a language
// that does not mention the property restores it.
//
// One core per process holds the folder, the list of languages and the open
// file of the current language; managers register with it, translators (one
// per form) register with a manager. A change of language tells every
// manager, which translates all its translators, in registration order.

#include "qvMemIniFile.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QRecursiveMutex>
#include <QStringList>
#include <QVariant>
#include <functional>
#include <memory>

class TbsPolyglotManager;
class TbsPolyglotTranslator;

// Decodes a value written in the form-file string syntax: 'quoted pieces'
// with '' for a quote, joined by #nnn character codes. Plain text (not
// starting with a quote or '#') is taken as it stands. A value shorter than
// two characters and a malformed literal give an empty text; a bad character
// code raises EConvertError ("Invalid character code").
QString ConvertDFMStringToString(const QString& value);

class TbsCorePolyglot {
public:
    static TbsCorePolyglot* GetCorePolyglot();
    // Made by the localization unit at start, freed at its end.
    static void CreateCore();
    static void FreeCore();

    QString LangsDir() const;
    // Rescans the folder's "*.lng" files (names compared without case) and
    // selects the previous language again.
    void SetLangsDir(const QString& folder);
    QString CurrentLang() const;
    // Opens the named language (empty closes it) and retranslates everything.
    void SetCurrentLang(const QString& name);
    void InitializeLang(const QString& name);
    QStringList Langs() const;
    // The file of a language, found without regard to case; empty when none.
    QString LangFilePath(const QString& name) const;
    // A language that stays offered whatever the languages folder holds: a
    // file of that name in the folder wins, else path serves. Takes effect at
    // once and on every rescan; an empty name drops it.
    void SetBuiltInLang(const QString& name, const QString& path);

    QString GetString(const QString& section, const QString& key, const QString& def) const;
    QString GetSectionAsString(const QString& section, const QString& def) const;
    // Whole lines of a section of the current file (for sections whose lines
    // are not key=value pairs).
    QStringList GetSectionLines(const QString& section) const;

    void RegisterManager(TbsPolyglotManager* m);
    void UnRegisterManager(TbsPolyglotManager* m);
    // Applies the current file's section for root's class to root.
    void TranslateFromSection(QObject* root, TbsPolyglotTranslator* translator);

private:
    TbsCorePolyglot();
    void DoLangChanged();
    void AddBuiltInLang();

    mutable QRecursiveMutex FFileLock;
    mutable QRecursiveMutex FManagerLock;
    QStringList FLangs;
    QHash<QString, QString> FLangFiles;  // folded name -> path
    QList<TbsPolyglotManager*> FManagers;
    QString FLangsDir;
    QString FBuiltInName, FBuiltInPath;
    QString FCurrentLang;
    std::unique_ptr<TMemIniFile> FFile;
};

class TbsPolyglotManager : public QObject {
public:
    explicit TbsPolyglotManager(QObject* parent = nullptr);
    ~TbsPolyglotManager() override;

    QString CurrentLang() const;
    void SetCurrentLang(const QString& name);
    QString LangsDir() const;
    void SetLangsDir(const QString& folder);
    int LangCount() const;
    QString Langs(int index) const;

    void RegisterTranslator(TbsPolyglotTranslator* t);
    void UnRegisterTranslator(TbsPolyglotTranslator* t);
    // Translates every registered translator, between the two events.
    void NotifyLangChanged();

    std::function<void(const QString& oldLang, const QString& newLang, bool& cancel)> CurrentLangChanging;
    std::function<void(const QString& oldDir, const QString& newDir, bool& cancel)> LangsDirChanging;
    std::function<void()> BeforeAllTranslate;
    std::function<void()> AfterAllTranslate;

private:
    QList<QPointer<TbsPolyglotTranslator>> FTranslators;
};

// Placed on every form (as a child named "polTr"): translates the form now
// and after every change of language.
class TbsPolyglotTranslator : public QObject {
public:
    explicit TbsPolyglotTranslator(QObject* form);
    ~TbsPolyglotTranslator() override;

    void SetManager(TbsPolyglotManager* manager);
    TbsPolyglotManager* Manager() const { return FManager; }
    void Translate();

    std::function<void()> BeforeTranslate;
    std::function<void()> AfterTranslate;

    // Used while a section is applied: remembers a property's value before
    // its first change, keyed by the full property path.
    void RememberOriginal(const QString& fullKey, std::function<void()> restore);
    void RestoreOriginals();
    // Problems met during the last translation (bad values, unknown names).
    const QStringList& Problems() const { return FProblems; }
    void AddProblem(const QString& p) { FProblems << p; }

private:
    QPointer<TbsPolyglotManager> FManager;
    QHash<QString, std::function<void()>> FOriginals;
    QStringList FOriginalOrder;
    QStringList FProblems;
};

extern TbsPolyglotManager* g_polMgr;
