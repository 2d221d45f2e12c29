#pragma once
// Windows of other subsystems that the module dialogs open: the module
// catalogue of the online subsystem and the reading-plan properties frame of
// the study tools. Both sit above this library, so the dialogs know them
// through these abstract classes; the subsystem that has one registers its
// factory at start (app/qvStartupOrder.cpp). Without a factory the dialogs
// go on without the window: the update button says the catalogue is not
// available, and the Reading Plan tab stays empty.

#include <QString>
#include <QWidget>

#include <cstdint>
#include <functional>
#include <memory>

class QLineEdit;
class TReadingPlan;

// Every installed item with its version: sorted by id without regard to
// case, no id twice (an id added again keeps its first version). The
// version packs the major part into the high 16 bits and the minor part
// into the low 16 bits.
class TRepoModulesList {
public:
    struct TItem {
        QString id;
        quint32 version = 0;
    };
    static quint32 PackVersion(int major, int minor) { return (quint32(quint16(major)) << 16) | quint16(minor); }

    // False when the id is there already (its version is kept).
    bool Add(const QString& id, int major, int minor);
    int Count() const { return int(FItems.size()); }
    const QList<TItem>& Items() const { return FItems; }
    // -1 when the id is not listed.
    int IndexOf(const QString& id) const;

private:
    QList<TItem> FItems;
};

// The module catalogue window (the online subsystem's): made with an owner,
// freed by the caller.
class TFrmDownloadModules {
public:
    virtual ~TFrmDownloadModules() = default;
    // The edit that holds the languages of new titles to look for.
    virtual QLineEdit* txtAddTitleLang() = 0;
    // The installed items and their versions.
    virtual void Initialize(const TRepoModulesList& list) = 0;
    // Loads the repository list and the active repository's catalogue;
    // false when the repository list could not be had.
    virtual bool InitRepositories() = 0;
    // The window opens showing the installed modules that have updates.
    virtual void InitForModuleUpdates() = 0;
    // The window opens showing the titles added in the last 30 days.
    virtual void InitForNewModules() = 0;
    virtual int ShowModal() = 0;
};
using TDownloadModulesFactory = std::function<std::unique_ptr<TFrmDownloadModules>(QWidget* owner)>;
// An empty factory unregisters.
void RegisterDownloadModulesFactory(TDownloadModulesFactory factory);
// nullptr while no catalogue is registered.
std::unique_ptr<TFrmDownloadModules> CreateDownloadModules(QWidget* owner);

// The reading-plan properties frame (the study tools'): the plan's summary,
// progress and its catch-up and restart buttons.
class TfmReadingPlanProperties : public QWidget {
public:
    using QWidget::QWidget;
    // Binds the frame to a plan and refreshes its summary.
    virtual void Init(TReadingPlan* RP) = 0;
};
using TReadingPlanFrameFactory = std::function<TfmReadingPlanProperties*(QWidget* parent)>;
void RegisterReadingPlanFrameFactory(TReadingPlanFrameFactory factory);
// nullptr while no frame is registered.
TfmReadingPlanProperties* CreateReadingPlanFrame(QWidget* parent);
