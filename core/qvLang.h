#pragma once
// Message texts by key.
//
// Texts come from the built-in English language file; a key it lacks gives
// the key itself so a missing text is visible rather than blank.

#include <QByteArray>
#include <QString>

QString _rcw(const QString& key);
// The bytes of the built-in English language file.
QByteArray DefaultLanguageFileBytes();
