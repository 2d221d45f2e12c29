#pragma once
// The program's data module: the picture lists every window draws from, the
// default rich-text style sheets, and the print and open dialogs all windows
// share. Made once at start (dataMod) before the main window.
//
// Picture lists are named sets of icons (TImageList), addressed by the names
// the forms have always used ("imgListPNGFlags", "imgListPNG16X16", ...).
// Their pictures are ours: icons of the desktop's icon theme, each with a
// small drawn stand-in for themes that lack it, added by the windows that
// use them; the flag list is filled here, one flag per row of gc_LangCodes
// in row order.
//
// A flag is the country flag of the language's main country, taken from the
// SVG flag set of the system (Debian's iso-flags-svg) through our own
// language-to-country table. Languages without a fitting country flag, and
// every language when the set or the SVG image plug-in is missing, get a
// badge drawn from the language code instead, so the list is always whole.
// Flags are read on first use: most runs show a handful of them.
//
// The style sheets start as plain sheets; the start-up code puts the
// renderers' sheets here, which views and tip windows then copy. Under a
// Windows emulation layer (never here, qvWineTools.h) or with [general]
// "no.uniscribe" the old program switched these sheets to plain text
// output unless "uniscribe.force.on" was set; the keys are still read and
// the decision kept in PlainTextOutput, but Qt's text layout is the only
// engine there is, so it changes no drawing.

#include <QIcon>
#include <QObject>
#include <QPixmap>
#include <QPointer>
#include <QSize>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class QFileDialog;
class QPrintDialog;
class QPrinter;
class TRichStyleSheet;
class TbsPolyglotTranslator;

// A named, ordered set of icons of one size. Pictures may be given as a
// function that makes them; it runs once, on the first request.
class TImageList : public QObject {
public:
    TImageList(const QString& name, QSize size, QObject* parent = nullptr);

    QSize IconSize() const { return FSize; }
    int Count() const { return int(FItems.size()); }
    // The icon at index, or a null icon outside the list.
    QIcon Icon(int index) const;
    QString Name(int index) const;
    // The first picture of that name, or -1.
    int IndexOf(const QString& name) const;

    // Each returns the new picture's index.
    int Add(const QString& name, const QIcon& icon);
    int AddLazy(const QString& name, std::function<QIcon()> make);
    // The desktop theme's icon of that name, or a small drawn stand-in.
    int AddThemeIcon(const QString& themeName);

private:
    struct Item {
        QString name;
        mutable QIcon icon;
        mutable std::function<QIcon()> make;
    };
    QSize FSize;
    std::vector<Item> FItems;
};

class TdataMod : public QObject {
    Q_OBJECT

public:
    explicit TdataMod(QObject* parent = nullptr);
    ~TdataMod() override;

    // A picture list by its name, or nullptr.
    TImageList* ImageList(const QString& name) const;
    TImageList* imgListPNGFlags = nullptr;

    std::shared_ptr<TRichStyleSheet> rvsBibleDef;
    std::shared_ptr<TRichStyleSheet> rvsBookDef;
    std::shared_ptr<TRichStyleSheet> rvsVerseList;
    std::shared_ptr<TRichStyleSheet> rvsReadingPlan;

    // The shared dialogs, made on first use and reused.
    QPrintDialog* printDialog();
    QFileDialog* dlgOpen();

    // Whether the style sheets would use plain text output (see above).
    bool PlainTextOutput() const { return FPlainTextOutput; }
    static bool UsesPlainTextOutput(bool noUniscribe, bool uniscribeForceOn, bool underWine);

    TbsPolyglotTranslator* polTr = nullptr;

private:
    std::unique_ptr<QPrinter> FPrinter;
    QPointer<QPrintDialog> FPrintDialog;
    QPointer<QFileDialog> FOpenDialog;
    bool FPlainTextOutput = false;
};

// Made by the start-up code before the main window; null until then.
extern TdataMod* dataMod;

// ---- flags ----

// Where the flag pictures are looked for: the country flags of Debian's
// iso-flags-svg in 4:3, one "<country>.svg" each.
QString DefaultFlagsFolder();
// The flag file (without folder and ".svg") of a gc_LangCodes code; empty
// for a language drawn as a badge.
QString FlagFileOfLanguage(QStringView code);
// The flag of row of gc_LangCodes at side x side pixels: the country flag
// from flagsFolder, else the badge.
QPixmap LanguageFlagPixmap(int row, const QString& flagsFolder, int side = 16);
// A badge of side x side pixels with the code in capitals on a colour that
// the code picks.
QPixmap LanguageBadgePixmap(const QString& code, int side = 16);
