#pragma once
// The views of one kind in the main window.
//
// The main window shows four kinds of views: Bible views, book views, Bible
// search views and book search views. Each kind has one controller that
// keeps what belongs to the kind rather than to a single view:
//   * its views in creation order and the active one, and which view becomes
//     active when one closes;
//   * its counter of numbers. A new view takes the next number whose panel
//     name is free; a layout names its own. The counter only grows during a
//     run, so no number is handed out twice: a closed view's settings
//     section must never reach a later view by its name;
//   * the hooks each view was made with: how it writes and reads its
//     settings section;
//   * its two template sections in the configuration store. A closing view
//     leaves its settings ("tlbx.<kind>.template") and its panel's place
//     ("tlbx.<kind>_dock.template") behind; the next view the reader asks
//     for starts from them and erases them.
// The window keeps what needs the docks and the widgets (making a panel,
// placing it, activating it) and asks the controller for the rest. The
// controller knows only its lists and the store, so it is tested without a
// window.
//
// Names. A view's settings live in "tlbx." + the view's object name, its
// panel's place in "tlbx." + the panel's name; both names are a prefix of
// the kind and the view's number. Prefixes and template names are in every
// saved layout and configuration, so they never change.
//
// User-interface thread only.

#include "qvColors.h"
#include "qvSpTBXDkPanelsEx.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <algorithm>
#include <functional>
#include <map>

class TMemIniFile;

// The kinds of views the main window makes; each has its own names, counter,
// looks, placement rule and template sections.
enum class TViewKind { Bible, Book, Search, BookSearch };

// What the main window needs of a view of a kind: how to make one, and how it
// writes and reads its settings section. Bible views are made by the window
// itself (make stays empty); the other hooks serve every kind.
struct TViewHooks {
    std::function<QWidget*(QWidget* parent)> make;
    std::function<void(QWidget* view, TMemIniFile* ini, const QString& section)> save;
    std::function<void(QWidget* view, TMemIniFile* ini, const QString& section)> load;
};

// Which view of a kind becomes active when a view closes.
enum class TActiveAfterClose {
    // The first one; the active view moves there only when the closed view
    // was the active one (the window then activates the first, which makes
    // it active anyway).
    First,
    // The one now at the closed view's place, or the last one; it always
    // becomes the active view.
    Neighbour,
};

// The fixed names and looks of a kind.
struct TViewKindInfo {
    QString panelPrefix;   // "_bible_view_dock_"
    QString viewPrefix;    // "_bible_view_"
    QString templateName;  // "bibleview": "tlbx.bibleview.template"
    TTitleColor titleColor;
    int groupIndex;        // panels of a group are active one at a time
    QString colorKey;      // "general" key: use the kind's caption colours
    TColor captionColor;
    TColor captionColor2;  // clNone: none
    TActiveAfterClose activeAfterClose;
};

const TViewKindInfo& ViewKindInfo(TViewKind kind);
// The caption of a kind's panel (translated); Bible views carry no number.
QString ViewKindCaption(TViewKind kind, int number);
// The settings section of a view or a panel: "tlbx." + its object name.
QString ViewSection(const QObject* viewOrPanel);

// The part of a kind's controller that does not depend on the view's type:
// names, numbers, hooks and templates.
class TViewKindBase {
public:
    // ini is the configuration store the templates live in.
    TViewKindBase(TViewKind kind, TMemIniFile* ini);

    TViewKind Kind() const { return FKind; }
    const TViewKindInfo& Info() const { return ViewKindInfo(FKind); }
    // The kind's template sections.
    static QString ViewTemplateSection(TViewKind kind);
    static QString DockTemplateSection(TViewKind kind);
    QString ViewTemplateSection() const { return ViewTemplateSection(FKind); }
    QString DockTemplateSection() const { return DockTemplateSection(FKind); }

    // ---- Numbers ----
    // The highest number handed out or named by a layout during this run.
    int Counter() const { return FCounter; }
    // A number for a new view: the one dockName ends in ("_" + number) when
    // it has one, else the counter moved on until nameTaken says no for the
    // panel name. Never smaller than a number handed out before.
    int NewNumber(const QString& dockName, const std::function<bool(const QString& panelName)>& nameTaken);

    // ---- Hooks ----
    // The hooks a view was added with, or null for a view not of the kind.
    const TViewHooks* Hooks(const QWidget* view) const;
    // Writes the view's settings into section through its save hook; false
    // when it has none.
    bool SaveView(QWidget* view, const QString& section) const;

    // ---- Templates ----
    bool HasViewTemplate() const;
    bool HasDockTemplate() const;
    // Gives the settings section of a new view the reader asked for its
    // start: the view template when a view of the kind was closed, else the
    // settings of lastActive (written first, so that they are current).
    // Returns the section copied, empty when there was none.
    QString SeedNewViewSection(const QString& section, QWidget* lastActive);
    // The dock template as a place for panelSection, shown, in positions
    // (a layout the dock manager reads); false without a dock template.
    bool DockTemplateAsPlace(const QString& panelSection, TMemIniFile& positions) const;
    // The templates are taken: both go.
    void EraseTemplates();
    // A view closes (not while a layout is restored): its settings, written
    // through its save hook, become the view template and its panel's place
    // in positions (the dock manager's present layout) the dock template.
    void SaveClosingViewTemplates(QWidget* view, const QString& panelSection, TMemIniFile& positions);
    // A closed view is done with: its settings section and its panel's
    // section leave the store, its hooks go.
    void Retire(QWidget* view, const QString& panelSection);

protected:
    void AddHooks(QWidget* view, const TViewHooks& hooks) { FHooks[view] = hooks; }
    void ClearHooks() { FHooks.clear(); }

private:
    TViewKind FKind;
    TMemIniFile* FIni;
    int FCounter = 0;
    std::map<const QWidget*, TViewHooks> FHooks;
};

// The controller of one kind: the base plus the kind's views, typed so that
// the window hands out Bible views as Bible views.
template <class View>
class TViewKindController : public TViewKindBase {
public:
    using TViewKindBase::TViewKindBase;

    const QList<View*>& Views() const { return FViews; }
    bool Contains(const View* view) const { return view && FViews.contains(view); }
    View* Active() const { return FActive; }
    void SetActive(View* view) { FActive = view; }

    // A new view of the kind, last in the list.
    void Add(View* view, const TViewHooks& hooks)
    {
        Q_ASSERT(view && !FViews.contains(view));
        FViews.append(view);
        AddHooks(view, hooks);
    }

    // A view of the kind closes: it leaves the list (its hooks stay until
    // Retire, so that it can still be written). Returns the view to
    // activate by the kind's rule, or null when none is left; the active
    // view follows that rule.
    View* Remove(View* view)
    {
        const qsizetype i = FViews.indexOf(view);
        Q_ASSERT(i >= 0);
        if (i < 0)
            return nullptr;
        FViews.removeAt(i);
        if (FViews.isEmpty()) {
            FActive = nullptr;
            return nullptr;
        }
        if (Info().activeAfterClose == TActiveAfterClose::First) {
            if (FActive == view)
                FActive = FViews.first();
            return FViews.first();
        }
        FActive = FViews.at(std::min(i, FViews.size() - 1));
        return FActive;
    }

    // Every view leaves (the window frees them); nothing is active.
    QList<View*> TakeAll()
    {
        QList<View*> views;
        views.swap(FViews);
        FActive = nullptr;
        ClearHooks();
        return views;
    }

private:
    QList<View*> FViews;
    View* FActive = nullptr;
};
