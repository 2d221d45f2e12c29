// Speed and results of the Bible search over one Bible text file.
//
//   bible_search_bench BIBLE_FILE QUERY_FILE [--repeat N] [--options LIST]
//                      [--list] [--dump-text FILE]
//
// Every verse is read as the search run reads it (the verse rules for
// searching applied, tags and zero-width spaces stripped) and each query of
// QUERY_FILE (one per line; empty lines and lines starting with "# " are
// skipped) is evaluated over all of them with counting on, on one thread.
// One line per query goes to standard output, tab-separated: verses found,
// matches, milliseconds (the best of N runs with the folded texts kept), the
// query as given. Standard error gets the time to read the Bible, the time
// of one fold and the memory the kept texts take, and, per query, the first
// run, which folds the verse texts as well.
//
// --options takes comma-separated name=value pairs over the search view's
// defaults: ic, id, ip (ignore case, diacritics, punctuation; 1 1 1), ww
// (whole words; 0), or (words joined by OR; 0), nearv, nearw (NEAR distance
// in verses, words; 3, 30), neardef (verses or words; verses), break
// (books, chapters or none; books). --list prints the found verses under
// each query ("\tbook.chapter.verse"); --dump-text writes the stripped
// verses one per line (UTF-8), so that other tools can search the same text.
#include "qvBibleModule.h"
#include "qvFolders.h"
#include "qvGlobals.h"
#include "qvSearchTexts.h"
#include "qvVersification.h"
#include "qvVolume.h"
#include "uSearchBnfParser.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>

#include <cstdio>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

struct TBenchOptions {
    bool ic = true, id = true, ip = true, ww = false, orDefault = false;
    int nearV = 3, nearW = 30;
    bool nearVerses = true;
    TNearBreak breakOn = TNearBreak::Books;
};

[[noreturn]] void Usage(const QString& why)
{
    std::fprintf(stderr, "%s\nusage: bible_search_bench BIBLE_FILE QUERY_FILE [--repeat N] [--options LIST] [--list] "
                         "[--dump-text FILE]\n",
                 qPrintable(why));
    std::exit(2);
}

TBenchOptions ParseOptions(const QString& list)
{
    TBenchOptions o;
    for (const QString& pair : list.split(u',', Qt::SkipEmptyParts)) {
        const qsizetype eq = pair.indexOf(u'=');
        if (eq < 0)
            Usage(u"option without a value: "_s + pair);
        const QString name = pair.left(eq).trimmed(), value = pair.mid(eq + 1).trimmed();
        bool ok = true;
        const auto flag = [&] {
            if (value != u"0" && value != u"1")
                Usage(u"switch values are 0 or 1: "_s + pair);
            return value == u"1";
        };
        if (name == u"ic")
            o.ic = flag();
        else if (name == u"id")
            o.id = flag();
        else if (name == u"ip")
            o.ip = flag();
        else if (name == u"ww")
            o.ww = flag();
        else if (name == u"or")
            o.orDefault = flag();
        else if (name == u"nearv")
            o.nearV = value.toInt(&ok);
        else if (name == u"nearw")
            o.nearW = value.toInt(&ok);
        else if (name == u"neardef" && (value == u"verses" || value == u"words"))
            o.nearVerses = value == u"verses";
        else if (name == u"break" && value == u"books")
            o.breakOn = TNearBreak::Books;
        else if (name == u"break" && value == u"chapters")
            o.breakOn = TNearBreak::Chapters;
        else if (name == u"break" && value == u"none")
            o.breakOn = TNearBreak::None;
        else
            Usage(u"unknown option: "_s + pair);
        if (!ok)
            Usage(u"not a number: "_s + pair);
    }
    return o;
}

struct TRun {
    QList<int> found;
    qint64 matches = 0;
};

TRun RunQuery(TaaSearchParser& p, TSearchTexts& texts, const TBenchOptions& o)
{
    TRun run;
    const TFoldedTexts& folded = texts.Folded(o.id, o.ip, o.ic);
    const bool operandRoot = !TaaRPNNode::NodeIsOperator(p.Root());
    for (int v = texts.First(); v <= texts.Last(); ++v) {
        const QString& plain = texts.Plain(v);
        p.BeginVerse(true);
        p.SetFoldedText(plain, folded[v - texts.First()]);
        TNearWData nw;
        TMatchRec m;
        int from = 0, to = 0;
        if (!p.EvalW(plain, p.Root(), v, from, to, nw, m, true, false))
            continue;
        run.found.append(v);
        run.matches += operandRoot ? m.matchCount + m.strmatchCount + m.mormatchCount + m.lemmatchCount
                                   : m.resmatchCount + m.resstrmatchCount + m.resmormatchCount + m.reslemmatchCount;
    }
    return run;
}

}  // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    QStringList positional;
    int repeat = 5;
    TBenchOptions opts;
    bool list = false;
    QString dumpPath;
    for (qsizetype i = 1; i < args.size(); ++i) {
        const QString& a = args[i];
        const auto value = [&]() -> QString {
            if (i + 1 >= args.size())
                Usage(a + u" needs a value"_s);
            return args[++i];
        };
        if (a == u"--repeat") {
            bool ok = false;
            repeat = value().toInt(&ok);
            if (!ok || repeat < 1)
                Usage(u"--repeat needs a number of 1 or more"_s);
        } else if (a == u"--options") {
            opts = ParseOptions(value());
        } else if (a == u"--list") {
            list = true;
        } else if (a == u"--dump-text") {
            dumpPath = value();
        } else if (a.startsWith(u"--")) {
            Usage(u"unknown switch: "_s + a);
        } else {
            positional << a;
        }
    }
    if (positional.size() != 2)
        Usage(u"a Bible file and a query file are needed"_s);

    QFile queryFile(positional[1]);
    if (!queryFile.open(QIODevice::ReadOnly | QIODevice::Text))
        Usage(u"cannot read "_s + positional[1]);
    QStringList queries;
    for (const QString& line : QString::fromUtf8(queryFile.readAll()).split(u'\n')) {
        const QString q = line.trimmed();
        if (!q.isEmpty() && !q.startsWith(u"# "))
            queries << q;
    }

    // The Bible is opened from a copy in a scratch program folder, so that
    // its index files are made there and never beside the given file.
    QTemporaryDir scratch;
    if (!scratch.isValid())
        Usage(u"no scratch folder"_s);
    qputenv("XDG_DATA_HOME", (scratch.path() + u"/data"_s).toUtf8());
    qputenv("XDG_STATE_HOME", (scratch.path() + u"/state"_s).toUtf8());
    qputenv("XDG_CACHE_HOME", (scratch.path() + u"/cache"_s).toUtf8());
    SetRunDir(scratch.path() + u"/prog"_s);
    ResetFolderCache();
    CreateKnownFolders(false);
    g_ProcessThresholdMB = 1 << 20;
    QDir().mkpath(scratch.filePath(u"Bibles"_s));
    const QString copy = scratch.filePath(u"Bibles/"_s + QFileInfo(positional[0]).fileName());
    if (!QFile::copy(positional[0], copy))
        Usage(u"cannot read "_s + positional[0]);

    TSearchTexts texts;
    QElapsedTimer clock;
    try {
        TVolume vol(std::make_unique<TBibleModule>(copy), false, {});
        clock.start();
        texts.Load(vol.GetFirstVerse(), vol.GetLastVerse(),
                   [&vol](int v) { return vol.verseTextFromIndex_UTF8(v, nullptr, praOnSearch); });
    } catch (const std::exception& e) {
        std::fprintf(stderr, "cannot open the Bible: %s\n", e.what());
        return 1;
    }
    std::fprintf(stderr, "read %d verses in %lld ms\n", texts.Last() - texts.First() + 1,
                 static_cast<long long>(clock.elapsed()));
    {
        const qint64 read = texts.Bytes();
        clock.restart();
        texts.Folded(opts.id, opts.ip, opts.ic);
        std::fprintf(stderr, "folded in %lld ms; texts kept: %.2f MB read, %.2f MB with the folded\n",
                     static_cast<long long>(clock.elapsed()), read / 1048576.0, texts.Bytes() / 1048576.0);
    }

    if (!dumpPath.isEmpty()) {
        QFile dump(dumpPath);
        if (!dump.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            std::fprintf(stderr, "cannot write %s\n", qPrintable(dumpPath));
            return 1;
        }
        QByteArray out;
        for (int v = texts.First(); v <= texts.Last(); ++v)
            out += texts.Plain(v).toUtf8() + '\n';
        dump.write(out);
    }

    QTextStream cout(stdout);
    for (const QString& q : queries) {
        std::unique_ptr<TaaSearchParser> p;
        try {
            p = std::make_unique<TaaSearchParser>(q, texts.Callback(opts.breakOn), opts.ww, opts.ic, opts.id, opts.ip,
                                                  opts.orDefault ? 2 : 1, opts.nearV, opts.nearW, opts.nearVerses,
                                                  !opts.nearVerses, false, false);
        } catch (const BooleanSearchParseException& e) {
            cout << "error\t" << e.Message() << '\t' << q << Qt::endl;
            continue;
        }
        if (!p->Root()) {
            cout << "0\t0\t0\t" << q << Qt::endl;
            continue;
        }
        TRun run;
        try {
            // First run: the folded texts are made again, as on a first search.
            texts.DropFolded();
            clock.restart();
            run = RunQuery(*p, texts, opts);
            const double first = double(clock.nsecsElapsed()) / 1e6;
            double best = std::numeric_limits<double>::max();
            for (int r = 0; r < repeat; ++r) {
                clock.restart();
                run = RunQuery(*p, texts, opts);
                best = std::min(best, double(clock.nsecsElapsed()) / 1e6);
            }
            std::fprintf(stderr, "first run %.1f ms: %s\n", first, qPrintable(q));
            cout << run.found.size() << '\t' << run.matches << '\t' << QString::number(best, 'f', 1) << '\t' << q
                 << Qt::endl;
        } catch (const BooleanSearchParseException& e) {
            cout << "error\t" << e.Message() << '\t' << q << Qt::endl;
            continue;
        }
        if (list)
            for (const int v : run.found)
                cout << '\t' << _BCV2Str(_BCV(v)) << Qt::endl;
    }
    return 0;
}
