#pragma once
// The layout templates that come with the program ("default.layouts.qvm").
//
// Each template is an arrangement of views named by its caption in the
// language file ("rc_prefefined_layouts_" + its position from 1). The file
// is made at build time (qv_make_layouts): the main window is put into each
// arrangement and its layout writer turns it into layout text, so a template
// is exactly what the window would have written itself and restores through
// the same path as a reader's own layout.
//
// The welcome dialog asks for templates 1 (Beginner), 3 (Basic) and
// 4 (Default) by id: rows are added in table order to an empty file, so a
// template's id is its position.

#include <QList>
#include <QString>

class TLayouts;
class TMainReaderForm;

struct TLayoutTemplate {
    int bibleViews = 1;
    int bookViews = 0;
    int searchViews = 0;      // Bible search views
    int bookSearchViews = 0;
    bool bibleTree = false;
    // The second Bible view stands as a narrow column at the left edge.
    bool bibleColumn = false;
};

// The nine templates in caption order.
const QList<TLayoutTemplate>& PredefinedLayoutTemplates();

// Puts a freshly shown main window (one Bible view in the middle) into the
// template's arrangement and returns its layout text.
QString TemplateLayoutText(TMainReaderForm& form, const TLayoutTemplate& t);

// Adds one row per template to an empty layouts set, described by the
// English caption; the row of template i gets id i + 1.
void WritePredefinedLayouts(TLayouts& set, const QList<QString>& layoutTexts);
