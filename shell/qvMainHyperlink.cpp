// The hyperlink dialog as the book views' formatting commands run it: the
// main window's one dialog, filled from the editor's link and handed back.
#include "qvMainBookFormatting.h"

#include "qvBookView.h"
#include "qvColorButton.h"
#include "qvGlobals.h"
#include "qvMainReaderForm.h"
#include "uFrmHyperlink.h"

#include <QApplication>
#include <QCheckBox>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

bool TBookViewFormatting::RunHyperlinkForm(bool insert, QString& text, QString& target, TLinkLook& look)
{
    if (!frmHyperlink) {
        frmHyperlink = new TfrmHyperlink(FForm, FIni);
        // A module the dialog no longer offers is unloaded the way a book
        // view's is: queued, by id, unless a view shows it.
        QPointer<TMainReaderForm> form = FForm;
        TfrmHyperlink::OnUnloadModuleTopics = [form](const QString& moduleId) {
            if (form)
                form->PostUnloadModuleTopics(moduleId);
        };
    }
    TfrmHyperlink* d = frmHyperlink;
    d->clrText->SetColor(look.color);
    d->clrTextBack->SetColor(look.backColor);
    d->clrHover->SetColor(look.hoverColor);
    d->clrHoverBack->SetColor(look.hoverBackColor);
    d->chkUnderline->setChecked(look.underline);
    d->txtText->setText(text);
    d->txtTarget->setText(target);
    d->txtText->setReadOnly(!insert);
    // A text that cannot change looks like it.
    QPalette pal = d->txtText->palette();
    pal.setColor(QPalette::Base, insert ? QApplication::palette().color(QPalette::Base)
                                        : QApplication::palette().color(QPalette::Inactive, QPalette::Window));
    d->txtText->setPalette(pal);
    d->cmdDefaultText->setEnabled(insert);
    d->cmdDelete->setEnabled(insert);
    TModule* md = FTargetView ? FTargetView->CurModule() : nullptr;
    d->Init(target, md, md ? FTargetView->CurTopicID() : 0);
    if (d->exec() != QDialog::Accepted)
        return false;
    text = d->txtText->text();
    target = d->txtTarget->text();
    look = TLinkLook{d->clrText->Color(), d->clrTextBack->Color(), d->clrHover->Color(), d->clrHoverBack->Color(),
                     d->chkUnderline->isChecked()};
    return true;
}
