// A topic of the reader's own module holds a picture the program cannot
// draw: a PNG cut short. The reader sees a box saying so, the graphics
// viewer says so too, and after a typed word and a save the stored topic
// still holds the picture's group, kind and bytes as they were.
// Harness: qvE2e.h; the steps the scenarios share: qvE2eSteps.h.

#include "qvE2e.h"
#include "qvE2eSteps.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QJsonArray>
#include <QRandomGenerator>

using namespace e2e;
using namespace Qt::StringLiterals;

namespace {

// A PNG of noise (so that it stays large, as a scanned map does), cut
// after three quarters of its bytes.
QByteArray DamagedPicturePng()
{
    QImage img(256, 200, QImage::Format_RGB32);
    QRandomGenerator random(88);
    for (int y = 0; y < img.height(); ++y)
        for (int x = 0; x < img.width(); ++x)
            img.setPixel(x, y, random.generate() | 0xff000000);
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    img.save(&buffer, "PNG");
    return png.left(png.size() * 3 / 4);
}

// The words and the bytes of the first picture group of an RTF text: the
// words up to the first blank, the hex digits after it.
std::pair<QByteArray, QByteArray> DamagedPictureGroup(const QByteArray& rtf)
{
    const qsizetype from = rtf.indexOf("{\\pict");
    const qsizetype to = rtf.indexOf('}', from);
    if (from < 0 || to < 0)
        return {};
    const QByteArray body = rtf.mid(from + 6, to - from - 6);
    qsizetype blank = 0;
    while (blank < body.size() && !QChar::isSpace(uchar(body[blank])))
        ++blank;
    return {body.left(blank), QByteArray::fromHex(body.mid(blank))};  // fromHex skips blanks
}

QJsonObject DamagedPictureViewer(const QJsonObject& s) { return s.value(u"mapView"_s).toObject(); }

QPoint DamagedPictureCentre(const QJsonObject& r)
{
    return {r.value(u"x"_s).toInt() + r.value(u"w"_s).toInt() / 2, r.value(u"y"_s).toInt() + r.value(u"h"_s).toInt() / 2};
}

}  // namespace

TEST_F(E2eTest, ADamagedPictureShowsAsSuchAndSurvivesASave)
{
    const QString folder = QFileInfo(ProgramFolder()).absolutePath() + u"/program-damagedpicture"_s;
    const QString why = MakeFolderWithAUserDictionary(folder);
    ASSERT_TRUE(why.isEmpty()) << why.toStdString();
    const QString module = folder + u"/Books/mine.dct.qvm"_s;
    const QByteArray words = "\\pngblip\\picw256\\pich200\\picwgoal3840\\pichgoal3000";
    const QByteArray bytes = DamagedPicturePng();
    ASSERT_GT(bytes.size(), 100000);
    {
        QFile topic(folder + u"/first.rtf"_s);
        ASSERT_TRUE(topic.open(QIODevice::WriteOnly));
        topic.write("{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}}\\f0\\fs20 A map of the journeys:\\par{\\pict" + words + ' ' +
                    bytes.toHex() + "}\\par The end of the note.}");
    }
    const QString first = u"(select id from topics where subject = 'First')"_s;
    const QString sqlWhy = RunSql(module, u"update content set data = readfile('"_s + folder +
                                              u"/first.rtf') where topic_id = "_s + first);
    ASSERT_TRUE(sqlWhy.isEmpty()) << sqlWhy.toStdString();

    App().SetProgramFolder(folder);
    ASSERT_TRUE(StartAndWaitForAVerse(App()));
    ASSERT_TRUE(OpenMyNotes(App())) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    ASSERT_TRUE(App().WaitFor(u"the picture's placeholder in sight"_s, [](const QJsonObject& s) {
        return !DamagedPictureViewer(s).value(u"bookPictures"_s).toArray().isEmpty();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"damaged-picture-in-topic"_s);

    // The viewer, opened on it, says that it cannot show it.
    DoubleClick(DamagedPictureCentre(
        DamagedPictureViewer(App().LastState()).value(u"bookPictures"_s).toArray().at(0).toObject()));
    ASSERT_TRUE(App().WaitFor(u"the viewer saying it cannot show the picture"_s, [](const QJsonObject& s) {
        const QJsonObject v = DamagedPictureViewer(s);
        return v.value(u"visible"_s).toBool() && v.value(u"placeholder"_s).toBool() &&
               v.value(u"status"_s).toString() == u"Mine: First (#1)"_s;
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"damaged-picture-in-viewer"_s);
    Click(DamagedPictureCentre(DamagedPictureViewer(App().LastState()).value(u"viewport"_s).toObject()));
    Key(u"Escape"_s);
    ASSERT_TRUE(App().WaitFor(u"the viewer closed"_s, [](const QJsonObject& s) {
        return !DamagedPictureViewer(s).value(u"visible"_s).toBool();
    }));

    // A word typed at the end; another topic stores this one.
    const QJsonObject reader = BookView(App().LastState()).value(u"parts"_s).toObject().value(u"reader"_s).toObject();
    Click(QPoint(reader.value(u"x"_s).toInt() + reader.value(u"w"_s).toInt() / 2,
                 reader.value(u"y"_s).toInt() + reader.value(u"h"_s).toInt() - 10));
    Key(u"ctrl+End"_s);
    Type(u" Amen"_s);
    ASSERT_TRUE(App().WaitFor(u"the word typed"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return v.value(u"editing"_s).toObject().value(u"modified"_s).toBool() &&
               v.value(u"readerText"_s).toString().contains(u"Amen"_s);
    })) << Describe(App().LastState()).toStdString();
    ASSERT_TRUE(ShowTopic(App(), u"Second"_s));
    ASSERT_TRUE(ShowTopic(App(), u"First"_s));
    ASSERT_TRUE(App().WaitFor(u"the topic stored and shown again"_s, [](const QJsonObject& s) {
        const QJsonObject v = BookView(s);
        return !v.value(u"editing"_s).toObject().value(u"modified"_s).toBool() &&
               v.value(u"readerText"_s).toString().contains(u"Amen"_s) &&
               !DamagedPictureViewer(s).value(u"bookPictures"_s).toArray().isEmpty();
    })) << Describe(App().LastState()).toStdString();
    KeepShot(u"damaged-picture-after-save"_s);

    const QString stored = folder + u"/stored.rtf"_s;
    ASSERT_TRUE(RunSql(module, u"select writefile('"_s + stored + u"', data) from content where topic_id = "_s + first)
                    .isEmpty());
    QFile file(stored);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QByteArray rtf = file.readAll();
    EXPECT_TRUE(rtf.contains("Amen"));
    const auto [storedWords, storedBytes] = DamagedPictureGroup(rtf);
    EXPECT_EQ(storedWords, words);
    EXPECT_TRUE(storedBytes == bytes) << "stored " << storedBytes.size() << " bytes of " << bytes.size();
}
