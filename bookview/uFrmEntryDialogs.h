#pragma once
// The small entry dialogs of book editing: a new folder of a custom module
// set, the verse reference of a new commentary entry, the subject and place
// of a new dictionary or book topic, and a topic's new subject.
//
// Each is made on first use and kept for the run (Instance); the caller
// prepares the controls, shows it through ExecEditDialog (qvBookEditing.h)
// and reads the controls or published fields after OK. Captions are the
// language file's, set through the form translator by object name.
//
// User-interface thread only.

#include "qvVersification.h"
#include "qvVolumeRefs.h"

#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QRadioButton;
class QTextBrowser;
class TVerseSelectEdit;

class TfrmNewFolder : public QDialog {
    Q_OBJECT
public:
    static TfrmNewFolder* CreateIfNeeded(QWidget* owner = nullptr);
    QLineEdit* edtAdd = nullptr;
    QRadioButton* optFirstChild = nullptr;
    QRadioButton* optLastChild = nullptr;
    QRadioButton* optSiblingBefore = nullptr;
    QRadioButton* optSiblingAfter = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // Closing with OK and a blank name is refused with a message.
    void accept() override;

private:
    explicit TfrmNewFolder(QWidget* owner);
};

class TfrmNewComment : public QDialog {
    Q_OBJECT
public:
    static TfrmNewComment* Instance(QWidget* owner = nullptr);
    TBCVR BCVR{};          // the range chosen; empty until one is
    QString InitialText;   // put into the box at the next showing, then emptied
    TVerseSelectEdit* txtRef = nullptr;
    QLabel* lblRef = nullptr;
    QLabel* lblHelp = nullptr;
    QTextBrowser* reader = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

    // What the box's candidates are for a text (the parser's lines).
    void Populate(const QString& text, TRefPickLines& items) const;
    // The reader chose candidate itemIndex: the range, the line, OK.
    void SelectCandidate(const TRefPickLines& items, int itemIndex);
    // Showing: OK off, the line empty, the box with InitialText.
    void PrepareShow();

protected:
    void showEvent(QShowEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;

private:
    explicit TfrmNewComment(QWidget* owner);
};

class TfrmNewDctEntry : public QDialog {
    Q_OBJECT
public:
    static TfrmNewDctEntry* Instance(QWidget* owner = nullptr);
    QLineEdit* txtSubject = nullptr;
    QRadioButton* optBefore = nullptr;
    QRadioButton* optAfter = nullptr;
    QRadioButton* optChild = nullptr;
    QLabel* lblCurTopic = nullptr;
    QLabel* lblCurTopicDescr = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
    void PrepareShow();

protected:
    void showEvent(QShowEvent* e) override;

private:
    explicit TfrmNewDctEntry(QWidget* owner);
};

class TfrmUpdateSubject : public QDialog {
    Q_OBJECT
public:
    static TfrmUpdateSubject* Instance(QWidget* owner = nullptr);
    QLineEdit* txtSubject = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;

protected:
    void showEvent(QShowEvent* e) override;

private:
    explicit TfrmUpdateSubject(QWidget* owner);
};
