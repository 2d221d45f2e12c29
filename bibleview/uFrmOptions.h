#pragma once
// The Bible view options dialog: how one Bible view shows its text and
// behaves.
//
// One dialog serves every view. Before each showing the view sets the
// section it edits (IniSection), whether it shows column text
// (InterlinearMode) and the module id of its Bible; the dialog then edits
// that section of the program's configuration store.
//
// Read once, write what was read. The seventeen pages are chosen from a
// category tree. A page takes its values from the store the first time it
// is shown in a showing (its tag becomes 1) and keeps what the reader
// changes while the dialog stays open; OK and Apply write every page whose
// tag is 1, in tree order, and nothing else, so keys of pages the reader did
// not open keep their stored values even when the page would show another
// default. Hiding the dialog clears every tag.
//
// A page is a list of bindings (control, key, value form, default) plus,
// where a page needs more than that, its own read and write steps and its
// enable rules; the pages themselves are built in qvOptionsPages.cpp.
//
// Hand-edited values: a stored text that fits no list entry selects the
// page's fall-back entry, a non-number reads as the default, an index out of
// range selects nothing, and module ids or titles that match nothing stay
// unchecked. None of that shows an error.
//
// User-interface thread only.

#include "qvColors.h"
#include "qvColorButton.h"
#include "qvForms.h"

#include <QColor>
#include <QPushButton>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <vector>

class QAbstractButton;
class QComboBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;
class QStackedWidget;
class QStandardItemModel;
class TVirtualStringTreeEx;
class TMemIniFile;
class TbsPolyglotTranslator;

// A message text, or english when no language file has the key.
QString RcOr(const QString& key, const QString& english);

// ---- Value codecs ----

// The class library's comma text: entries joined by commas; an entry that
// is empty or holds a blank, a control character, a comma or a double quote
// is enclosed in double quotes, inner double quotes doubled.
QString ToCommaText(const QStringList& items);
// The reverse: quoted entries lose their quotes (a doubled quote inside
// stands for one); unquoted entries end at a comma or blank and are
// trimmed. Text after an unterminated quote runs to the end; valid, when
// given, tells whether every quote was closed.
QStringList FromCommaText(const QString& text, bool* valid = nullptr);

// Stored colours are decimal TColor values; the buttons draw them through
// this one converter (system colours resolved).
QColor OptionColorToQColor(TColor color);
TColor OptionColorFromQColor(const QColor& color);

// The pages' colour button: the widgets' colour button, whose "Default"
// entry restores the colour the dialog sets.
class TOptColorButton : public TQvColorButton {
    Q_OBJECT
public:
    explicit TOptColorButton(QWidget* parent = nullptr) : TQvColorButton(parent) {}
    TColor DefaultColor() const { return ColorDefault(); }
    void SetDefaultColor(TColor c) { SetColorDefault(c); }
};

// ---- Pages ----

// Where a page reads and writes: the store, the section, the mode.
struct TOptionsContext {
    TMemIniFile* ini = nullptr;
    QString section;
    bool interlinear = false;
    QString moduleID;
    // The key with ".int" appended when the mode variant applies.
    QString Key(const QString& key, bool modeVariant) const
    {
        return modeVariant && interlinear ? key + QStringLiteral(".int") : key;
    }
};

struct TOptBinding {
    enum Kind {
        Bool,      // check box or option button: Boolean
        BoolPair,  // two option buttons: true selects w, false selects w2
        Color,     // TOptColorButton: decimal TColor
        ListText,  // QComboBox: the entry's text; unknown text selects fallback
        Index,     // QComboBox: the position; out of range selects nothing
        Text,      // QLineEdit: the text as typed
        IntChoice  // option buttons each standing for a number (choices)
    };
    TOptBinding(Kind k, QWidget* a, QWidget* b, QString keyName, bool variant, QVariant defValue)
        : kind(k), w(a), w2(b), key(std::move(keyName)), modeVariant(variant), def(std::move(defValue))
    {
    }
    Kind kind = Bool;
    QWidget* w = nullptr;
    QWidget* w2 = nullptr;
    QString key;
    bool modeVariant = false;
    QVariant def;
    QString fallback;  // ListText: the entry chosen for an unknown text
    std::vector<std::pair<QRadioButton*, int>> choices;
};

class TOptionsPage : public QWidget {
    Q_OBJECT
public:
    explicit TOptionsPage(const QString& name, QWidget* parent = nullptr);
    // 1 while read in this showing, 0 otherwise.
    int Tag = 0;
    std::vector<TOptBinding> Bindings;
    // Steps beyond the bindings (all optional): before the bindings are
    // read (lists rebuilt), after them, the write, and the enable rules.
    std::function<void(const TOptionsContext&)> BeforeRead, AfterRead, Write;
    std::function<void()> Rules;
    // When set and false at reading time, the bindings are not read and
    // the page writes nothing (its values would be the controls' leftovers).
    std::function<bool(const TOptionsContext&)> CanRead;
    bool KeysRead = false;

    void ReadPage(const TOptionsContext& ctx);
    void WritePage(const TOptionsContext& ctx);
    void ApplyRules()
    {
        if (Rules)
            Rules();
    }
};

// ---- The dialog ----

class TfrmOptions : public TQVForm {
    Q_OBJECT
public:
    explicit TfrmOptions(QObject* owner = nullptr);
    ~TfrmOptions() override;

    // The one instance, made on first use (hourglass meanwhile).
    static void CreateIfNeeded();
    static TfrmOptions* Instance();
    // Frees the instance (program end, tests).
    static void FreeInstance();

    // Set by the caller before each showing.
    QString IniSection;
    bool InterlinearMode = false;
    QString m_currentModuleID = QStringLiteral("NO_MODULEID");
    // The store read and written; the program's unless a test sets one.
    TMemIniFile* Ini() const;
    void SetIni(TMemIniFile* ini) { m_ini = ini; }

    // Messages to the main window, bound by it once at start (sent, not
    // posted): every Bible view renders again; the cross-reference sets
    // are organised.
    static inline std::function<void()> OnRefreshBibleViews;
    static inline std::function<void()> OnOrganizeXrefs;

    int PageCount() const;
    TOptionsPage* Page(int index) const;
    TOptionsPage* PageByName(const QString& name) const;
    TOptionsPage* ActivePage() const;
    int ActivePageIndex() const;
    TVirtualStringTreeEx* CategoryTree() const { return vt; }
    QLabel* SectionLabel(const QString& name) const;

    // Reads the page once per showing.
    void PageChanged(TOptionsPage* page);
    // Writes every page read in this showing into the dialog's section of ini.
    void SaveToIni(TMemIniFile* ini);
    // OK and Apply: write to the program's store, then ask for the views to
    // render again; OK then closes.
    void cmdApplyClick();
    void cmdOKClick();
    // The page of that name (any case) or, with none, the first; posted by
    // the caller before the modal showing.
    Q_INVOKABLE void FocusTab(const QString& pageName);
    // Switches to page index as a click on its node would.
    void SelectPage(int index);

    // ---- User toggles, no dialog needed ----
    static bool SwitchableKeysFromId(const TMemIniFile* ini, const QString& section, const QString& id,
                                     const QString& sKey);
    static bool SwitchableKeysInModule(const TMemIniFile* ini, const QString& section, const QString& ModuleID,
                                       const QString& sKey);
    static void WriteSwitchableKeysToId(TMemIniFile* ini, const QString& section, const QString& id,
                                        const QString& sKey, bool AddBool);

    // The context pages read and write with.
    TOptionsContext Context(TMemIniFile* ini) const;

    // The dictionary sets of the lookup page while the dialog is open:
    // owner ("_all_volumes_" or a Bible's title) and its bar list.
    std::vector<std::pair<QString, QString>> FDctsLookup;
    // Rebuilds the lookup page's dictionary list keeping its check marks.
    std::function<void()> RebuildDictionaryList;
    // Once per program run: the background texture tip was shown.
    static inline bool BackgroundTipShown = false;

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;

private:
    void FormShow();
    void vtFocusChanged();
    void BuildTree();
    void polTrAfterTranslate();
    void AddPage(TOptionsPage* page, const QString& captionKey, const QString& english);

    TVirtualStringTreeEx* vt = nullptr;
    QStandardItemModel* vtModel = nullptr;
    QStackedWidget* pages = nullptr;
    QComboBox* Categories = nullptr;  // hidden; 17 entries replace the captions
    QLabel* lblGeneral = nullptr;
    TbsPolyglotTranslator* polTr = nullptr;
    std::vector<TOptionsPage*> m_pages;
    std::vector<std::pair<QString, QString>> m_captions;  // key, English
    TMemIniFile* m_ini = nullptr;
    bool FFirstTime = true;
    bool FInClickHandler = false;
};

// The pages, in tree order (qvOptionsPages.cpp).
void BuildOptionsPages(TfrmOptions* dlg, const std::function<void(TOptionsPage*, const QString&, const QString&)>& add);
