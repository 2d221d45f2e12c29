#pragma once
// A notice in a window, for what the reader must learn but need not answer
// at once: a line of text with its icon across the top of the window's
// view area, and a button that closes it.
//
// It never takes the keyboard: none of its parts accepts the focus, and it
// opens without activating anything, so keys the reader is typing go on to
// where they went (a box would have taken them, and a reference typed into
// the verse box went into the box and closed it unread). It stays until the
// reader closes it; a new notice replaces the text of one still shown.

#include <QFrame>
#include <QString>

class QLabel;
class QToolButton;

class TNoticeBar : public QFrame {
public:
    explicit TNoticeBar(QWidget* parent = nullptr);

    // Shows text with the icon of the message-box flag in type
    // (MB_ICONERROR, MB_ICONWARNING, MB_ICONINFORMATION).
    void ShowNotice(const QString& text, unsigned type);
    QString Text() const;
    // What the close button does (the reader's click).
    void CloseNotice();

private:
    QLabel* FIcon;
    QLabel* FText;
    QToolButton* FClose;
    // The text as given; the label's holds the breaks that let it wrap.
    QString FPlainText;
};
