#pragma once
// The go-to-topic dialog of the book views: asks for a topic id of the
// current module. The view's command fills it (caption, the topic shown,
// the module's smallest and largest id, the spin edit's range and value),
// shows it through ExecEditDialog (qvBookEditing.h) and reads the spin edit
// after OK.
//
// Enter in the spin edit is OK and Escape Cancel; the key goes no further.
//
// User-interface thread only.

#include <QDialog>

class QLabel;
class QPushButton;
class QSpinBox;

class TfrmBookTopicGoto : public QDialog {
    Q_OBJECT
public:
    // The program's one dialog, made on first use.
    static TfrmBookTopicGoto* Instance(QWidget* owner = nullptr);

    QLabel* lblTopicIDOn = nullptr;
    QLabel* lblGotoTopicID = nullptr;
    QLabel* lblMaxTopicID = nullptr;
    QSpinBox* edtTopicID = nullptr;
    QPushButton* btnOK = nullptr;
    QPushButton* btnCancel = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    explicit TfrmBookTopicGoto(QWidget* owner);
};
