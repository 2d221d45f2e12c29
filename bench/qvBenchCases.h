#pragma once
// The main of the benchmarks that run each case in a process of their own
// (a fresh session per case): without arguments every case of cases, else
// those named; "--case NAME" runs one case in this process with a
// QApplication (offscreen unless QT_QPA_PLATFORM names a platform), and its
// standard output is passed on. A case that prints nothing or fails is
// printed as "NAME<TAB>failed".
#include "qvWidgetServices.h"

#include <QApplication>
#include <QCoreApplication>
#include <QProcess>
#include <QStringList>

#include <cstdio>
#include <functional>
#include <initializer_list>

namespace qvbench {

inline int RunCasesInProcesses(int argc, char** argv, std::initializer_list<const char*> cases,
                               const std::function<int(const QString&)>& runCase)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QStringList only;
    QString child;
    for (int i = 1; i < argc; ++i) {
        const QByteArray a = argv[i];
        if (a == "--case" && i + 1 < argc)
            child = QString::fromLatin1(argv[++i]);
        else
            only.append(QString::fromLatin1(a));
    }
    if (!child.isEmpty()) {
        QApplication app(argc, argv);
        BindWidgetServices();
        return runCase(child);
    }
    QCoreApplication app(argc, argv);
    for (const char* c : cases) {
        const QString name = QString::fromLatin1(c);
        if (!only.isEmpty() && !only.contains(name))
            continue;
        QProcess p;
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--case"), name});
        if (!p.waitForFinished(900000)) {
            p.kill();
            p.waitForFinished();
        }
        const QByteArray out = p.readAllStandardOutput().trimmed();
        if (out.isEmpty() || p.exitCode() != 0)
            std::printf("%s\tfailed\n", c);
        if (!out.isEmpty())
            std::printf("%s\n", out.constData());
        std::fflush(stdout);
    }
    return 0;
}

}  // namespace qvbench
