#include "qvColors.h"
#include "qvCoreServices.h"
#include "qvScripts.h"
#include "qvSystem.h"

#include <QDir>
#include <gtest/gtest.h>

using namespace GlobalUtils;

// Without a desktop (command-line runs, the updater) every question gets the
// answer of a machine without a screen; the colours are those of the classic
// light theme the program has always assumed there.
TEST(CoreServices, UnboundAnswersAreThoseOfAMachineWithoutAScreen)
{
    const TScopedCoreServices none{TCoreServices{}};
    const struct {
        TColor color;
        TColor rgb;
    } cases[] = {
        {clWindow, RGB(255, 255, 255)},      {clWindowText, RGB(0, 0, 0)},
        {clBtnFace, RGB(240, 240, 240)},     {clHighlight, RGB(0, 0, 128)},
        {clHighlightText, RGB(255, 255, 255)}, {clGrayText, RGB(120, 120, 120)},
        {clMenu, RGB(240, 240, 240)},        {MakeSysColor(COLOR_INFOBK), RGB(255, 255, 220)},
        {MakeSysColor(COLOR_3DLIGHT), RGB(247, 247, 247)}, {MakeSysColor(COLOR_APPWORKSPACE), RGB(160, 160, 160)},
        {RGB(1, 2, 3), RGB(1, 2, 3)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.color);
        EXPECT_EQ(ColorToRGB(c.color), c.rgb);
    }
    EXPECT_FALSE(IsShiftPressed());
    EXPECT_FALSE(IsRightMouseKeyPressed());
    EXPECT_FALSE(IsFixedPitchFont(QStringLiteral("DejaVu Sans Mono")));
    OpenExplorer(QDir::tempPath());  // nothing to open it with: no effect
}

TEST(CoreServices, BoundAnswersAreUsedAndTheOldOnesComeBack)
{
    QString opened;
    {
        TCoreServices fake;
        fake.keyboardModifiers = [] { return Qt::KeyboardModifiers(Qt::ShiftModifier | Qt::AltModifier); };
        fake.systemColor = [](int index) -> std::optional<TColor> {
            if (index == COLOR_WINDOW)
                return RGB(10, 20, 30);
            return std::nullopt;
        };
        fake.isFixedPitchFont = [](const QString& f) { return f == QLatin1String("Mono"); };
        fake.openFolder = [&opened](const QString& folder) { opened = folder; };
        const TScopedCoreServices bound{fake};

        EXPECT_TRUE(IsShiftPressed());
        EXPECT_TRUE(IsAltPressed());
        EXPECT_FALSE(IsCtrlPressed());
        EXPECT_EQ(ColorToRGB(clWindow), RGB(10, 20, 30));
        // A colour the theme does not know falls back to the light theme.
        EXPECT_EQ(ColorToRGB(clBtnFace), RGB(240, 240, 240));
        EXPECT_TRUE(IsFixedPitchFont(QStringLiteral("Mono")));
        EXPECT_FALSE(IsFixedPitchFont(QString()));
        // A file is shown by its folder.
        const QString file = QDir::tempPath() + QStringLiteral("/qv-no-such-file.txt");
        OpenExplorer(file);
        EXPECT_EQ(QDir::cleanPath(opened), QDir::cleanPath(QDir::tempPath()));
    }
    // The test program's own binding (the desktop's answers) is back.
    EXPECT_TRUE(static_cast<bool>(CoreServices().systemColor));
}
