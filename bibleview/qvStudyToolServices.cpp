#include "qvStudyToolServices.h"

namespace {

TServiceSlot<TStudyToolServices>& Slot()
{
    static TServiceSlot<TStudyToolServices> slot;
    return slot;
}

}  // namespace

std::shared_ptr<const TStudyToolServices> StudyToolServices() { return Slot().Get(); }

void BindStudyToolServices(TStudyToolServices services) { Slot().Bind(std::move(services)); }

TScopedStudyToolServices::TScopedStudyToolServices(TStudyToolServices services)
    : TScopedServices(Slot(), std::move(services))
{
}

TPrintPreview* frmPrintPreview()
{
    const auto services = StudyToolServices();
    if (services->PrintPreview)
        if (TPrintPreview* bound = services->PrintPreview())
            return bound;
    return DefaultPrintPreview();
}
