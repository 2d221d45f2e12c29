/*
 * Checks helpers that work from a widget's place in its parent chain: finding its form, finding an
 * ancestor by class name, and testing visibility and cursor position. Each test builds its own
 * TTree, so hiding or disabling a part in one does not carry over to another. Where null is
 * passed, the expected answer is null or false.
 */
#include "qvControlTree.h"

#include <QCursor>
#include <QFrame>
#include <QPushButton>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace GlobalUtils;
using namespace Qt::StringLiterals;

namespace {

// A form holding a frame holding a button.
struct TTree {
    // Declared first because the frame's initialiser takes its address; as the Qt parent it also
    // deletes the frame and, through it, the button.
    QWidget form;
    QFrame* frame = new QFrame(&form);
    QPushButton* button = new QPushButton(u"OK"_s, frame);
    TTree()
    {
        form.setGeometry(100, 100, 300, 200);
        frame->setGeometry(10, 10, 200, 100);
        button->setGeometry(20, 30, 80, 25);
    }
};

}  // namespace

TEST(ControlTree, ParentsByFormAndByClass)
{
    TTree t;
    EXPECT_EQ(GetParentForm(t.button), &t.form);
    EXPECT_EQ(GetParentForm(t.frame), &t.form);
    EXPECT_EQ(GetParentForm(&t.form), nullptr) << "a form is not its own parent form";
    EXPECT_EQ(GetParentForm(nullptr), nullptr);

    EXPECT_EQ(GetParentOfClass(t.button, u"QPushButton"_s), t.button) << "the control itself counts";
    EXPECT_EQ(GetParentOfClass(t.button, u"qframe"_s), t.frame) << "names compare without case";
    EXPECT_EQ(GetParentOfClass(t.button, u"QAbstractButton"_s), nullptr) << "the class itself, not a base";
    EXPECT_EQ(GetParentOfClass(t.button, u"QLabel"_s), nullptr);
    EXPECT_EQ(GetParentOfClass(nullptr, u"QWidget"_s), nullptr);
}

TEST(ControlTree, FullyVisibleNeedsTheWholeChainShownAndEnabled)
{
    TTree t;
    EXPECT_FALSE(IsControlFullyVisible(t.button)) << "the form is not shown";
    t.form.show();
    EXPECT_TRUE(IsControlFullyVisible(t.button));
    t.frame->setEnabled(false);
    EXPECT_FALSE(IsControlFullyVisible(t.button));
    // Enabled again first, so that the next false result comes from hiding alone.
    t.frame->setEnabled(true);
    t.frame->hide();
    EXPECT_FALSE(IsControlFullyVisible(t.button));
    EXPECT_TRUE(IsControlFullyVisible(&t.form));
    EXPECT_FALSE(IsControlFullyVisible(nullptr));
}

TEST(ControlTree, CursorInControlExcludesTheRightAndBottomEdges)
{
    TTree t;
    t.form.show();
    const QPoint topLeft = t.button->mapToGlobal(QPoint(0, 0));
    QCursor::setPos(topLeft);
    if (QCursor::pos() != topLeft)
        GTEST_SKIP() << "this platform does not move the cursor";
    EXPECT_TRUE(CursorInControl(t.button));
    // The button is 80 by 25, so offset 79, 24 is its last pixel, and x = 80 or y = 25 is already
    // outside.
    QCursor::setPos(topLeft + QPoint(79, 24));
    EXPECT_TRUE(CursorInControl(t.button));
    QCursor::setPos(topLeft + QPoint(80, 10));
    EXPECT_FALSE(CursorInControl(t.button));
    QCursor::setPos(topLeft + QPoint(10, 25));
    EXPECT_FALSE(CursorInControl(t.button));
    // The point lies inside the form but outside the frame, which starts at 10, 10.
    QCursor::setPos(t.form.mapToGlobal(QPoint(5, 5)));
    EXPECT_FALSE(CursorInControl(&t.form)) << "a form has no parent form";
}
