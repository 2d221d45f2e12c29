#pragma once
// The small wait box shown around long operations ("Work in progress",
// "Please, wait..."). The main window makes it on first use (frmWait) and
// shows and hides it; the operation runs on the user-interface thread in
// the meantime, so the box repaints its text at once instead of waiting for
// the event loop. While shown it stays in front: losing the activation
// brings it to the front again.

#include "qvForms.h"

#include <QApplication>
#include <QPointer>

class QLabel;

class TfrmWait : public TQVForm {
    Q_OBJECT

public:
    explicit TfrmWait(QObject* owner = nullptr);

    void SetWaitMessasge(const QString& text);
    QString GetWaitMessage() const;

protected:
    bool event(QEvent* e) override;
    void showEvent(QShowEvent* e) override;

private:
    QLabel* lblWait = nullptr;
};

// Made on first use by the main window; null until then.
extern QPointer<TfrmWait> frmWait;

// The hour-glass for the lifetime of a scope (a short operation that needs
// no box).
class TBusyCursor {
public:
    TBusyCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~TBusyCursor() { QApplication::restoreOverrideCursor(); }
    TBusyCursor(const TBusyCursor&) = delete;
    TBusyCursor& operator=(const TBusyCursor&) = delete;
};
