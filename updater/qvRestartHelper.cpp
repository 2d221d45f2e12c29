// The restart helper's work and what the updater shares with it; Qt Core
// only, so qvrestart loads nothing more.
#include "qvHelperPrograms.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>

QStringList HelperArguments(int argc, char** argv)
{
    QStringList args;
    for (int i = 1; i < argc; ++i)
        args.append(QFile::decodeName(argv[i]));
    return args;
}

QStringList SplitProgramCommand(const QString& command)
{
    // The form of older hand-overs: a bare path, blanks and all.
    if (!command.startsWith(u'"') && QFileInfo(command).isFile())
        return {command};
    return QProcess::splitCommand(command);
}

bool StartProgramDetached(const QString& program, const QStringList& arguments)
{
    return !program.isEmpty() && QProcess::startDetached(program, arguments);
}

bool StartCommand(const QString& command, const THelperHooks& hooks)
{
    QStringList words = SplitProgramCommand(command);
    if (words.isEmpty())
        return false;
    const QString program = words.takeFirst();
    return hooks.start ? hooks.start(program, words) : StartProgramDetached(program, words);
}

int RestartMain(const QStringList& arguments, const THelperHooks& hooks)
{
    qint64 pid = -1;
    if (arguments.size() != 2 || !ParseProcessId(arguments[0], pid))
        return 0;
    WaitForProcessEnd(pid, hooks.checker);
    StartCommand(arguments[1], hooks);
    return 0;
}
