#pragma once
// The bound services of one layer (qvBookServices.h, qvRenderServices.h).
//
// A layer asks what only a layer above it can answer through a set of
// services bound once by the start-up code, and by tests with fakes. The set
// is replaced as a whole and read as a snapshot: a caller holds the set it
// got for the length of its call, so binding while another thread reads
// neither tears a set nor frees one in use. The slot is never empty: before
// any binding it holds a default-made set, whose members give each layer's
// own unbound answers.

#include <QtGlobal>

#include <memory>
#include <mutex>
#include <utility>

template <class TServices>
class TServiceSlot {
public:
    std::shared_ptr<const TServices> Get() const
    {
        std::lock_guard lock(FLock);
        return FBound;
    }
    // Puts services in place of the bound set; the set it replaced.
    std::shared_ptr<const TServices> Exchange(std::shared_ptr<const TServices> services)
    {
        Q_ASSERT(services);
        std::lock_guard lock(FLock);
        return std::exchange(FBound, std::move(services));
    }
    void Bind(TServices services) { Exchange(std::make_shared<const TServices>(std::move(services))); }

private:
    mutable std::mutex FLock;
    std::shared_ptr<const TServices> FBound = std::make_shared<const TServices>();
};

// Binds services into a slot for as long as it lives; the set bound before
// comes back when it ends. Binders end in the reverse order of their start.
template <class TServices>
class TScopedServices {
public:
    TScopedServices(TServiceSlot<TServices>& slot, TServices services)
        : FSlot(slot), FPrevious(slot.Exchange(std::make_shared<const TServices>(std::move(services))))
    {
    }
    ~TScopedServices() { FSlot.Exchange(std::move(FPrevious)); }
    TScopedServices(const TScopedServices&) = delete;
    TScopedServices& operator=(const TScopedServices&) = delete;

private:
    TServiceSlot<TServices>& FSlot;
    std::shared_ptr<const TServices> FPrevious;
};
