#pragma once
// The widget side of the language files (see bsPolyglotUn.h): sets one
// property path of a form from its translated value.
//
// The names the files use (Caption, Hint, Text, Title, Items, Tabs, Lines)
// reach the matching Qt setter of the widget or action the path names; any
// other name is tried as a Qt property, and "Header.Columns.(i).Text" names
// a column header of an item view. The text a property had before its first
// change is remembered in the translator, so switching back to a language
// that does not mention it restores it.

#include <QString>

class QObject;
class TbsPolyglotTranslator;

// Applies "path=value" below form; problems (unknown names, properties)
// are added to the translator, a bad value raises EQvException.
void TranslateFormKey(QObject* form, const QString& key, const QString& rawValue, TbsPolyglotTranslator* translator);

// Word-wraps text at widthPx pixels in the default font of a plain-text
// editor: the text's lines (split at carriage returns, each losing one pair
// of enclosing quotes) become the lines that editor would show at that
// width, joined with line feeds, the line break of Qt's widgets. Used for
// tooltips and boxes whose long texts would otherwise run off the screen.
QString WrapString(const QString& text, int widthPx);
