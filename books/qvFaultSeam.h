#pragma once
// Fault seams: points inside an all-or-nothing write where a test makes the
// write fail, to prove that a failure at that step leaves the old data
// intact.
//
// A seam is a TFaultSeam object that the write calls at each step; the
// hook a test sets there may throw, and the write must then roll back. The
// seams exist only in builds with the option QV_FAULT_INJECTION (on by
// default, as the tests need it). Without it this file declares nothing and
// the writes' step calls are empty, so the program carries neither the
// seams nor their cost, and no fault can be set in it by mistake.
//
// Tests set a hook with TFaultGuard, which puts the hook before it back
// when it leaves scope (also when an assertion ends the test early), so no
// fault leaks into the next test. Seams are not thread-safe: a test sets
// them while no write runs.

#ifdef QV_FAULT_INJECTION

#include <functional>
#include <type_traits>
#include <utility>

template <class... Args>
class TFaultGuard;

template <class... Args>
class TFaultSeam {
public:
    // Runs the hook set now, if any; what it throws fails the step.
    void operator()(Args... args) const
    {
        if (FHook)
            FHook(args...);
    }

private:
    friend class TFaultGuard<Args...>;
    std::function<void(Args...)> FHook;
};

// Sets the seam's hook for as long as it lives.
template <class... Args>
class TFaultGuard {
public:
    TFaultGuard(TFaultSeam<Args...>& seam, std::type_identity_t<std::function<void(Args...)>> hook)
        : FSeam(seam), FPrevious(std::exchange(seam.FHook, std::move(hook)))
    {
    }
    ~TFaultGuard() { FSeam.FHook = std::move(FPrevious); }
    TFaultGuard(const TFaultGuard&) = delete;
    TFaultGuard& operator=(const TFaultGuard&) = delete;

private:
    TFaultSeam<Args...>& FSeam;
    std::function<void(Args...)> FPrevious;
};

#endif  // QV_FAULT_INJECTION
