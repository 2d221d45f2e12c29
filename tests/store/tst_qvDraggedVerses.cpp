#include "qvDraggedVerses.h"

#include <QDataStream>
#include <QIODevice>
#include <QMimeData>
#include <gtest/gtest.h>

TEST(DraggedVerses, RoundTripKeepsEveryItem)
{
    TDraggedVerses v;
    v.items << TDraggedVerse{1, 0, nullptr} << TDraggedVerse{31102, -1, nullptr} << TDraggedVerse{500, 3, nullptr};
    TDraggedVerses back;
    ASSERT_TRUE(DecodeDraggedVerses(EncodeDraggedVerses(v), back));
    ASSERT_EQ(back.items.size(), 3);
    EXPECT_EQ(back.items[1].vindex, 31102);
    EXPECT_EQ(back.items[2].count, 3);
}

TEST(DraggedVerses, AnythingButAWholePayloadIsNoPayload)
{
    TDraggedVerses one;
    one.items << TDraggedVerse{10, 0, nullptr};
    const QByteArray good = EncodeDraggedVerses(one);
    QByteArray badIndex;
    {
        QDataStream out(&badIndex, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << quint32(0x51564456) << quint16(1) << qint32(1) << qint32(40000) << qint32(0) << QString();
    }
    const QByteArray cases[] = {QByteArray(), QByteArray("junk"), good.left(good.size() - 1), good + "x", badIndex};
    for (const QByteArray& bytes : cases) {
        TDraggedVerses v;
        v.items << TDraggedVerse{};
        EXPECT_FALSE(DecodeDraggedVerses(bytes, v));
        EXPECT_TRUE(v.items.isEmpty());
    }
}

TEST(DraggedVerses, MimeDataCarriesTheProgramsOwnType)
{
    TDraggedVerses v;
    v.items << TDraggedVerse{7, 0, nullptr};
    std::unique_ptr<QMimeData> data(NewDraggedVersesMimeData(v));
    EXPECT_TRUE(HasDraggedVerses(data.get()));
    QMimeData plain;
    plain.setText(QStringLiteral("Gen 1:7"));
    EXPECT_FALSE(HasDraggedVerses(&plain));
}

// The Bible travels by a name the reader of the drop resolves with the
// item's verse: a payload of the older version carries a title, which is
// handed over as it is, so that the verse can choose among texts sharing it.
TEST(DraggedVerses, OlderPayloadHandsItsTitleOverWithTheVerse)
{
    QByteArray older;
    {
        QDataStream out(&older, QIODevice::WriteOnly);
        out.setVersion(QDataStream::Qt_6_0);
        out << quint32(0x51564456) << quint16(1) << qint32(2) << qint32(16000) << qint32(0) << QStringLiteral("kjv")
            << qint32(26137) << qint32(1) << QString();
    }
    QList<std::pair<QString, int>> asked;
    TDraggedVerses v;
    ASSERT_TRUE(DecodeDraggedVerses(older, v, [&](const QString& name, int vindex) {
        asked.append({name, vindex});
        return nullptr;
    }));
    ASSERT_EQ(v.items.size(), 2);
    EXPECT_EQ(v.items[1].count, 1);
    // An item without a Bible asks for none.
    EXPECT_EQ(asked, (QList<std::pair<QString, int>>{{QStringLiteral("kjv"), 16000}}));
}
