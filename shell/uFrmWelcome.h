#pragma once
// The welcome dialog: it greets a new reader and lets them choose the first
// arrangement of views among the layout templates (Beginner, Basic,
// Default) or keep the present one ("Upgrade from qV6"), with a sketch and
// a description of each, a preview and the links to the language menu, the
// skin menu and the help.
//
// The dialog owns no layout machinery: it drives the main window through
// TWelcomeHost (qvWelcomeHost.h), so it can be shown, and tested, over any
// window. A host function left empty hides what needs it (the skin link
// without a skin menu).

#include "qvForms.h"
#include "qvWelcomeHost.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QString>

class QLabel;
class QPushButton;
class QStackedWidget;
class QTextBrowser;
class QToolButton;
class TbsPolyglotTranslator;

class TfrmWelcome : public TQVForm {
    Q_OBJECT
public:
    TfrmWelcome(QWidget* owner, TWelcomeHost host);
    ~TfrmWelcome() override;

    // Set by the caller when the dialog is shown at a first run.
    bool FirstTime = false;

    // The layout of the selected tab (Beginner 1, Basic 3, Default 4, the
    // upgrade 0: keep the arrangement), whether Preview was pressed, and the
    // window's arrangement when the dialog was shown.
    int CurLayoutID() const { return FCurLayoutID; }
    bool LayoutPreviewed() const { return FLayoutPreviewed; }
    QString CurLayout() const { return FCurLayout; }
    // The description shown, as HTML of the tab's template with the tab's
    // caption put in.
    QString DescriptionHtml() const { return FDescriptionHtml; }
    // Whether the preview hint was shown in this run.
    static bool PreviewInfoMsgDisplayed;

    // A description template with the tab's caption put in: "%s" takes the
    // caption (once), "%%" gives "%". Any other "%" (a translator's stray
    // one) or a second "%s" makes the template show as written instead.
    static QString FormatDescription(const QString& html, const QString& caption);
    // The dialog's own pictures, by file name, the only ones a description
    // shows ("welcome-beginner.png", "welcome-basic.png",
    // "welcome-default.png": the sketches of the tabs).
    static QHash<QString, QImage> OwnPictures();
    // The description without the pictures that are not the dialog's own
    // (pictures and backgrounds from any other file are dropped).
    static QString OwnPicturesOnly(const QString& html);

    QWidget* pnlTop = nullptr;
    QLabel* lblTitle = nullptr;
    QLabel* lblSubTitle = nullptr;
    QLabel* lblExplain = nullptr;
    QLabel* lblLngs = nullptr;
    QLabel* lblSkns = nullptr;
    QLabel* lblHelp = nullptr;
    QToolButton* tabBeginner = nullptr;
    QToolButton* tabBasic = nullptr;
    QToolButton* tabDefault = nullptr;
    QToolButton* tabqV6 = nullptr;
    QStackedWidget* pages = nullptr;
    QPushButton* btnCancel = nullptr;
    QPushButton* btnGo = nullptr;
    QPushButton* btnPreview = nullptr;
    QTextBrowser* rvD = nullptr;
    QLabel* lblReadThrough = nullptr;
    QLabel* lblAccessible = nullptr;

    // The tab handlers and the buttons (also what the clicks run).
    void tabBasicClick(QToolButton* tab);
    void btnGoClick();
    void btnPreviewClick();
    void btnCancelClick();

protected:
    void showEvent(QShowEvent* e) override;
    void keyReleaseEvent(QKeyEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void polTrAfterTranslate();
    void ShowDescription(QToolButton* tab);
    QToolButton* AddTab(const QString& name, const QString& caption, int layoutId);

    TWelcomeHost FHost;
    TbsPolyglotTranslator* polTr = nullptr;
    int FCurLayoutID = 1;
    bool FLayoutPreviewed = false;
    QString FCurLayout;
    QString FDescriptionHtml;
    QString FDescrBeginner, FDescrBasic, FDescrDefault, FDescrqV6;
    QList<QToolButton*> FTabs;
};

// The sketch of a template's arrangement a welcome tab shows (the
// template's position from 1), drawn at the given size.
class QPixmap;
class QSize;
QPixmap WelcomeLayoutSketch(int templateNumber, const QSize& size);
