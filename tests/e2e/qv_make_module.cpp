// Writes a book module of the sample library (scripts/make-sample-library)
// with the program's own code: the file is made by CreateModuleFile, every
// topic's HTML becomes a rich-text document the way book views import HTML
// and is stored as the RTF the program writes. Not a test.
//
//   qv_make_module dictionary|commentary OUT.qvm ENTRIES [name=value ...]
//
// ENTRIES is an export in the import-text form of the SWORD tools (a line
// "$$$key" opens each entry, the lines up to the next one are its body) whose
// bodies are HTML and whose keys are the program's:
//   dictionary   the subject, optionally followed by a tab and the entry's
//                original-language word (then the topics get the column
//                strong_orig_word, as Strong's dictionaries have it);
//   commentary   the verse range "b.c.v" or "b.c.v-v" (c 0: the whole book,
//                v 0: the whole chapter).
// name=value pairs become config rows (title, description, about, id,
// strong ...). Pictures (<img src="...">) load from the folder of ENTRIES. The file is written under a temporary name and renamed at the
// end, so OUT.qvm is whole or missing. Exit code 0 on success.

#include "qvModuleFormat.h"
#include "qvRichDoc.h"
#include "qvRichHelpers.h"
#include "qvRtfWriter.h"
#include "qvSQLite3.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QRegularExpression>

#include <sqlite3.h>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

struct TEntry {
    QString key;
    QString extra;  // the text after a tab in the key line
    QString html;
};

QList<TEntry> ReadEntries(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw EQvException(u"cannot read "_s + path);
    QList<TEntry> entries;
    const QStringList lines = QString::fromUtf8(f.readAll()).split(u'\n');
    for (const QString& raw : lines) {
        const QString line = raw.endsWith(u'\r') ? raw.chopped(1) : raw;
        if (line.startsWith(u"$$$"_s)) {
            TEntry e;
            const QString key = line.mid(3);
            const qsizetype tab = key.indexOf(u'\t');
            e.key = (tab < 0 ? key : key.left(tab)).trimmed();
            e.extra = tab < 0 ? QString() : key.mid(tab + 1).trimmed();
            entries.append(e);
        } else if (!entries.isEmpty()) {
            entries.last().html += line + u'\n';
        }
    }
    return entries;
}

// The folder pictures of the entries are read from.
QString gPictureFolder;

// The RTF of a topic: the HTML imported as book views import it.
QByteArray TopicRtf(const QString& html)
{
    TRichDoc doc;
    RVAddHtmlUtf8(doc, html, gPictureFolder);
    return TRtfWriter::write(doc);
}

void WriteDictionary(sqlite3* db, const QList<TEntry>& entries)
{
    const bool origWords = std::any_of(entries.cbegin(), entries.cend(), [](const TEntry& e) { return !e.extra.isEmpty(); });
    if (origWords)
        sql_exec(db, u"alter table topics add column strong_orig_word text"_s);
    const QString insertTopic = origWords
        ? u"insert into topics(id, pid, subject, rel_order, strong_orig_word) values(?, 0, ?, ?, ?)"_s
        : u"insert into topics(id, pid, subject, rel_order) values(?, 0, ?, ?)"_s;
    int id = 0;
    for (const TEntry& e : entries) {
        if (e.key.isEmpty())
            continue;
        ++id;
        QList<QVariant> values{id, e.key, id};
        if (origWords)
            values.append(e.extra);
        sql_exec_params(db, insertTopic, values);
        sql_exec_params(db, u"insert into content(topic_id, data) values(?, ?)"_s, {id, TopicRtf(e.html)});
    }
}

void WriteCommentary(sqlite3* db, const QList<TEntry>& entries)
{
    static const QRegularExpression range(u"^(\\d+)\\.(\\d+)\\.(\\d+)(?:-(\\d+))?$"_s);
    int id = 0;
    for (const TEntry& e : entries) {
        const QRegularExpressionMatch m = range.match(e.key);
        if (!m.hasMatch())
            throw EQvException(u"not a verse range: "_s + e.key);
        ++id;
        sql_exec_params(db, u"insert into bible_refs(topic_id, bi, ci, fvi, tvi) values(?, ?, ?, ?, ?)"_s,
                        {id, m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt(),
                         m.captured(4).isEmpty() ? 0 : m.captured(4).toInt()});
        sql_exec_params(db, u"insert into content(topic_id, data) values(?, ?)"_s, {id, TopicRtf(e.html)});
    }
}

int Run(const QStringList& args)
{
    if (args.size() < 3 || (args[0] != u"dictionary"_s && args[0] != u"commentary"_s)) {
        std::fprintf(stderr, "usage: qv_make_module dictionary|commentary OUT.qvm ENTRIES [name=value ...]\n");
        return 2;
    }
    const bool commentary = args[0] == u"commentary"_s;
    const QString target = QFileInfo(args[1]).absoluteFilePath();
    const QList<TEntry> entries = ReadEntries(args[2]);
    gPictureFolder = QFileInfo(args[2]).absolutePath();
    QList<std::pair<QString, QString>> config;
    for (const QString& pair : args.mid(3)) {
        const qsizetype eq = pair.indexOf(u'=');
        if (eq <= 0)
            throw EQvException(u"not name=value: "_s + pair);
        config.append({pair.left(eq), pair.mid(eq + 1)});
    }
    const auto value = [&](const QString& name) {
        for (const auto& [k, v] : config)
            if (k == name)
                return v;
        return QString();
    };

    // Built beside the target and renamed over it: a reader of the folder
    // never sees half a module.
    const QString partial = QFileInfo(target).dir().filePath(u"."_s + QFileInfo(target).fileName() + u".making"_s);
    QFile::remove(partial);
    CreateModuleFile(partial, commentary ? TModuleKind::Commentary : TModuleKind::Dictionary,
                     {value(u"title"_s), value(u"description"_s), value(u"about"_s), value(u"abbrev"_s), u"rtf"_s});
    sqlite3* db = sql_open(partial);
    try {
        TSqlTransaction tx(db);
        for (const auto& [k, v] : config)
            WriteConfigValue(db, k, v);
        if (commentary)
            WriteCommentary(db, entries);
        else
            WriteDictionary(db, entries);
        tx.commit();
    } catch (...) {
        sqlite3_close(db);
        QFile::remove(partial);
        throw;
    }
    sqlite3_close(db);
    QFile::remove(target);
    if (!QFile::rename(partial, target)) {
        QFile::remove(partial);
        throw EQvException(u"cannot rename to "_s + target);
    }
    std::printf("qv_make_module: wrote %s (%d entries)\n", qPrintable(target), int(entries.size()));
    return 0;
}

}  // namespace

int main(int argc, char** argv)
{
    // Fonts and text layout need a GUI application; no window is shown.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    qvSQLite3Initialize();
    int rc = 1;
    try {
        rc = Run(QCoreApplication::arguments().mid(1));
    } catch (const EQvException& e) {
        std::fprintf(stderr, "qv_make_module: %s\n", qPrintable(e.Message()));
    }
    qvSQLite3Finalize();
    return rc;
}
