/*
 * Keeps the one slot through which the book modules' outside services are bound, read as a
 * snapshot and temporarily replaced.
 */
#include "qvBookServices.h"

namespace {

TServiceSlot<TBookServices>& Slot()
{
    static TServiceSlot<TBookServices> slot;
    return slot;
}

}  // namespace

std::shared_ptr<const TBookServices> BookServices()
{
    return Slot().Get();
}

void BindBookServices(TBookServices services)
{
    Slot().Bind(std::move(services));
}

TScopedBookServices::TScopedBookServices(TBookServices services) : TScopedServices(Slot(), std::move(services)) {}
