#include "qvClipboardViewer.h"

#include "qvMemIniFile.h"
#include "qvRichDoc.h"
#include "qvRichViewEditEx.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QLabel>
#include <QTimer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Finds "references" wherever the text holds "John".
class TFakeContent : public IClipboardViewerContent {
public:
    std::shared_ptr<TRichStyleSheet> StyleSheet() override { return nullptr; }
    bool Parse(const QString& text, TRichDoc& doc) override
    {
        ++parses;
        if (!text.contains(u"John"_s))
            return false;
        doc.clear();
        doc.appendText(doc.root(), text, 0);
        return true;
    }
    int RefCount() const override { return 2; }
    QStringList Headings() const override { return {u"John 3:16"_s, u"John 3:17"_s}; }
    QList<int> Books() const override { return {43, 43}; }
    QString TranslationCaption() const override { return u"(fake)"_s; }
    bool Link(const QString&) override { return false; }
    bool Wheel(const QString&, int, TRichDoc&) override { return false; }
    void AppendAll() override {}
    bool PasteBack() override { return ++pastes > 0; }
    void ScrollTo(QWidget*, const QString& name) override { scrolledTo = name; }
    bool OpenPreferences() override { return false; }
    int parses = 0;
    int pastes = 0;
    QString scrolledTo;
};

class ClipboardViewer : public ::testing::Test {
protected:
    void SetUp() override
    {
        ini.WriteBool(u"clipview"_s, u"showed.init.notice"_s, true);
        viewer = std::make_unique<TfrmClipboardViewer>(&ini, &content);
        viewer->PointerOverride = [this] { return pointer; };
        viewer->WorkAreaOverride = [](const QPoint&) { return QRect(0, 0, 1000, 700); };
        viewer->ShiftHeldOverride = [] { return false; };
        viewer->Core().Clock = [this] { return now; };
    }
    // Another program copies text (the clock moves on a second first).
    void Copy(const QString& text)
    {
        now += 1000;
        QApplication::clipboard()->setText(text);
        QApplication::processEvents();
    }
    TMemIniFile ini{QString()};
    TFakeContent content;
    std::unique_ptr<TfrmClipboardViewer> viewer;
    QPoint pointer{990, 690};
    qint64 now = 0;
};

TEST_F(ClipboardViewer, CopiedReferencesPopUpInsideTheWorkArea)
{
    Copy(u"see John 3:16"_s);
    ASSERT_TRUE(viewer->isVisible());
    EXPECT_TRUE(QRect(0, 0, 1000, 700).contains(viewer->geometry())) << viewer->x() << "," << viewer->y() << " " << viewer->width() << "x" << viewer->height();
    EXPECT_EQ(viewer->lblTranslation->text(), u"(fake)"_s);
    EXPECT_TRUE(viewer->cmdNext->isEnabled());
    EXPECT_EQ(viewer->totRef, 1);
    viewer->NextRef();
    viewer->NextRef();
    EXPECT_EQ(viewer->curRef, 1);
    EXPECT_EQ(content.scrolledTo, u"v1"_s);

    // No references: the popup goes and stays away.
    Copy(u"nothing here"_s);
    EXPECT_FALSE(viewer->isVisible());
}

TEST_F(ClipboardViewer, PausedOrDisabledOnlyParsesOnRequest)
{
    viewer->unhook();
    EXPECT_FALSE(viewer->Core().Hooked());
    Copy(u"John 1:1"_s);
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_EQ(content.parses, 0);
    viewer->hook();
    EXPECT_TRUE(viewer->Core().RearmTimer()->isActive());
    viewer->Core().RearmTimerFired();

    ini.WriteBool(u"clipview"_s, u"disable"_s, true);
    Copy(u"John 1:2"_s);
    EXPECT_FALSE(viewer->isVisible());
    now += 1000;
    viewer->ParseClipboardNow();
    EXPECT_TRUE(viewer->isVisible());
    viewer->PasteBack();
    EXPECT_FALSE(viewer->isVisible());
    EXPECT_EQ(content.pastes, 1);
}

TEST_F(ClipboardViewer, LongTextIsCutAndLabelled)
{
    ini.WriteInteger(u"clipview"_s, u"maxsize"_s, 1);
    Copy(u"John 3:16 "_s + QString(3000, u'x'));
    ASSERT_TRUE(viewer->isVisible());
    EXPECT_EQ(viewer->LastText().size(), 1024);
    EXPECT_TRUE(viewer->lblTop->text().endsWith(u"1K"_s)) << viewer->lblTop->text().toStdString();
}

TEST_F(ClipboardViewer, ZoomStepsAreWrittenAndCountdownRuns)
{
    ini.WriteBool(u"clipview"_s, u"autoclose"_s, true);
    ini.WriteInteger(u"clipview"_s, u"seconds"_s, 3);
    Copy(u"John 3:16"_s);
    ASSERT_TRUE(viewer->isVisible());
    EXPECT_TRUE(viewer->CountingDown());
    const int dpi = viewer->logicalDpiY();
    viewer->ZoomIn();
    EXPECT_EQ(ini.ReadInteger(u"clipview"_s, u"ppi"_s, 0), dpi + 4);
    viewer->ZoomOut();
    viewer->ZoomOut();
    EXPECT_EQ(ini.ReadInteger(u"clipview"_s, u"ppi"_s, 0), dpi - 4);
    viewer->HideEx();
    EXPECT_FALSE(viewer->CountingDown());
}

}  // namespace
