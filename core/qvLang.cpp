#include "qvLang.h"

#include "qvMemIniFile.h"

#include <QFile>
#include <QHash>
#include <mutex>

namespace {
// Language-file values may be written as quoted pieces ('it''s') joined with
// character codes (#13#10); anything else is taken as it stands.
QString DecodeFormString(const QString& v)
{
    if (!v.startsWith(QLatin1Char('\'')) && !v.startsWith(QLatin1Char('#')))
        return v;
    QString out;
    qsizetype i = 0;
    while (i < v.size()) {
        if (v[i] == QLatin1Char('\'')) {
            ++i;
            while (i < v.size()) {
                if (v[i] == QLatin1Char('\'')) {
                    if (i + 1 < v.size() && v[i + 1] == QLatin1Char('\'')) {
                        out += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                out += v[i++];
            }
        } else if (v[i] == QLatin1Char('#')) {
            qsizetype j = ++i;
            while (j < v.size() && v[j].isDigit())
                ++j;
            bool ok = false;
            const uint code = v.mid(i, j - i).toUInt(&ok);
            if (!ok)
                return v;
            out += QChar(char16_t(code));
            i = j;
        } else if (v[i].isSpace()) {
            ++i;
        } else {
            return v;
        }
    }
    return out;
}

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
                messages.insert(line.left(eq).trimmed().toLower(), DecodeFormString(line.mid(eq + 1).trimmed()));
        }
    });
    return messages;
}
}  // namespace

// The core library is static: its resources are registered on first use.
static void InitCoreResources()
{
    Q_INIT_RESOURCE(core);
}

QByteArray DefaultLanguageFileBytes()
{
    static std::once_flag once;
    std::call_once(once, InitCoreResources);
    QFile f(QStringLiteral(":/qv/default_lng"));
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString _rcw(const QString& key)
{
    return EnglishMessages().value(key.toLower(), key);
}
