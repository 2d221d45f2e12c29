#pragma once
// Small helpers shared by the tests.
#include "qvExceptions.h"

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>
#include <functional>
#include <optional>
#include <ostream>

class QMenu;

// Lets GoogleTest print QStrings in failure messages.
QT_BEGIN_NAMESPACE
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }
QT_END_NAMESPACE

namespace qvtest {
// Sets an environment variable for the life of the object, then puts back
// what was there (or unsets it).
class TEnvGuard {
public:
    TEnvGuard(const char* name, const QString& value) : FName(name)
    {
        if (qEnvironmentVariableIsSet(name))
            FOld = qgetenv(name);
        qputenv(name, value.toUtf8());
    }
    ~TEnvGuard()
    {
        if (FOld)
            qputenv(FName, *FOld);
        else
            qunsetenv(FName);
    }
    TEnvGuard(const TEnvGuard&) = delete;
    TEnvGuard& operator=(const TEnvGuard&) = delete;

private:
    const char* FName;
    std::optional<QByteArray> FOld;
};

QByteArray ReadAll(const QString& path);
void WriteAll(const QString& path, const QByteArray& data);

// The message of the exception the call raises, or "<none>".
template <class F>
QString Raised(F&& f)
{
    try {
        f();
    } catch (const EQvException& e) {
        return e.Message();
    }
    return QStringLiteral("<none>");
}

// Runs f with the popup menu that opens next (a modal popup the code under
// test opens), once it is up.
void WhenPopupOpens(std::function<void(QMenu*)> f);

// Points the program's folders at a scratch place below root: "prog" is the
// program folder, user data, state and configuration live in "data", "state"
// and "config" (through XDG_DATA_HOME, XDG_STATE_HOME and XDG_CONFIG_HOME),
// the folder cache is cleared and the
// known folders are made, not in compact mode. The further folders, relative
// to root, are made as well.
void UseScratchProgram(const QString& root, const QStringList& folders = {});

// Memory figures under which volumes keep what they load, and the figures
// of no measurement at all, for the end of a test.
void SetAmpleMemory();
void ClearMemoryFigures();

// The localization as the program sets it up: the built-in English language
// file written into langs (made when missing), a new language manager over
// that folder and English chosen, book names and patterns reset. Language
// files already in langs are offered too.
void UseEnglishLocalization(const QString& langs);

// Debug mode on and the trace (qvDebug.h) written to a scratch file for the
// life of the object; Text() is what was traced meanwhile.
class TTraceCapture {
public:
    TTraceCapture();
    ~TTraceCapture();
    TTraceCapture(const TTraceCapture&) = delete;
    TTraceCapture& operator=(const TTraceCapture&) = delete;
    QString Text() const;

private:
    QTemporaryDir FDir;
    bool FDebug;
    QString FFile;
};
}  // namespace qvtest
