#include "qvFaultSeam.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>

#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// A guard that ends, however it ends, leaves the seam as it found it: a fault
// set for one step must never fire in a later write or test.
TEST(FaultSeam, GuardsPutTheHookBeforeThemBack)
{
    TFaultSeam<const QString&> seam;
    QStringList calls;
    seam(u"unset"_s);  // no hook: nothing happens
    {
        const TFaultGuard outer(seam, [&](const QString& s) { calls << u"outer "_s + s; });
        seam(u"a"_s);
        try {
            const TFaultGuard inner(seam, [](const QString&) { throw std::runtime_error("injected"); });
            seam(u"b"_s);
            ADD_FAILURE() << "the inner hook did not throw";
        } catch (const std::runtime_error&) {
            // The fault went off; its guard ended with the throw.
        }
        seam(u"c"_s);
    }
    seam(u"d"_s);
    EXPECT_EQ(calls, (QStringList{u"outer a"_s, u"outer c"_s}));
}

}  // namespace
