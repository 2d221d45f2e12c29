/*
 * Keeps the installed items in a sorted list, so that adding and finding are both binary searches,
 * and holds one replaceable factory for each neighbour window. Registering overwrites the held
 * factory; the create functions call it, or give nullptr while it is empty.
 */
#include "qvNeighbourForms.h"

#include <algorithm>

namespace {

TDownloadModulesFactory& CatalogueFactory()
{
    // Built on first use, so a registration made during another file's static initialisation still
    // finds a constructed object.
    static TDownloadModulesFactory f;
    return f;
}

TReadingPlanFrameFactory& PlanFrameFactory()
{
    static TReadingPlanFrameFactory f;
    return f;
}

}  // namespace

bool TRepoModulesList::Add(const QString& id, int major, int minor)
{
    const auto at = std::lower_bound(FItems.begin(), FItems.end(), id, [](const TItem& item, const QString& key) {
        return item.id.compare(key, Qt::CaseInsensitive) < 0;
    });
    // The search stops at the first id not less than the new one: an equal id can only stand here,
    // otherwise this is the insertion point that keeps the order.
    if (at != FItems.end() && at->id.compare(id, Qt::CaseInsensitive) == 0)
        return false;
    FItems.insert(at, TItem{id, PackVersion(major, minor)});
    return true;
}

int TRepoModulesList::IndexOf(const QString& id) const
{
    const auto at = std::lower_bound(FItems.begin(), FItems.end(), id, [](const TItem& item, const QString& key) {
        return item.id.compare(key, Qt::CaseInsensitive) < 0;
    });
    if (at != FItems.end() && at->id.compare(id, Qt::CaseInsensitive) == 0)
        return int(at - FItems.begin());
    return -1;
}

void RegisterDownloadModulesFactory(TDownloadModulesFactory factory)
{
    CatalogueFactory() = std::move(factory);
}

std::unique_ptr<TFrmDownloadModules> CreateDownloadModules(QWidget* owner)
{
    return CatalogueFactory() ? CatalogueFactory()(owner) : nullptr;
}

void RegisterReadingPlanFrameFactory(TReadingPlanFrameFactory factory)
{
    PlanFrameFactory() = std::move(factory);
}

TfmReadingPlanProperties* CreateReadingPlanFrame(QWidget* parent)
{
    return PlanFrameFactory() ? PlanFrameFactory()(parent) : nullptr;
}
