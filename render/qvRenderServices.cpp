/*
 * Holds the one service slot that reading, binding and scoped binding share.
 */
#include "qvRenderServices.h"

namespace {

TServiceSlot<TRenderServices>& Slot()
{
    // Built on first call, so even another file's static initialiser finds it ready.
    static TServiceSlot<TRenderServices> slot;
    return slot;
}

}  // namespace

std::shared_ptr<const TRenderServices> RenderServices()
{
    return Slot().Get();
}

void BindRenderServices(TRenderServices services)
{
    Slot().Bind(std::move(services));
}

TScopedRenderServices::TScopedRenderServices(TRenderServices services) : TScopedServices(Slot(), std::move(services)) {}
