// The hyperlink dialog as the book views' formatting commands run it: the
// main window's one dialog, filled from the editor's link and handed back.
#include "qvMainBookFormatting.h"

#include "qvColorButton.h"
#include "qvMainReaderForm.h"
#include "qvQtColors.h"

#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QLineEdit>

using namespace Qt::StringLiterals;

bool TBookViewFormatting::RunHyperlinkForm(bool insert, QString& text, QString& target, TLinkLook& look)
{
    QDialog d(FForm);
    d.setObjectName(u"frmHyperlink"_s);
    d.setWindowTitle(u"Insert/edit hyperlink"_s);
    auto* layout = new QFormLayout(&d);
    auto* txtText = new QLineEdit(text, &d);
    txtText->setObjectName(u"txtText"_s);
    txtText->setReadOnly(!insert);
    // A text that cannot change looks like it.
    QPalette pal = txtText->palette();
    pal.setColor(QPalette::Base, insert ? QApplication::palette().color(QPalette::Base)
                                        : QApplication::palette().color(QPalette::Inactive, QPalette::Window));
    txtText->setPalette(pal);
    auto* txtTarget = new QLineEdit(target, &d);
    txtTarget->setObjectName(u"txtTarget"_s);
    layout->addRow(u"T&ext:"_s, txtText);
    layout->addRow(u"T&arget:"_s, txtTarget);

    auto* group = new QGroupBox(u" Link colors "_s, &d);
    auto* grid = new QFormLayout(group);
    const auto colorButton = [&](const char* name, const QString& label, TColor def, TColor value) {
        auto* b = new TQvColorButton(group);
        b->setObjectName(QString::fromLatin1(name));
        b->SetCaption(u"....."_s);
        b->SetCaptionDefault(def == clNone ? u"Transparent"_s : u"Default"_s);
        b->SetCaptionOther(u"Other..."_s);
        b->SetColorDefault(def);
        b->SetColor(value);
        grid->addRow(label, b);
        return b;
    };
    TQvColorButton* clrText = colorButton("clrText", u"Text:"_s, RGB(0, 0, 255), look.color);
    TQvColorButton* clrTextBack = colorButton("clrTextBack", u"Background:"_s, clNone, look.backColor);
    TQvColorButton* clrHover = colorButton("clrHover", u"Active text:"_s, RGB(128, 0, 0), look.hoverColor);
    TQvColorButton* clrHoverBack = colorButton("clrHoverBack", u"Active background:"_s, clNone, look.hoverBackColor);
    auto* chkUnderline = new QCheckBox(u"&Underline links"_s, group);
    chkUnderline->setObjectName(u"chkUnderline"_s);
    chkUnderline->setChecked(look.underline);
    grid->addRow(chkUnderline);
    layout->addRow(group);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &d);
    connect(buttons, &QDialogButtonBox::accepted, &d, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, &d, &QDialog::reject);
    layout->addRow(buttons);
    if (d.exec() != QDialog::Accepted)
        return false;
    text = txtText->text();
    target = txtTarget->text();
    look = TLinkLook{clrText->Color(), clrTextBack->Color(), clrHover->Color(), clrHoverBack->Color(),
                     chkUnderline->isChecked()};
    return true;
}
