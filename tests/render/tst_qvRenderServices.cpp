/*
 * Checks how a set of render callbacks is bound, handed out and taken back. A
 * TScopedRenderServices puts its set in force for its own lifetime, and its destructor brings back
 * the one before. RenderServices() returns a shared pointer to the set in force at that moment,
 * and GetHLClr takes its colours from that set. The binding is shared between threads and tests,
 * so each test starts from and returns to an unbound state.
 */
#include "qvRenderServices.h"

#include "qvWordData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {

// The colour carries the base, so a result tells which set answered: index 1 gives 101 from
// Palette(100) and 201 from Palette(200).
TRenderServices Palette(TColor base)
{
    TRenderServices s;
    s.HighlightColor = [base](int index, bool) { return TColor(base + index); };
    return s;
}

TEST(RenderServices, ScopedBindersRestoreTheSetBeforeThemInReverseOrder)
{
    ASSERT_FALSE(RenderServices()->HighlightColor) << "nothing bound between tests";
    const TColor unbound = GetHLClr(1, false);
    {
        const TScopedRenderServices outer(Palette(100));
        EXPECT_EQ(GetHLClr(1, false), TColor(101));
        {
            const TScopedRenderServices inner(Palette(200));
            EXPECT_EQ(GetHLClr(1, false), TColor(201));
        }
        EXPECT_EQ(GetHLClr(1, false), TColor(101));
    }
    EXPECT_FALSE(RenderServices()->HighlightColor);
    EXPECT_EQ(GetHLClr(1, false), unbound);
}

TEST(RenderServices, ASnapshotOutlivesTheBindingItCameFrom)
{
    std::shared_ptr<const TRenderServices> held;
    {
        const TScopedRenderServices bound(Palette(300));
        held = RenderServices();
    }
    ASSERT_TRUE(held->HighlightColor);
    EXPECT_EQ(held->HighlightColor(2, false), TColor(302));
    EXPECT_FALSE(RenderServices()->HighlightColor);
}

// Converting threads read the services while the user-interface thread binds
// new ones: every read sees one whole set.
TEST(RenderServices, ReadersOnOtherThreadsSeeWholeSets)
{
    std::atomic<bool> stop = false;
    std::atomic<int> torn = 0;
    std::vector<std::thread> readers;
    for (int t = 0; t < 3; ++t)
        readers.emplace_back([&] {
            while (!stop) {
                const auto s = RenderServices();
                // Both members are bound together or not at all.
                if (bool(s->HighlightColor) != bool(s->ReadingPlanImage))
                    ++torn;
                else if (s->HighlightColor && s->HighlightColor(1, true) % 1000 != 1)
                    ++torn;
            }
        });
    for (int k = 0; k < 2000; ++k) {
        // Bases run from 1000 to 7000, so index 1 yields 1001 to 7001 and the remainder 1 holds
        // for whichever set a reader catches.
        TRenderServices s = Palette(1000 * (k % 7 + 1));
        s.ReadingPlanImage = [](int) { return QImage(); };
        const TScopedRenderServices bound(std::move(s));
    }
    stop = true;
    for (std::thread& t : readers)
        t.join();
    EXPECT_EQ(torn, 0);
}

}  // namespace
