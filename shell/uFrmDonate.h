#pragma once
// The donation notice: a dialog that asks the reader to support the
// program, with its text from the current language file's "[Notice]"
// section (RTF), and its schedule.
//
// The notice is offered only while the stricter mode is on (the update
// check writes the start of a 168-hour window into
// "info.force.old.donate.logic") and once the program has been used for a
// while (CheckForDonateDialog). In the stricter mode the dialog counts 120
// seconds down on its close button; a reader who waits them out has read
// it: "info.dialog" and the registry value "DDS" end the notice on this
// computer. Closed earlier, it comes back at its next due date.
//
// Date-times in the configuration are days since 30 December 1899 as a
// floating-point number, the form the configuration has always had.

#include "qvForms.h"

#include <QDateTime>
#include <QList>
#include <QRect>
#include <QString>

#include <functional>

class QLabel;
class QPushButton;
class QTextBrowser;
class QTimer;
class TMemIniFile;
class TbsPolyglotTranslator;

namespace Donate {
double ToConfigDate(const QDateTime& dt);
QDateTime FromConfigDate(double days);
// A rectangle moved into the work area: left/up when it sticks out at the
// right or bottom, then right/down when it sticks out at the left or top.
QRect KeepInWorkArea(QRect r, const QRect& workArea);
// The "[Notice]" section of a language file: its non-empty trimmed lines,
// each followed by one blank; empty without the section or the file.
QString NoticeFromLanguageFile(const QString& path);
// The built-in notice, shown when the language file has none.
QString BuiltInNotice();
// One network adapter as the address function sees it.
struct TAdapter {
    bool loopback = false;
    QString hardwareAddress;  // "00:1A:2B:..." or empty
};
// The address of the first adapter that is not the loopback and has a
// hardware address, as 12 upper-case hexadecimal digits; empty when there
// is none or it is all zeros.
QString FirstAdapterAddress(const QList<TAdapter>& adapters);
}  // namespace Donate

class TfrmDonate : public TQVForm {
    Q_OBJECT
public:
    TfrmDonate(QWidget* owner, TMemIniFile* ini);
    ~TfrmDonate() override;

    // True while "info.force.old.donate.logic" holds a date-time above 0 less
    // than 168 whole hours from now (either way).
    static bool ForceOldDonateLogic(const TMemIniFile* ini, const QDateTime& now);
    // The schedule: true when the notice is due (at least 21 counted runs,
    // 61 days since the first check and more than 72 hours since the last
    // display). The first check stores today's date.
    static bool CheckForDonateDialog(TMemIniFile* ini, const QDateTime& now);
    // The first network adapter's hardware address as 12 upper-case
    // hexadecimal digits, or empty.
    static QString GetMACAddress();
    // A value that tells this computer from others ("info.serial").
    static QString MachineSerial();

    // Whether this showing counts down (the stricter mode).
    bool StrictMode() const { return FStrict; }
    int Counter() const { return FCounter; }
    // One second of the countdown (the timer's tick).
    void timerTimer();
    // Test seam: the clock.
    std::function<QDateTime()> NowOverride;

    QTextBrowser* reader = nullptr;
    QPushButton* cmdClose = nullptr;
    QLabel* lblInfo = nullptr;
    QTimer* timer = nullptr;

protected:
    void showEvent(QShowEvent* e) override;
    void closeEvent(QCloseEvent* e) override;
    void hideEvent(QHideEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    QDateTime Now() const;
    void LoadNotice();

    TMemIniFile* FIni = nullptr;
    TbsPolyglotTranslator* polTr = nullptr;
    QString FCloseCaption;
    int FCounter = 0;
    bool FStrict = false;
};
