#include "Scop.h"

#include <QByteArray>
#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace {

QByteArray Counting(int n, char first)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char(first + i);
    return b;
}

QByteArray Enciphered(QByteArray b)
{
    Encrypt(b.data(), b.size());
    return b;
}

// The key stream of the built-in key. Word-database lookup keys depend on
// every byte of it: a change here makes every word index built before
// unreadable.
TEST(Scop, GoldenVectorsPinTheKey)
{
    struct Case {
        QByteArray plain;
        const char* cipherHex;
    };
    const Case cases[] = {
        {QByteArray(), ""},
        {Counting(1, 1), "23"},
        {Counting(4, 1), "231C71FB"},
        {Counting(5, 1), "231C71FBC6"},
        {Counting(64, 0),
         "221B70FAC5455F47B14A693A75CB00DD36B2106D8C09BF9DF36DF50A1A751D4D"
         "DFF620CFE940D1BDEF62C13FA48106669D1FCE8AD2FB95E8733F45DAE17F33D8"},
        {QByteArray(16, '\0'), "221A6EF7C1405940A9415F2F69BEF2CD"},
        {QStringLiteral("ἀγάπη").toUtf8(), "03D7EEC5740F0610291017"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.plain.toHex().constData());
        EXPECT_EQ(Enciphered(c.plain).toHex().toUpper(), QByteArray(c.cipherHex));
    }
}

TEST(Scop, NoStateIsCarriedBetweenCalls)
{
    const QByteArray plain = QByteArrayLiteral("the same bytes, twice");
    EXPECT_EQ(Enciphered(plain), Enciphered(plain));
}

TEST(Scop, DecryptUndoesEncryptForWholeWords)
{
    for (int n : {0, 4, 8, 64, 1000}) {
        SCOPED_TRACE(n);
        QByteArray b = Counting(n, 7);
        Encrypt(b.data(), b.size());
        if (n > 0) {
            EXPECT_NE(b, Counting(n, 7));
        }
        Decrypt(b.data(), b.size());
        EXPECT_EQ(b, Counting(n, 7));
    }
}

// A partial last word is padded inside the cipher: the caller's buffer ends
// where it ends, and the bytes after it stay as they were.
TEST(Scop, APartialWordStaysInsideTheBuffer)
{
    for (int n : {1, 2, 3, 5, 6, 7}) {
        SCOPED_TRACE(n);
        QByteArray guarded = Counting(n, 1) + QByteArray(8, '\xAA');
        Encrypt(guarded.data(), n);
        EXPECT_EQ(guarded.mid(n), QByteArray(8, '\xAA'));
        EXPECT_EQ(guarded.left(n), Enciphered(Counting(n, 1)));
        Decrypt(guarded.data(), n);
        EXPECT_EQ(guarded.mid(n), QByteArray(8, '\xAA'));
    }
    QByteArray five = Counting(5, 1);
    Encrypt(five.data(), five.size());
    EXPECT_EQ(five.size(), 5);
    // The whole word is enciphered as in a 4-byte buffer.
    EXPECT_EQ(five.left(4), Enciphered(Counting(4, 1)));
}

TEST(Scop, ThreadsEncipherAtTheSameTime)
{
    const QByteArray plain = Counting(64, 3);
    const QByteArray expected = Enciphered(plain);
    std::vector<std::thread> threads;
    std::vector<int> good(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < 500; ++i)
                good[t] += Enciphered(plain) == expected;
        });
    }
    for (auto& th : threads)
        th.join();
    for (int g : good)
        EXPECT_EQ(g, 500);
}

}  // namespace
