#include "qvRenderServices.h"

#include <mutex>
#include <utility>

namespace {

std::mutex g_lock;

std::shared_ptr<const TRenderServices>& Bound()
{
    static std::shared_ptr<const TRenderServices> services = std::make_shared<const TRenderServices>();
    return services;
}

// Puts services in place of the bound set; the set it replaced.
std::shared_ptr<const TRenderServices> Exchange(std::shared_ptr<const TRenderServices> services)
{
    Q_ASSERT(services);
    std::lock_guard lock(g_lock);
    return std::exchange(Bound(), std::move(services));
}

}  // namespace

std::shared_ptr<const TRenderServices> RenderServices()
{
    std::lock_guard lock(g_lock);
    return Bound();
}

void BindRenderServices(TRenderServices services)
{
    Exchange(std::make_shared<const TRenderServices>(std::move(services)));
}

TScopedRenderServices::TScopedRenderServices(TRenderServices services)
    : FPrevious(Exchange(std::make_shared<const TRenderServices>(std::move(services))))
{
}

TScopedRenderServices::~TScopedRenderServices()
{
    Exchange(std::move(FPrevious));
}
