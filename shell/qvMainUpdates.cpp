// The main window's side of the update check (uInternetUtils.h): the
// command that starts a check by hand, the answer of every check, and the
// menu-bar item "New Titles..." with its count badge.
//
// The answer comes as "autoupd.dat" in the cache folder, an INI text whose
// names are compared with letter case (module ids differ by case), so it is
// read here line by line rather than through TMemIniFile, which ignores
// case. Section "titles.updates" holds one line per new title, section
// "app.update" the newest version.
//
// The badge is a small child of the menu bar, drawn over the item's right
// end (the item's caption is padded to give it room) and blind to the
// mouse, so the item keeps its own click and hint. A menu bar does not show
// its items' hints, so the badge's watch on the bar shows this item's hint
// itself (whether hints show at all is the main window's rule, which sees
// the event first). When the bar is too narrow the item moves into the
// bar's extension menu: the badge hides and the menu shows the hint.

#include "qvMainReaderForm.h"

#include "bsPolyglotUn.h"
#include "qvConst.h"
#include "qvDebug.h"
#include "qvDownloadModules.h"
#include "qvFileManager.h"
#include "qvFolders.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvModule.h"
#include "qvModuleManager.h"
#include "qvNeighbourForms.h"
#include "qvReaderLinks.h"
#include "qvSystem.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"
#include "uBiblicalLngModel.h"
#include "uFrmModuleProperties.h"
#include "uInternetUtils.h"
#include "qvWebPages.h"

#include <QAction>
#include <QApplication>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QFontMetrics>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPainter>
#include <QPointer>
#include <QScopeGuard>
#include <QRegularExpression>
#include <QToolButton>
#include <QToolTip>
#include <QUrl>

#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kUpdGeneral = u"general"_s;
const QString kUpdLastCheck = u"last.check.for.update"_s;
const QChar kUpdDash(0x2011);

// The red count beside "New Titles...": a child of the menu bar that
// follows the item whenever the bar lays itself out.
class TNewTitlesBadge : public QWidget {
public:
    TNewTitlesBadge(QMenuBar* bar, QAction* item) : QWidget(bar), FBar(bar), FItem(item)
    {
        setObjectName(u"cmdNewTitlesBadge"_s);
        setAttribute(Qt::WA_TransparentForMouseEvents);
        setAttribute(Qt::WA_TranslucentBackground);
        hide();
        bar->installEventFilter(this);
    }
    void SetCount(int count)
    {
        FCount = count;
        Relayout();
    }
    // Over the padding after the caption, centred on the item's height.
    void Relayout()
    {
        const QRect r = FBar && FItem ? FBar->actionGeometry(FItem) : QRect();
        if (FCount <= 0 || !FItem || !FItem->isVisible() || !OnBar(r)) {
            hide();
            return;
        }
        const QString text = FItem->text();
        const QString caption = text.trimmed();
        const QFontMetrics fm(FBar->font());
        const QString count = QString::number(FCount);
        const int w = fm.horizontalAdvance(count), h = fm.height();
        const int captionEnd = r.center().x() - fm.horizontalAdvance(text) / 2 + fm.horizontalAdvance(caption);
        setGeometry(captionEnd + fm.horizontalAdvance(QChar(0x2007)) / 2, qRound(r.top() + r.height() / 2.0 - h / 2.0),
                    2 * w, h);
        show();
        raise();
        update();
    }
    QString Text() const { return QString::number(FCount); }

protected:
    bool eventFilter(QObject* watched, QEvent* e) override
    {
        if (watched == FBar && e->type() == QEvent::ToolTip)
            return ShowItemHint(static_cast<QHelpEvent*>(e));
        if (watched == FBar)
            switch (e->type()) {
            case QEvent::Resize:
            case QEvent::Show:
            case QEvent::LayoutRequest:
            case QEvent::ActionChanged:
            case QEvent::FontChange:
                QMetaObject::invokeMethod(this, [this] { Relayout(); }, Qt::QueuedConnection);
                break;
            default:
                break;
            }
        return QWidget::eventFilter(watched, e);
    }
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor(255, 0, 0), 1));
        p.setBrush(QColor(255, 0, 0));
        p.drawEllipse(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5));
        p.setPen(Qt::white);
        p.drawText(rect(), Qt::AlignCenter, Text());
    }

private:
    // The bar's extension button ("»"), shown when items do not fit.
    QToolButton* Extension() const
    {
        return FBar ? FBar->findChild<QToolButton*>(u"qt_menubar_ext_button"_s, Qt::FindDirectChildrenOnly)
                    : nullptr;
    }
    // Whether the item's place lies on the bar, not behind the extension.
    bool OnBar(const QRect& r) const
    {
        if (!FBar || !r.isValid() || r.isEmpty())
            return false;
        QRect room = FBar->rect();
        if (QToolButton* ext = Extension(); ext && ext->isVisible()) {
            room.setRight(std::min(room.right(), ext->geometry().left() - 1));
            // The extension menu lists the item with its hint.
            if (QMenu* menu = ext->menu())
                menu->setToolTipsVisible(true);
        }
        return room.contains(r);
    }
    // A bar item's own hint over the item, as a multi-line tip ("New
    // Titles..." with its titles, "Add Titles..." with their count); items
    // whose hint only repeats the caption, and other places of the bar,
    // are left to the bar.
    bool ShowItemHint(const QHelpEvent* e)
    {
        QAction* a = FBar->actionAt(e->pos());
        if (!a || a->menu() || (a == FItem && FCount <= 0) || !OnBar(FBar->actionGeometry(a)))
            return false;
        // An action without a hint of its own answers its caption without
        // "&" and "...".
        const auto bare = [](QString t) { return t.remove(u'&').remove(u"..."_s).trimmed(); };
        const QString tip = a->toolTip();
        if (tip.isEmpty() || bare(tip) == bare(a->text()))
            return false;
        QToolTip::showText(e->globalPos(), tip, FBar, FBar->actionGeometry(a));
        return true;
    }

    QPointer<QMenuBar> FBar;
    QPointer<QAction> FItem;
    int FCount = 0;
};

// The lines of one section of an INI text, names compared with case.
QList<std::pair<QString, QString>> UpdSectionLines(const QString& text, const QString& section)
{
    QList<std::pair<QString, QString>> out;
    bool inside = false;
    for (QString line : text.split(QRegularExpression(u"\r\n|\r|\n"_s))) {
        if (line.startsWith(QChar(0xFEFF)))
            line.remove(0, 1);
        const QString t = line.trimmed();
        if (t.isEmpty() || t.startsWith(u';'))
            continue;
        if (t.startsWith(u'[') && t.endsWith(u']')) {
            inside = t.mid(1, t.size() - 2).trimmed() == section;
            continue;
        }
        const qsizetype eq = t.indexOf(u'=');
        if (inside && eq > 0)
            out.append({t.left(eq).trimmed(), t.mid(eq + 1).trimmed()});
    }
    return out;
}

QString UpdValue(const QString& text, const QString& section, const QString& key, const QString& def)
{
    for (const auto& [k, v] : UpdSectionLines(text, section))
        if (k == key)
            return v;
    return def;
}

// The stored time of the last version notice: none (absent or 0), or
// unreadable.
enum class TUpdStored { None, Unreadable, Time };
TUpdStored UpdReadLastCheck(const TMemIniFile* ini, QDateTime& time)
{
    const QString v = ini->ReadString(kUpdGeneral, kUpdLastCheck, QString()).trimmed();
    if (v.isEmpty() || v == u"0"_s)
        return TUpdStored::None;
    try {
        time = GlobalUtils::ParseDateYYYYMMDD(v);
    } catch (const EQvException&) {
        time = {};
    }
    return time.isValid() ? TUpdStored::Time : TUpdStored::Unreadable;
}

void UpdWriteNow(TMemIniFile* ini, const QString& key, const QDateTime& now)
{
    ini->WriteString(kUpdGeneral, key, now.toString(u"yyyy-MM-dd hh:mm:ss"_s));
}

}  // namespace

// ---- The commands ----

void TMainReaderForm::BuildUpdateCommands()
{
    actWebUpdate = new QAction(u"&Check for newer version..."_s, this);
    actWebUpdate->setObjectName(u"actWebUpdate"_s);
    connect(actWebUpdate, &QAction::triggered, this, &TMainReaderForm::actWebUpdateExecute);
    // Before "Bible info": the checks, in a group of their own.
    QAction* before = mnuBibleInfo->menuAction();
    mnuHelp->insertSeparator(before)->setObjectName(u"sepUpdateChecks"_s);
    mnuHelp->insertAction(before, actWebUpdate);
    cmdCheckForUpdatesOnModules = new QAction(u"Check for updates on installed titles ..."_s, this);
    cmdCheckForUpdatesOnModules->setObjectName(u"cmdCheckForUpdatesOnModules"_s);
    connect(cmdCheckForUpdatesOnModules, &QAction::triggered, this,
            [this] { actAddTitlesExecute(cmdCheckForUpdatesOnModules); });
    mnuHelp->insertAction(before, cmdCheckForUpdatesOnModules);
    cmdCheckForNewTitlesInPast30Days = new QAction(u"Check for new titles in the past 30 days..."_s, this);
    cmdCheckForNewTitlesInPast30Days->setObjectName(u"cmdCheckForNewTitlesInPast30Days"_s);
    connect(cmdCheckForNewTitlesInPast30Days, &QAction::triggered, this,
            [this] { actAddTitlesExecute(cmdCheckForNewTitlesInPast30Days); });
    mnuHelp->insertAction(before, cmdCheckForNewTitlesInPast30Days);
    mnuHelp->insertSeparator(before);

    actAddTitles = new QAction(u"Add Titles..."_s, this);
    actAddTitles->setObjectName(u"actAddTitles"_s);
    connect(actAddTitles, &QAction::triggered, this, [this] { actAddTitlesExecute(actAddTitles); });
    tlbxMainMenu->addAction(actAddTitles);

    cmdNewTitles = new QAction(u"New Titles..."_s, this);
    cmdNewTitles->setObjectName(u"cmdNewTitles"_s);
    cmdNewTitles->setVisible(false);
    connect(cmdNewTitles, &QAction::triggered, this, &TMainReaderForm::cmdNewTitlesClick);
    tlbxMainMenu->addAction(cmdNewTitles);
    FNewTitlesBadge = new TNewTitlesBadge(tlbxMainMenu, cmdNewTitles);
}

QDateTime TMainReaderForm::UpdatesNow() const
{
    return UpdatesNowOverride ? UpdatesNowOverride() : QDateTime::currentDateTime();
}

QString TMainReaderForm::UpdatePageAddress() const
{
    return WebPageAddress(m_ini, TWebHost::Site, u"/app/update/"_s, true);
}

void TMainReaderForm::actWebUpdateExecute()
{
    if (ShowMessageW(_rcw(u"rc_autoupdate_msg2"_s), MB_YESNO | MB_ICONINFORMATION, this) == IDNO)
        return;
    if (!FUpdateCursor) {
        QApplication::setOverrideCursor(Qt::BusyCursor);
        FUpdateCursor = true;
    }
    actWebUpdate->setEnabled(false);
    CheckForBibleAndAppUpdates_Interactive();
    // Nothing was started (no update service bound): the command comes
    // back at once.
    if (!AutoUpdateCheckPending())
        NewUpdatesAvailable(false, true);
}

void TMainReaderForm::WMWriteCheckForUpdate()
{
    if (m_ini)
        UpdWriteNow(m_ini, kUpdLastCheck, UpdatesNow());
}

void TMainReaderForm::ShowNewTitlesLoading(const QString& caption)
{
    if (!cmdNewTitles)
        return;
    FNewResources = 0;
    cmdNewTitles->setText(caption);
    cmdNewTitles->setVisible(true);
    PlaceNewTitlesBadge();
    tlbxMainMenu->update();
}

void TMainReaderForm::HideNewTitlesLoading()
{
    // No answer comes: "Add Titles..." is not left waiting for one.
    if (actAddTitles)
        actAddTitles->setEnabled(true);
    // An item that shows titles has its count.
    if (!cmdNewTitles || FNewResources > 0)
        return;
    cmdNewTitles->setVisible(false);
    PlaceNewTitlesBadge();
}

void TMainReaderForm::cmdNewTitlesClick()
{
    actAddTitlesExecute(cmdNewTitles);
}

void TMainReaderForm::actAddTitlesExecute(QObject* sender)
{
    const bool forUpdates = sender && sender == cmdCheckForUpdatesOnModules;
    const bool forNew = sender && (sender == cmdNewTitles || sender == cmdCheckForNewTitlesInPast30Days);
    if (forNew && m_ini)
        UpdWriteNow(m_ini, u"new.titles.last.check"_s, UpdatesNow());
    std::unique_ptr<TFrmDownloadModules> window = CreateDownloadModules(this);
    if (!window) {
        ShowMessageW(_rcw(u"rc_mp_catalogue_unavailable"_s), MB_OK | MB_ICONINFORMATION, this);
        return;
    }
    TRepoModulesList list;
    BuildRepoModulesList(list);
    if (QLineEdit* langs = window->txtAddTitleLang())
        langs->setText(m_ini ? m_ini->ReadString(kUpdGeneral, u"check.for.new.titles.langs"_s, QString()) : QString());
    window->Initialize(list);
    window->InitRepositories();
    if (forUpdates)
        window->InitForModuleUpdates();
    else if (forNew)
        window->InitForNewModules();
    window->ShowModal();
}

// ---- The answer ----

bool TMainReaderForm::TitleInstalled(const QString& id, const QDate& date)
{
    const auto atLeast = [&date](const QDate& have) { return !date.isValid() || !have.isValid() || have >= date; };
    if (gModules)
        for (TModule* md : gModules->Modules())
            if (md->ModuleID() == id)
                return atLeast(GlobalUtils::ParseDate(md->GetAttribute(u"version.date"_s)).date());
    if (g_volMgr)
        for (TVolume* vol : g_volMgr->allVolumes())
            if (vol->ModuleID == id)
                return atLeast(vol->VersionDate);
    if (g_BLngs)
        for (int i = 0; i < g_BLngs->GetCount(); ++i)
            if (g_BLngs->Get(i)->ModuleID() == id)
                return true;
    if (const qsizetype at = id.indexOf(u"lng."_s); at >= 0) {
        const QString name = id.mid(at + 4);
        if (TbsCorePolyglot* core = TbsCorePolyglot::GetCorePolyglot())
            if (core->Langs().contains(name))
                return true;
    }
    if (const qsizetype at = id.indexOf(u"spelling."_s); at >= 0) {
        QStringList dics;
        TFileManager::GetFilesWithExt(u".dic"_s, dics);
        const QString name = id.mid(at + 9);
        for (const QString& path : dics)
            if (QFileInfo(path).completeBaseName() == name)
                return true;
    }
    return false;
}

TMainReaderForm::TNewTitles TMainReaderForm::NewTitlesOf(
    const QString& updateFileText, const QString& langs, const QDateTime& now,
    const std::function<bool(const QString& id, const QDate& date)>& installed)
{
    // The languages of interest, each piece trimmed of blanks and quotes.
    QStringList wanted;
    if (!langs.trimmed().isEmpty())
        for (QString piece : langs.split(u',')) {
            piece = piece.trimmed();
            if (piece.size() >= 2 && piece.startsWith(u'"') && piece.endsWith(u'"'))
                piece = piece.mid(1, piece.size() - 2);
            wanted << piece.trimmed();
        }
    const QString official = _rcw(u"rc_dlm_modinforepo"_s) + u": "_s + _rcw(u"rc_dlm_official"_s);

    TNewTitles out;
    QString lastRepo;
    qsizetype moreAt = 0;
    for (const auto& [key, v] : UpdSectionLines(updateFileText, u"titles.updates"_s)) {
        const qsizetype bar = v.indexOf(u'|');
        if (bar < 0)
            continue;
        QDate date;
        try {
            date = GlobalUtils::ParseDateYYYYMMDD(v.left(bar)).date();
        } catch (const EQvException&) {
            date = {};
        }
        // A line without the dash between title and language, or one whose
        // bytes were no UTF-8 (read as replacement characters; the service
        // writes none), is not a title line.
        const QString rest = v.mid(bar + 1).trimmed();
        const qsizetype d = rest.indexOf(kUpdDash);
        if (d < 0 || v.contains(QChar::ReplacementCharacter))
            continue;
        QString title = rest.left(d).trimmed(), lang = rest.mid(d + 1).trimmed(), repo = official;
        if (const qsizetype d2 = lang.indexOf(kUpdDash); d2 >= 0) {
            repo = lang.mid(d2 + 1).trimmed();
            lang = lang.left(d2).trimmed();
        }
        if (installed && installed(key, date))
            continue;
        if (!date.isValid() || WholeDaysBetween(now, date.startOfDay()) > 30)
            continue;
        const qsizetype all = lang.indexOf(u"-all_lng"_s);
        if (all >= 0)
            lang = lang.left(all);
        else if (!wanted.isEmpty() && !wanted.contains(lang))
            continue;
        // A line for each change of repository, then the title; after
        // twenty titles only the repositories are named (so the reader sees
        // where more are), the titles counted.
        ++out.count;
        if (repo != lastRepo || out.count == 1)
            out.lines += u"---"_s + repo + u"---\r\n"_s;
        lastRepo = repo;
        if (out.count <= 20)
            out.lines += u"  - "_s + title + u" - "_s + lang + u"\r\n"_s;
        if (out.count == 20)
            moreAt = out.lines.size();
    }
    if (out.count > 20)
        out.lines.insert(moreAt, u"---("_s + _rcw(u"rc_autoupdate_msg11b"_s) + u")---\r\n"_s);
    return out;
}

void TMainReaderForm::NewUpdatesAvailable(bool success, bool interactive)
{
    if (FUpdateCursor) {
        QApplication::restoreOverrideCursor();
        FUpdateCursor = false;
    }
    if (actWebUpdate)
        actWebUpdate->setEnabled(true);
    // "Add Titles..." (off while a background check runs) is on again
    // whichever way the answer ends, the very first answer included.
    const auto addTitlesOn = qScopeGuard([this] {
        if (actAddTitles)
            actAddTitles->setEnabled(true);
    });
    const auto openUpdatePage = [this] {
        OpenWebPage(UpdatePageAddress());
    };
    if (interactive && !success) {
        if (ShowMessageW(_rcw(u"rc_autoupdate_checkfailed"_s), MB_YESNO | MB_ICONERROR, this) == IDYES)
            openUpdatePage();
        return;
    }
    const QString fileName = AutoUpdateFileName();
    if (interactive && !QFileInfo::exists(fileName)) {
        ShowMessageW(_rcw(u"rc_autoupdate_msg3"_s), MB_OK | MB_ICONINFORMATION, this);
        return;
    }
    // An answer without findings (above) leaves the titles notice as it was,
    // badge and count together.
    FNewResources = 0;
    QString text;
    if (QFile f(fileName); f.open(QIODevice::ReadOnly))
        text = QString::fromUtf8(f.readAll());
    const QDateTime now = UpdatesNow();

    // New titles.
    if (m_ini && m_ini->ReadBool(kUpdGeneral, u"check.for.new.titles"_s, true)) {
        try {
            QDateTime last;
            try {
                last = GlobalUtils::ParseDateYYYYMMDD(m_ini->ReadString(kUpdGeneral, u"new.titles.last.check"_s, QString()));
            } catch (const EQvException&) {
                last = {};
            }
            if (last.isValid() && WholeDaysBetween(now, last) < 7) {
                cmdNewTitles->setVisible(false);
            } else {
                const TNewTitles found = NewTitlesOf(
                    text, m_ini->ReadString(kUpdGeneral, u"check.for.new.titles.langs"_s, QString()), now,
                    [](const QString& id, const QDate& date) { return TitleInstalled(id, date); });
                FNewResources = found.count;
                if (found.lines.isEmpty()) {
                    cmdNewTitles->setVisible(false);
                } else {
                    // One line break per line of the tip.
                    QString hint = _rcw(u"rc_autoupdate_msg11a"_s).replace(u"%s"_s, found.lines);
                    hint.replace(u"\r\n"_s, u"\n"_s).replace(u'\r', u'\n');
                    cmdNewTitles->setToolTip(hint);
                    cmdNewTitles->setText(_rcw(u"rc_autoupdate_newtiltes"_s));
                    cmdNewTitles->setVisible(true);
                    tlbxMainMenu->update();
                }
            }
        } catch (const std::exception& e) {
            // The notice is a courtesy: it stays as it was.
            debug(u"New titles not shown: "_s + QString::fromLocal8Bit(e.what()));
        }
    } else if (cmdNewTitles) {
        cmdNewTitles->setVisible(false);
    }

    // The program's version.
    if (m_ini && (interactive || m_ini->ReadBool(kUpdGeneral, u"check.for.updates"_s, true))) {
        QDateTime last;
        const TUpdStored stored = UpdReadLastCheck(m_ini, last);
        if (stored != TUpdStored::Time) {
            UpdWriteNow(m_ini, kUpdLastCheck, now);
            // The first answer only starts the weekly count; the file waits
            // for the next one.
            if (stored == TUpdStored::None) {
                PlaceNewTitlesBadge();
                return;
            }
            // An unreadable time starts the count again from now.
            last = now;
        }
        const bool due = interactive || WholeDaysBetween(now, last) >= 8;
        if (due) {
            const QString latest = UpdValue(text, u"app.update"_s, u"latest"_s, u"n/a"_s);
            const QString ours = GlobalUtils::GetFileInfo(QCoreApplication::applicationFilePath());
            if (latest != u"n/a"_s && GlobalUtils::IsFileVersionOlderThanSecondVer(ours, latest)) {
                UpdWriteNow(m_ini, kUpdLastCheck, now);
                if (ShowMessageW(_rcw(u"rc_autoupdate_msg9"_s), MB_YESNO | MB_ICONWARNING, this) == IDYES)
                    openUpdatePage();
                else if (!interactive)
                    ShowMessageW(_rcw(u"rc_autoupdate_msg10"_s), MB_OK | MB_ICONINFORMATION, this);
            } else if (interactive) {
                ShowMessageW(_rcw(u"rc_autoupdate_msg3"_s), MB_OK | MB_ICONINFORMATION, this);
            }
        }
    }

    QFile::remove(fileName);
    // No new titles: the command's hint is its caption again, not an
    // earlier count.
    if (actAddTitles)
        actAddTitles->setToolTip(FNewResources > 0 ? _rcw(u"rc_newmods_count"_s).replace(u"%d"_s, QString::number(FNewResources))
                                                   : QString());
    if (FNewResources == 0 && cmdNewTitles)
        cmdNewTitles->setVisible(false);
    PlaceNewTitlesBadge();
}

void TMainReaderForm::PlaceNewTitlesBadge()
{
    auto* badge = static_cast<TNewTitlesBadge*>(FNewTitlesBadge);
    if (!badge || !cmdNewTitles)
        return;
    // Room for the badge: figure spaces after the caption, as wide as the
    // badge and half a digit on either side.
    const QString caption = cmdNewTitles->text().trimmed();
    const int digits = int(QString::number(FNewResources).size());
    const QString padded = FNewResources > 0 ? caption + QString(2 * digits + 1, QChar(0x2007)) : caption;
    if (cmdNewTitles->text() != padded)
        cmdNewTitles->setText(padded);
    badge->SetCount(FNewResources);
}
