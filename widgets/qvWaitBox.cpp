/*
 * Builds a modeless box around one centred label and forces that label to paint synchronously
 * whenever its text is set or the box appears.
 */
#include "qvWaitBox.h"

#include "bsPolyglotUn.h"

#include <QEvent>
#include <QLabel>
#include <QVBoxLayout>

// Turns null by itself when the box is destroyed, so test it before each use.
QPointer<TfrmWait> frmWait;

TfrmWait::TfrmWait(QObject* owner) : TQVForm(owner)
{
    setObjectName(QStringLiteral("frmWait"));
    setWindowTitle(QStringLiteral("Work in progress"));
    setModal(false);
    auto* layout = new QVBoxLayout(this);
    lblWait = new QLabel(QStringLiteral("Please, wait..."), this);
    lblWait->setObjectName(QStringLiteral("lblWait"));
    lblWait->setAlignment(Qt::AlignCenter);
    lblWait->setMinimumWidth(280);
    layout->addWidget(lblWait);

    auto* polTr = new TbsPolyglotTranslator(this);
    polTr->SetManager(g_polMgr);
    polTr->Translate();
}

void TfrmWait::SetWaitMessasge(const QString& text)
{
    lblWait->setText(text);
    // The caller is busy on this thread: paint now, not when it returns.
    lblWait->repaint();
}

QString TfrmWait::GetWaitMessage() const
{
    return lblWait->text();
}

bool TfrmWait::event(QEvent* e)
{
    // Only watches the deactivation: the event still goes on to TQVForm, and a hidden box is not
    // raised.
    if (e->type() == QEvent::WindowDeactivate && isVisible())
        raise();
    return TQVForm::event(e);
}

void TfrmWait::showEvent(QShowEvent* e)
{
    TQVForm::showEvent(e);
    lblWait->repaint();
}
