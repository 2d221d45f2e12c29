#pragma once
// Information texts: the "about" texts of modules and Bibles, and the
// summaries the study tools draw, shown in a rich-text view of the caller.
//
// Such a text comes from whoever made the module: HTML (possibly written in
// a Windows code page and read as if it were Latin-1, which its charset
// meta names), a whole RTF document, bare RTF fragments ("\par", "\b"
// without a header), or plain text. It is shown without running anything
// and without loading anything from the network: HTML goes through the
// document's own importer (no scripts), resources come only from the
// view's document (a TRichDoc loads none, a folder-bound browser only its
// folder's files), RTF goes through our RTF reader.
//
// A click on a link, or on text that reads as an address (a scheme of one
// to ten letters or digits and "://", or "www" starting a word), opens it
// outside the program, but only for http, https and mailto.

#include <QString>
#include <QUrl>

class QTextEdit;

// Renders text into view, replacing what it showed, and lets the view's
// links open (once per view).
void SetInfoText(QTextEdit* view, const QString& text);

namespace InfoText {

enum class TKind { Html, Rtf, Plain };
TKind KindOf(const QString& text);

// HTML whose charset meta names a Windows code page ("windows-1251",
// "win1251"), read as Latin-1 text: decoded again in that code page, with
// its charset metas removed. Any other text, an unknown code page, or text
// that was not read as Latin-1 comes back unchanged.
QString DecodeCharsetMeta(const QString& html);

// The RTF a text of the RTF kind is read as: bare fragments get a header.
QString RtfOf(const QString& text);

// Plain text as shown: line breaks and runs of blanks become one blank.
QString PlainOf(const QString& text);

// The address a click opens: tag is the link target under the pointer
// (empty when none), text the text there. Invalid when nothing may open.
QUrl ClickTarget(const QString& tag, const QString& text);

} // namespace InfoText
