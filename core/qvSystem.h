#pragma once
// Questions to the operating system: the command line, folder access and the
// program's registry values.
//
// The registry is a settings file of ours (INI text under the user's config
// folder for the current user, under the system config folder for the
// machine) addressed by the same key paths the program has always used.

#include <QString>
#include <QStringList>

namespace GlobalUtils {

// 1-based position of the first command-line argument equal to sw, ASCII
// letters compared without case; 0 when there is none. args defaults to the
// running program's arguments (the program name is not counted).
int isParamPresent(const QString& sw, const QStringList& args);
int isParamPresent(const QString& sw);
// The argument after switch sw, empty when sw is absent or last.
QString ParamValue(const QString& sw, const QStringList& args);
QString ParamValue(const QString& sw);

// Whether files can be created in the folder.
bool IsFolderWritable(const QString& folder);

enum class TRegRoot { CurrentUser, LocalMachine };
// A string value under "Software\Quorvel" of the root; empty when missing.
QString GetRegistryValue(const QString& name, TRegRoot root);
// Writes it; errors are ignored (the machine root is read-only here).
void SetRegistryValue(const QString& name, const QString& value, TRegRoot root);
// Where the registry files live (tests point them elsewhere).
void SetRegistryFiles(const QString& currentUserFile, const QString& localMachineFile);

}  // namespace GlobalUtils
