/*
 * Routes reading, binding and scoped binding of the services through one shared slot.
 */
#include "qvBookViewServices.h"

namespace {

TServiceSlot<TBookViewServices>& Slot()
{
    // Constructed on the first call, whatever the files' static initialisation order.
    static TServiceSlot<TBookViewServices> slot;
    return slot;
}

}  // namespace

std::shared_ptr<const TBookViewServices> BookViewServices() { return Slot().Get(); }

void BindBookViewServices(TBookViewServices services) { Slot().Bind(std::move(services)); }

TScopedBookViewServices::TScopedBookViewServices(TBookViewServices services)
    : TScopedServices(Slot(), std::move(services))
{
}
