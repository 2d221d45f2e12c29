#include "qvBookServices.h"

#include <mutex>
#include <utility>

namespace {

std::mutex g_lock;

std::shared_ptr<const TBookServices>& Bound()
{
    static std::shared_ptr<const TBookServices> services = std::make_shared<const TBookServices>();
    return services;
}

// Puts services in place of the bound set; the set it replaced.
std::shared_ptr<const TBookServices> Exchange(std::shared_ptr<const TBookServices> services)
{
    Q_ASSERT(services);
    std::lock_guard lock(g_lock);
    return std::exchange(Bound(), std::move(services));
}

}  // namespace

std::shared_ptr<const TBookServices> BookServices()
{
    std::lock_guard lock(g_lock);
    return Bound();
}

void BindBookServices(TBookServices services)
{
    Exchange(std::make_shared<const TBookServices>(std::move(services)));
}

TScopedBookServices::TScopedBookServices(TBookServices services)
    : FPrevious(Exchange(std::make_shared<const TBookServices>(std::move(services))))
{
}

TScopedBookServices::~TScopedBookServices()
{
    Exchange(std::move(FPrevious));
}
