#pragma once
// What a failed write of the reader's data means, in the program's words.
//
// The layers below the windows raise what the system or SQLite said ("[8]:
// attempt to write a readonly database", "No space left on device"); a
// reader needs to know what went wrong where: the folder is read-only, the
// disk is full, another program holds the file. The window that tells the
// reader names what could not be kept and the file; this gives the reason.

#include <QString>

// The reason of a failed write given the error text it raised; a text this
// does not know is given back as it is.
QString StorageFailureReason(const QString& errorText);

// "<what> could not be kept in "<file>":" + reason, with the message of the
// language file's key (its "%s" are what and file).
QString StorageFailureText(const QString& key, const QString& defaultText, const QString& what, const QString& file,
                           const QString& errorText);
