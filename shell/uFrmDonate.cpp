/*
 * Decides when a donation notice is due and shows it in a dialog. CheckForDonateDialog judges by
 * the run count, the first run and the last showing kept in section "general", and showing the
 * dialog writes the time the next check measures from. Each showing reloads the text, from the
 * current language file or else the built-in one. In strict mode a one-second timer also counts
 * down from 120, and only reaching the end records the notice as read, which turns strict mode off
 * for later showings. The dialog needs a non-null store, because showing it writes there untested.
 */
#include "uFrmDonate.h"

#include "bsPolyglotUn.h"
#include "qvDebug.h"
#include "qvDocUtils.h"
#include "qvExceptions.h"
#include "qvFolders.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvRichDoc.h"
#include "qvSystem.h"
#include "qvTextLinks.h"

#include <QCloseEvent>
#include <QCryptographicHash>
#include <QCursor>
#include <QFile>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QNetworkInterface>
#include <QPushButton>
#include <QRegularExpression>
#include <QScreen>
#include <QSysInfo>
#include <QTextBrowser>
#include <QTimer>
#include <QVBoxLayout>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kGeneral = u"general"_s;
constexpr double kMsPerDay = 86400000.0;

// Day 0 of the stored date-times. They are doubles counting days from here, with the time of day
// as the fraction: 1 January 1900, 06:00, is 2.25.
QDateTime ConfigDateBase() { return QDateTime(QDate(1899, 12, 30), QTime(0, 0)); }

// Stored date-times carry rounding: a value a hair below a whole hour or
// day counts as that whole one.
constexpr double kSlack = 1e-6;

// Whole hours between two configuration date-times, either way.
qint64 WholeHoursBetween(double a, double b) { return qint64(std::fabs(a - b) * 24.0 + kSlack); }

}  // namespace

namespace Donate {

double ToConfigDate(const QDateTime& dt) { return double(ConfigDateBase().msecsTo(dt)) / kMsPerDay; }

// Rounds to the nearest millisecond, since truncating a double a hair too small would give a time
// one millisecond early.
QDateTime FromConfigDate(double days) { return ConfigDateBase().addMSecs(qint64(std::llround(days * kMsPerDay))); }

// Moves the rectangle without resizing it. Right and bottom come first so that left and top win
// when it is too large: with a work area from 0 to 999, a rectangle 1200 wide starting at -50 is
// moved to -200, then to 0, which keeps its top left corner in view.
QRect KeepInWorkArea(QRect r, const QRect& workArea)
{
    if (r.right() > workArea.right())
        r.moveRight(workArea.right());
    if (r.bottom() > workArea.bottom())
        r.moveBottom(workArea.bottom());
    if (r.left() < workArea.left())
        r.moveLeft(workArea.left());
    if (r.top() < workArea.top())
        r.moveTop(workArea.top());
    return r;
}

// Collects the text of section "[Notice]" as one string, its non-empty lines trimmed and joined by
// spaces. An empty path, an unreadable file or a missing section gives an empty string, which
// LoadNotice answers with the built-in notice.
QString NoticeFromLanguageFile(const QString& path)
{
    QFile f(path);
    if (path.isEmpty() || !f.open(QIODevice::ReadOnly))
        return {};
    const QStringList lines = QString::fromUtf8(f.readAll()).split(QRegularExpression(u"\r\n|\n|\r"_s));
    QString out;
    bool inside = false;
    for (const QString& raw : lines) {
        const QString line = raw.trimmed();
        if (!inside) {
            inside = line.compare(u"[Notice]"_s, Qt::CaseInsensitive) == 0;
            continue;
        }
        // Tested on the untrimmed line, so only a bracket in the first column ends the section; an
        // indented one stays part of the text.
        if (raw.startsWith(u'['))
            break;
        if (!line.isEmpty())
            out += line + u' ';
    }
    return out;
}

QString BuiltInNotice()
{
    // Builds an RTF hyperlink field. Nothing is escaped here, so neither argument may hold a brace
    // or a backslash.
    const auto Link = [](const QString& target, const QString& text) {
        return u"{\\field{\\*\\fldinst{HYPERLINK \"%1\"}}{\\fldrslt{\\ul %2}}}"_s.arg(target, text);
    };
    QString rtf = u"{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0\\fswiss Sans;}}\\pard\\sa60\\f0\\fs20 "
                  "{\\b\\fs28 Quorvel is given to you freely.}\\par\\par "_s;
    // Enough lines to be read as a whole notice.
    const QStringList lines = {
        u"Thank you for reading the Scriptures with Quorvel."_s,
        u"The program has no price, no advertising and nothing locked away."_s,
        u"It is kept alive by people who give their time, their skills and their prayers."_s,
        u"Servers, licences for texts, testing machines and translations all have to be paid for."_s,
        u"If Quorvel has been a blessing to you, please consider supporting it."_s,
        u"Any gift, small or large, once or regularly, helps to keep it going. You can give:"_s,
        u"- online, once or every month, on the donation page: "_s +
            Link(u"https://www.quorvel.org/index.php/product/donate/"_s, u"www.quorvel.org/index.php/product/donate"_s),
        u"- by ordering one of the resources offered for Quorvel: "_s +
            Link(u"https://www.quorvel.org/index.php/product-category/software/"_s,
                 u"www.quorvel.org/index.php/product-category/software"_s),
        u"- in another way: write to "_s +
            Link(u"mailto:support@quorvel.org"_s, u"support@quorvel.org"_s) + u" and we answer with the details."_s,
        u"If you cannot give money, you can still help a great deal:"_s,
        u"pray for the work and for those who use it;"_s,
        u"tell your friends, your church or your study group about Quorvel;"_s,
        u"report errors, so that they can be corrected;"_s,
        u"help to translate the program into your language."_s,
        u"This notice appears only now and then."_s,
        u"The program works the same whether you give or not."_s,
        u"May God bless you as you read and study His Word."_s,
    };
    for (const QString& l : lines)
        rtf += l + u"\\par\\par "_s;
    // The last brace closes the group opened by "{\rtf1"; text added after it would fall outside
    // the document.
    rtf += u"{\\b The Quorvel team}\\par\\par\\par\\par\\par\\par\\par\\par\\par\\par}"_s;
    return rtf;
}

// The first adapter that is not loopback and has an address decides alone: if its address is not
// 12 characters without separators, or is all zeros, the result is empty and later adapters are
// not tried. "00:1a:2b:3c:4d:5e" becomes "001A2B3C4D5E".
QString FirstAdapterAddress(const QList<TAdapter>& adapters)
{
    for (const TAdapter& a : adapters) {
        if (a.loopback || a.hardwareAddress.isEmpty())
            continue;
        const QString mac = QString(a.hardwareAddress).remove(u':').remove(u'-').toUpper();
        return mac.size() == 12 && mac != u"000000000000"_s ? mac : QString();
    }
    return {};
}

}  // namespace Donate

// True while the stored start lies less than 168 whole hours (seven days) from now, in either
// direction. A missing store or start gives false.
bool TfrmDonate::ForceOldDonateLogic(const TMemIniFile* ini, const QDateTime& now)
{
    const double start = ini ? ini->ReadFloat(kGeneral, u"info.force.old.donate.logic"_s, 0) : 0;
    return start > 0 && WholeHoursBetween(Donate::ToConfigDate(now), start) < 168;
}

bool TfrmDonate::CheckForDonateDialog(TMemIniFile* ini, const QDateTime& now)
{
    const int runs = ini->ReadInteger(kGeneral, u"info.run.times"_s, 0);
    const double nowDays = Donate::ToConfigDate(now);
    double first = ini->ReadFloat(kGeneral, u"info.first.run"_s, 0);
    if (first == 0) {
        ini->WriteFloat(kGeneral, u"info.first.run"_s, std::floor(nowDays));
        // The store gets the day's midnight, but this call goes on with the present moment, so
        // days is 0 and the first check is always false.
        first = nowDays;
    }
    const qint64 days = qint64(nowDays - first + kSlack);
    const double last = ini->ReadFloat(kGeneral, u"info.last.display"_s, 0);
    // More than 72 whole hours means at least 73. A notice never shown has last = 0, which is far
    // enough back to pass.
    return runs >= 21 && days >= 61 && WholeHoursBetween(nowDays, last) > 72;
}

QString TfrmDonate::GetMACAddress()
{
    QList<Donate::TAdapter> adapters;
    for (const QNetworkInterface& n : QNetworkInterface::allInterfaces())
        adapters.append({n.flags().testFlag(QNetworkInterface::IsLoopBack), n.hardwareAddress()});
    return Donate::FirstAdapterAddress(adapters);
}

// The first 16 hex digits of the SHA-1 of the system's machine id, or empty when the system gives
// none.
QString TfrmDonate::MachineSerial()
{
    const QByteArray id = QSysInfo::machineUniqueId();
    return id.isEmpty() ? QString() : QString::fromLatin1(QCryptographicHash::hash(id, QCryptographicHash::Sha1).toHex().left(16));
}

TfrmDonate::TfrmDonate(QWidget* owner, TMemIniFile* ini) : TQVForm(owner), FIni(ini)
{
    setObjectName(u"frmDonate"_s);
    setWindowTitle(u"Important notice concerning 'Quorvel' - please, read and consider with prayer"_s);
    resize(640, 560);
    auto* box = new QVBoxLayout(this);
    reader = new QTextBrowser(this);
    reader->setObjectName(u"reader"_s);
    // Clicks are then only reported through anchorClicked; otherwise the browser would load the
    // target itself in place of the notice.
    reader->setOpenLinks(false);
    auto* doc = new TRichDoc(nullptr, reader);
    reader->setDocument(doc);
    QPalette pal = reader->palette();
    pal.setColor(QPalette::Base, Qt::white);
    reader->setPalette(pal);
    box->addWidget(reader, 1);
    auto* bottom = new QHBoxLayout;
    lblInfo = new QLabel(u"This dialog is programmed to appear automatically just once. It will not appear again as long "
                         u"as you don't close it in less than 2 minutes. Please, take this time to read through."_s,
                         this);
    lblInfo->setObjectName(u"lblInfo"_s);
    lblInfo->setWordWrap(true);
    cmdClose = new QPushButton(u"Close"_s, this);
    cmdClose->setObjectName(u"cmdClose"_s);
    bottom->addWidget(lblInfo, 1);
    bottom->addWidget(cmdClose);
    box->addLayout(bottom);
    timer = new QTimer(this);
    timer->setInterval(1000);
    connect(timer, &QTimer::timeout, this, &TfrmDonate::timerTimer);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::close);
    connect(reader, &QTextBrowser::anchorClicked, this, [](const QUrl& url) { OpenLanguageTextLink(url.toString()); });
    reader->viewport()->installEventFilter(this);

    polTr = new TbsPolyglotTranslator(this);
    polTr->SetManager(g_polMgr);
    polTr->Translate();
}

TfrmDonate::~TfrmDonate() = default;

QDateTime TfrmDonate::Now() const { return NowOverride ? NowOverride() : QDateTime::currentDateTime(); }

void TfrmDonate::showEvent(QShowEvent* e)
{
    TQVForm::showEvent(e);
    // A spontaneous show comes from the window system, such as restoring a minimized window, and
    // must not restart the countdown.
    if (e->spontaneous())
        return;
    // Removes a count left by an earlier showing, so "Close (57)" becomes "Close" again.
    FCloseCaption = cmdClose->text().remove(QRegularExpression(u" \\(\\d+\\)$"_s));
    cmdClose->setText(FCloseCaption);
    FCounter = 120;
    // Strict only when neither record of a finished countdown exists; timerTimer writes both, the
    // registry one only where writing is allowed.
    FStrict = ForceOldDonateLogic(FIni, Now()) && !FIni->ReadBool(kGeneral, u"info.dialog"_s, false) &&
              GlobalUtils::GetRegistryValue(u"DDS"_s, GlobalUtils::TRegRoot::CurrentUser) != u"1"_s;
    lblInfo->setVisible(FStrict);
    FIni->WriteFloat(kGeneral, u"info.last.display"_s, Donate::ToConfigDate(Now()));
    if (FStrict)
        timer->start();
    LoadNotice();
    // Whole on the monitor under the pointer.
    if (QScreen* s = QGuiApplication::screenAt(QCursor::pos()))
        move(Donate::KeepInWorkArea(frameGeometry(), s->availableGeometry()).topLeft());
}

void TfrmDonate::LoadNotice()
{
    TbsCorePolyglot* core = TbsCorePolyglot::GetCorePolyglot();
    const QString path = core ? core->LangFilePath(core->CurrentLang()) : QString();
    auto* doc = TRichDoc::of(reader->document());
    doc->clear();
    const bool read = RvBibleUtil::RvAddRTFComplete(*doc, Donate::NoticeFromLanguageFile(path));
    // A text of 40 paragraphs or fewer is not taken as a whole notice and is replaced.
    if (!read || doc->blockCount() <= 40) {
        doc->clear();
        RvBibleUtil::RvAddRTFComplete(*doc, Donate::BuiltInNotice());
    }
}

// The first tick shows 119 and the 120th records the notice as read. Leaving earlier records
// nothing, so the next strict showing starts again from 120.
void TfrmDonate::timerTimer()
{
    --FCounter;
    if (FCounter > 0) {
        cmdClose->setText(FCloseCaption + u" (%1)"_s.arg(FCounter));
        return;
    }
    timer->stop();
    cmdClose->setText(FCloseCaption);
    if (Global_CanWriteToRegistry())
        GlobalUtils::SetRegistryValue(u"DDS"_s, u"1"_s, GlobalUtils::TRegRoot::CurrentUser);
    FIni->WriteBool(kGeneral, u"info.dialog"_s, true);
    try {
        FIni->UpdateFile();
    } catch (const EQvException& e) {
        // The key is saved again when the program closes.
        debug(u"Donation notice: configuration not saved: "_s + e.Message());
    }
}

void TfrmDonate::closeEvent(QCloseEvent* e)
{
    timer->stop();
    TQVForm::closeEvent(e);
}

void TfrmDonate::hideEvent(QHideEvent* e)
{
    // Escape and the dialog's reject hide it without a close event (Qt eats
    // it): a notice left early must not count on to its end unseen.
    timer->stop();
    TQVForm::hideEvent(e);
}

bool TfrmDonate::eventFilter(QObject* watched, QEvent* e)
{
    // A web address written as plain text opens as a link does.
    if (watched == reader->viewport() && e->type() == QEvent::MouseButtonPress) {
        const QPoint at = static_cast<QMouseEvent*>(e)->position().toPoint();
        // Real links are left to anchorClicked, or they would open twice. The press is passed on
        // in either case, so selecting text still works.
        if (reader->anchorAt(at).isEmpty()) {
            const QString text = LinkTextAt(reader, at);
            if (LanguageTextAddress(text).isValid())
                OpenLanguageTextLink(text);
        }
    }
    return TQVForm::eventFilter(watched, e);
}
