/*
 * Walks the unit table with one shared cursor: the start loop raises FStarted, the end loop lowers
 * it, and the units below it are those started and not yet ended.
 */
#include "qvStartup.h"

#include "qvDebug.h"

#include <cstdio>
#include <exception>

void TUnitTable::InitializeAll()
{
    while (FStarted < FUnits.size()) {
        const TUnit& u = FUnits[FStarted];
        try {
            if (u.init)
                u.init();
            debug(u.name + QStringLiteral(" Initialize"), true, false);
        } catch (...) {
            FinalizeAll();
            throw;
        }
        // Raised only after init returned, so a unit that threw lies outside the range FinalizeAll
        // walks.
        ++FStarted;
    }
}

void TUnitTable::FinalizeAll()
{
    while (FStarted > 0) {
        // Lowered before fini runs, so a unit whose end throws is not ended twice.
        const TUnit& u = FUnits[--FStarted];
        debug(u.name + QStringLiteral(" Finalize"), false, true);
        try {
            if (u.fini)
                u.fini();
        } catch (const std::exception& e) {
            std::fprintf(stderr, "quorvel: ending %s: %s\n", qPrintable(u.name), e.what());
        } catch (...) {
            std::fprintf(stderr, "quorvel: ending %s failed\n", qPrintable(u.name));
        }
    }
}
