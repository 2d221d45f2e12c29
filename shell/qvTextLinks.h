#pragma once
// Links in texts that come from language files and the program's own
// notices (the About box, the donation notice): what a click on them opens.
//
// A language file is written by translators, not by us, and any text in it
// may look like an address. Whatever it names, only web and mail addresses
// leave the program: "http" and "https" with a host, and "mailto". Text
// that starts with "www" is taken as a web page and opened over https.
// Files, folders, programs and every other scheme are dropped (with a
// trace line, by OpenExternalLink), so no language file can make a click
// start something on the reader's computer.
//
// User-interface thread only.

#include <QPoint>
#include <QString>
#include <QUrl>

class QTextBrowser;

// The address named by a link target or by a piece of text: the first
// "scheme:..." or "www..." in it, trimmed, when it is a web or mail
// address ("www..." as https); an invalid QUrl otherwise.
QUrl LanguageTextAddress(const QString& text);
// Opens that address through the program's link opener; false when the text
// names none or the opener failed.
bool OpenLanguageTextLink(const QString& text);
// What a click at pos (viewport coordinates) of the reader points at: the
// link target there, else the tag of the item there, else its text; empty
// outside the text.
QString LinkTextAt(const QTextBrowser* reader, QPoint pos);
