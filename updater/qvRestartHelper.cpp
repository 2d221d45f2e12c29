// The restart helper's work and what the updater shares with it; Qt Core
// only, so qvrestart loads nothing more.
#include "qvHelperPrograms.h"

#include <QFile>
#include <QProcess>

QStringList HelperArguments(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QFile::decodeName(argv[i]));
    return args;
}

bool StartProgramDetached(const QString& program)
{
    return !program.isEmpty() && QProcess::startDetached(program, {});
}

int RestartMain(const QStringList& arguments, const THelperHooks& hooks)
{
    qint64 pid = -1;
    if (arguments.size() != 2 || !ParseProcessId(arguments[0], pid))
        return 0;
    WaitForProcessEnd(pid, hooks.checker);
    if (hooks.start)
        hooks.start(arguments[1]);
    else
        StartProgramDetached(arguments[1]);
    return 0;
}
