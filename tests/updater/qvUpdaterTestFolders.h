#pragma once
// The folders of an updater run in the tests: a program folder with a blank
// in its path, a cache folder with the install list (and the log), and the
// unpacking folder the new files come from, all in one temporary folder.

#include "qvTestUtil.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

class TUpdaterTestFolders {
public:
    TUpdaterTestFolders() = default;
    // The temporary folder made from a template ("/tmp/name-XXXXXX").
    explicit TUpdaterTestFolders(const QString& templatePath) : FDir(templatePath) {}

    // Makes the three folders; false when one could not be made.
    bool MakeFolders() const
    {
        if (!FDir.isValid())
            return false;
        for (const QString& f : {Prog(), Cache(), Unpacked()})
            if (!QDir().mkpath(f))
                return false;
        return true;
    }
    QString Prog() const { return FDir.filePath(QStringLiteral("Program Files/Quorvel")); }
    QString Cache() const { return FDir.filePath(QStringLiteral("cache")); }
    QString Unpacked() const { return FDir.filePath(QStringLiteral("qvinstmod_1")); }
    QString Program() const { return Prog() + QStringLiteral("/quorvel"); }
    QString List() const { return Cache() + QStringLiteral("/install.modules.list"); }
    QString Log() const { return QString::fromUtf8(qvtest::ReadAll(Cache() + QStringLiteral("/updater.log"))); }

    // A new file to install, made in the unpacking folder (made again when
    // an updater run removed it).
    QString New(const QString& name, const QByteArray& content) const
    {
        const QString path = Unpacked() + u'/' + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        qvtest::WriteAll(path, content);
        return path;
    }
    // The list as the program writes it: UTF-8 with a byte-order mark, CR LF.
    static QByteArray ListText(const QStringList& lines)
    {
        QByteArray data("\xEF\xBB\xBF");
        for (const QString& l : lines)
            data += l.toUtf8() + "\r\n";
        return data;
    }
    void WriteList(const QStringList& lines) const { qvtest::WriteAll(List(), ListText(lines)); }

    QTemporaryDir FDir;
};
