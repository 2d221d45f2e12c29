#pragma once
// The start and end of the program's units.
//
// Each unit that owns global state has a start routine and an end routine.
// They run in one fixed order at start and in the reverse order at the end,
// each at most once; a unit whose start raised is not ended, but every unit
// started before it is. The order lives in one table (app/qvStartupOrder.cpp)
// so a new subsystem slots its unit in at the right place.

#include <QString>
#include <functional>
#include <vector>

struct TUnit {
    QString name;
    std::function<void()> init;
    std::function<void()> fini;
};

class TUnitTable {
public:
    void Add(TUnit unit) { FUnits.push_back(std::move(unit)); }
    // Starts every unit in order; an exception stops the start and is passed
    // on after the units already started have been ended.
    void InitializeAll();
    // Ends the started units in reverse order; errors of one unit are
    // reported on standard error and do not stop the others.
    void FinalizeAll();
    size_t StartedCount() const { return FStarted; }
    const std::vector<TUnit>& Units() const { return FUnits; }

private:
    std::vector<TUnit> FUnits;
    size_t FStarted = 0;
};
