#include "qvLang.h"

#include "qvMemIniFile.h"

#include <QFile>
#include <QHash>
#include <mutex>

namespace {
const QHash<QString, QString>& EnglishMessages()
{
    static QHash<QString, QString> messages;
    static std::once_flag once;
    std::call_once(once, [] {
        const QString text = TMemIniFile::DecodeBytes(DefaultLanguageFileBytes());
        QString section;
        for (const QString& raw : text.split(QLatin1Char('\n'))) {
            const QString line = raw.trimmed();
            if (line.startsWith(QLatin1Char('[')) && line.endsWith(QLatin1Char(']'))) {
                section = line.mid(1, line.size() - 2);
                continue;
            }
            const qsizetype eq = line.indexOf(QLatin1Char('='));
            if (eq > 0 && section.compare(QLatin1String("Messages"), Qt::CaseInsensitive) == 0)
                messages.insert(line.left(eq).trimmed().toLower(), line.mid(eq + 1).trimmed());
        }
    });
    return messages;
}
}  // namespace

QByteArray DefaultLanguageFileBytes()
{
    QFile f(QStringLiteral(":/qv/default_lng"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString _rcw(const QString& key)
{
    return EnglishMessages().value(key.toLower(), key);
}
