/*
 * Runs AppendToFile, OpenForAppend and WriteAllBytes against real files: two appends must follow
 * each other, and each failure must come back as false.
 */
#include "qvAppendFile.h"
#include "qvTestUtil.h"

#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

TEST(AppendFile, AppendsAndCreatesPrivateToTheWriter)
{
    QTemporaryDir dir;
    const QByteArray path = QFile::encodeName(dir.filePath(QStringLiteral("trace.txt")));
    ASSERT_TRUE(AppendToFile(path.constData(), "one\n", 4));
    ASSERT_TRUE(AppendToFile(path.constData(), "two\n", 4));
    // The first call had to create the file and the second had to leave its content alone.
    EXPECT_EQ(qvtest::ReadAll(QString::fromLocal8Bit(path)), QByteArray("one\ntwo\n"));
    // Others may read a log, never write it.
    EXPECT_FALSE(QFileInfo(QString::fromLocal8Bit(path)).permissions() & (QFile::WriteGroup | QFile::WriteOther));
}

TEST(AppendFile, FailuresAreReportedNotHidden)
{
    QTemporaryDir dir;
    const QByteArray missing = QFile::encodeName(dir.filePath(QStringLiteral("no/such/folder/log.txt")));
    EXPECT_FALSE(AppendToFile(missing.constData(), "x", 1));

    // A full disk.
    if (QFileInfo::exists(QStringLiteral("/dev/full"))) {
        // On Linux this device opens normally and refuses every write, so the write path is
        // reached.
        EXPECT_FALSE(AppendToFile("/dev/full", "x", 1));
    }

    // A closed descriptor.
    const int fd = OpenForAppend(QFile::encodeName(dir.filePath(QStringLiteral("closed.txt"))).constData());
    ASSERT_GE(fd, 0);
    ::close(fd);
    EXPECT_FALSE(WriteAllBytes(fd, "x", 1));
    // Zero bytes succeed even on the closed descriptor, because nothing has to be written.
    EXPECT_TRUE(WriteAllBytes(fd, "", 0));
}
