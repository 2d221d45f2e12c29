#include "qvBibleSearchView.h"

#include "qvConst.h"
#include "qvDebug.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvPrompt.h"
#include "qvSearchRanges.h"
#include "qvSearchResultDelegate.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"
#include "uFrmDefineRanges.h"

#include <QAction>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>
#include <QTreeView>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kGeneral = u"general"_s;

// The names of the range box's first fifteen items.
const char16_t* const kRangeNames[CUSTOM_RANGES_FIRST_INDEX + 1] = {
    u"Entire Bible", u"Old Testament", u"Pentateuch (OT)", u"Historical (OT)", u"Wisdom (OT)",
    u"Major Prophets (OT)", u"Minor Prophets (OT)", u"New Testament", u"Gospels & Acts (NT)",
    u"Paul's Epistles (NT)", u"General Epistles & Revelation (NT)", u"Synoptic Gospels (NT)",
    u"Johannine Writings (NT)", u"Luke's Writings: Gospel & Acts (NT)", u"Just current book",
};

}  // namespace

int RenderedCacheDropCount(int held, bool overMemoryLimit)
{
    if (!overMemoryLimit)
        return held > 100 ? held : 0;
    return held > 20 ? held - 10 : 0;
}

TfmBibleSearch::TfmBibleSearch(QWidget* parent, TMemIniFile* ini) : QWidget(parent), FIni(ini)
{
    BuildControls();
    if (FIni && (!BibleSearch::USearchHistory() || BibleSearch::USearchHistory()->isEmpty()) && g_volMgr)
        BibleSearch::RemakeUSearchHistory(*FIni, *g_volMgr);
    FillRanges();
    const int back = FIni ? FIni->ReadInteger(kGeneral, u"Bible.search.background.color"_s, 13364700) : 13364700;
    const int font = FIni ? FIni->ReadInteger(kGeneral, u"Bible.search.font.color"_s, 16432) : 16432;
    const auto fromWin = [](int c) { return QColor(c & 0xFF, (c >> 8) & 0xFF, (c >> 16) & 0xFF); };
    SetFormColors(fromWin(back), fromWin(font));
    connect(&FRunner, &TBibleSearchRunner::BibleStarted, this, &TfmBibleSearch::OnBibleStarted);
    connect(&FRunner, &TBibleSearchRunner::Progress, this, &TfmBibleSearch::OnProgress);
    connect(&FRunner, &TBibleSearchRunner::Finished, this, &TfmBibleSearch::OnFinished);
}

TfmBibleSearch::~TfmBibleSearch() = default;

void TfmBibleSearch::BuildControls()
{
    auto* root = new QVBoxLayout(this);
    root->setContentsMargins(2, 2, 2, 2);
    root->setSpacing(2);

    auto* pnlHeader = new QWidget(this);
    pnlHeader->setObjectName(u"pnlHeader"_s);
    auto* header = new QHBoxLayout(pnlHeader);
    header->setContentsMargins(0, 0, 0, 0);
    header->setSpacing(3);
    rvInput = new QLineEdit(pnlHeader);
    rvInput->setObjectName(u"rvInput"_s);
    rvInput->setPlaceholderText(_rcw(u"rc_search_quick"_s));
    rvInput->setMinimumWidth(60);
    connect(rvInput, &QLineEdit::returnPressed, this, [this] { cmdDetailedSearchClick(true, false); });
    prg = new QProgressBar(pnlHeader);
    prg->setObjectName(u"prg"_s);
    prg->setRange(1, 100);
    prg->setMinimumWidth(40);
    prg->hide();
    lblResults = new QLabel(pnlHeader);
    lblResults->setObjectName(u"lblResults"_s);
    lblResults->hide();
    cmdDetailedSearch = new QPushButton(u"Search"_s, pnlHeader);
    cmdDetailedSearch->setObjectName(u"cmdDetailedSearch"_s);
    connect(cmdDetailedSearch, &QPushButton::clicked, this, [this] {
        cmdDetailedSearchClick(true, QGuiApplication::keyboardModifiers() & Qt::ControlModifier);
    });
    header->addWidget(rvInput, 1);
    header->addWidget(lblResults);
    header->addWidget(prg, 1);
    header->addWidget(cmdDetailedSearch);
    root->addWidget(pnlHeader);

    auto* rangeRow = new QHBoxLayout;
    rangeRow->setSpacing(3);
    cmbRange = new QComboBox(this);
    cmbRange->setObjectName(u"cmbRange"_s);
    cmbRange->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    cmbRange->setMinimumContentsLength(8);
    cmdRanges = new QToolButton(this);
    cmdRanges->setObjectName(u"cmdRanges"_s);
    cmdRanges->setText(u"..."_s);
    cmdRanges->setToolTip(u"Define custom range"_s);
    connect(cmdRanges, &QToolButton::clicked, this, &TfmBibleSearch::ShowDefineRanges);
    rangeRow->addWidget(cmbRange, 1);
    rangeRow->addWidget(cmdRanges);
    root->addLayout(rangeRow);

    auto* tlbx = new QWidget(this);
    tlbx->setObjectName(u"tlbxSearch"_s);
    auto* tl = new QHBoxLayout(tlbx);
    tl->setContentsMargins(0, 0, 0, 0);
    tl->setSpacing(4);
    cmdExpandAll = new QToolButton(tlbx);
    cmdExpandAll->setObjectName(u"cmdExpandAll"_s);
    cmdExpandAll->setText(u"Expand all"_s);
    cmdExpandAll->setCheckable(true);
    connect(cmdExpandAll, &QToolButton::toggled, this, [this](bool on) {
        if (IsBusy())
            return;
        if (on)
            vt->expandAll();
        else
            vt->collapseAll();
    });
    chkMatches = new QCheckBox(u"Matches"_s, tlbx);
    chkMatches->setObjectName(u"chkMatches"_s);
    chkMatches->setChecked(true);
    connect(chkMatches, &QCheckBox::toggled, this, [this](bool on) { FModel->SetShowMatches(on); });
    lblESC = new QLabel(u"Press ESC to cancel"_s, tlbx);
    lblESC->setObjectName(u"lblESC"_s);
    lblESC->hide();
    lblMatchCount = new QLabel(tlbx);
    lblMatchCount->setObjectName(u"lblMatchCount"_s);
    lblMatchCount->setText(GlobalUtils::FormatSafe(_rcw(u"rc_searchview_matches"_s), {u"0"_s}));
    tl->addWidget(cmdExpandAll);
    tl->addWidget(chkMatches);
    tl->addWidget(lblESC);
    tl->addStretch(1);
    tl->addWidget(lblMatchCount);
    root->addWidget(tlbx);

    vt = new QTreeView(this);
    vt->setObjectName(u"vt"_s);
    FModel = new TSearchResultModel(this);
    FDelegate = new TSearchResultDelegate(vt);
    vt->setModel(FModel);
    vt->setItemDelegate(FDelegate);
    vt->setUniformRowHeights(true);
    vt->setSortingEnabled(false);
    vt->header()->setSectionsClickable(true);
    vt->header()->setStretchLastSection(true);
    vt->header()->setMinimumSectionSize(30);
    vt->setColumnWidth(0, 170);
    vt->setColumnWidth(1, 80);
    connect(vt->header(), &QHeaderView::sectionClicked, this, [this](int col) {
        if (IsBusy())
            return;
        const Qt::SortOrder o = vt->header()->sortIndicatorOrder();
        FModel->sort(col, o);
        vt->header()->setSortIndicator(col, o == Qt::AscendingOrder ? Qt::DescendingOrder : Qt::AscendingOrder);
        for (int r = 0; r < FModel->rowCount(); ++r)
            vt->setFirstColumnSpanned(r, QModelIndex(), true);
        if (FModel->rowCount() == 1)
            vt->expand(FModel->index(0, 0));
    });
    connect(vt, &QTreeView::doubleClicked, this, [this](const QModelIndex& idx) {
        if (IsBusy() || FModel->Level(idx) != 2)
            return;
        TSearchResults* sr = FModel->ResultOf(idx);
        Q_EMIT OnSearchResultClick(idx.data(TSearchResultModel::VerseIndexRole).toInt(),
                                   idx.data(TSearchResultModel::SpanRole).toInt(), sr ? sr->Volume() : nullptr);
    });
    root->addWidget(vt, 1);

    // Esc cancels a run: an action of this view, live while the focus is in it.
    actCancel = new QAction(u"Cancel search"_s, this);
    actCancel->setObjectName(u"actCancelSearch"_s);
    actCancel->setShortcut(QKeySequence(Qt::Key_Escape));
    actCancel->setShortcutContext(Qt::WidgetWithChildrenShortcut);
    connect(actCancel, &QAction::triggered, this, &TfmBibleSearch::CancelSearchAsked);
    addAction(actCancel);
}

void TfmBibleSearch::FillRanges()
{
    const int keep = cmbRange->currentIndex();
    cmbRange->clear();
    for (const char16_t* n : kRangeNames)
        cmbRange->addItem(QString::fromUtf16(n));
    if (FIni)
        for (const QString& name : FIni->ReadSection(SearchRanges::kRangesSection))
            cmbRange->addItem(name);
    cmbRange->setCurrentIndex(keep >= 0 && keep < cmbRange->count() ? keep : 0);
}

void TfmBibleSearch::ShowDefineRanges()
{
    if (!FIni)
        return;
    TfrmDefineRanges dlg(this, FIni);
    const int i = cmbRange->currentIndex();
    if (i > CUSTOM_RANGES_FIRST_INDEX)
        dlg.InitWithSavedRange(cmbRange->currentText(), {});
    else
        dlg.InitWithSavedRange(QString(), FSearchRange);
    if (dlg.exec() != QDialog::Accepted)
        return;
    FSearchRange = dlg.BCVRs;
    FillRanges();
    const QString saved = dlg.GetSavedName();
    const int at = saved.isEmpty() ? -1 : cmbRange->findText(saved);
    cmbRange->setCurrentIndex(at >= 0 ? at : CUSTOM_RANGES_FIRST_INDEX + 1 < cmbRange->count() ? cmbRange->currentIndex() : 0);
}

QString TfmBibleSearch::Query() const
{
    return rvInput->text();
}

void TfmBibleSearch::SetQuery(const QString& q)
{
    rvInput->setText(q);
}

QString TfmBibleSearch::MatchCountText() const
{
    return lblMatchCount->text();
}

QString TfmBibleSearch::ViewTitle() const
{
    return GlobalUtils::FormatSafe(_rcw(u"rc_searchview_title"_s), {QString::number(property("Tag").toInt())});
}

BibleSearch::TSearchHistory& TfmBibleSearch::SearchHistory()
{
    if (!FHistorySeparate && BibleSearch::USearchHistory())
        return *BibleSearch::USearchHistory();
    return FSearchHistory;
}

void TfmBibleSearch::SetFormColors(const QColor& back, const QColor& font)
{
    const bool skin = FIni ? FIni->ReadBool(kGeneral, u"Bible.search.background.skin"_s, true) : true;
    FBackGroundColor = skin ? vt->palette().color(QPalette::Base) : back;
    FFontColor = skin ? vt->palette().color(QPalette::Text) : font;
    FDelegate->SetDarkBackground(FBackGroundColor.lightness() < 128);
    if (!skin) {
        QPalette p = vt->palette();
        p.setColor(QPalette::Base, back);
        p.setColor(QPalette::Text, font);
        vt->setPalette(p);
    }
    vt->viewport()->update();
}

void TfmBibleSearch::SearchForW(const QString& word)
{
    SetQuery(word);
    cmdDetailedSearchClick(false, false);
}

void TfmBibleSearch::cmdDetailedSearchClick(bool fromButton, bool ctrlClick)
{
    if (IsBusy()) {
        // The flag stays with the run that holds it; it frees it when it ends.
        ShowMessageW(GlobalUtils::FormatSafe(_rcw(u"rc_biblesearch_search_locked"_s), {ViewTitle()}), MB_OK, this);
        return;
    }
    const QString query = Query().trimmed();
    if (query.isEmpty() || query == _rcw(u"rc_search_quick"_s))
        return;
    if (fromButton && ctrlClick) {
        Q_EMIT OnNewWindow(this);
        return;
    }
    TVolumes vols = OnGetSearchVolumes ? OnGetSearchVolumes() : TVolumes{};
    if (vols.isEmpty() && OnGetSearchVolume)
        if (TVolume* v = OnGetSearchVolume().vol)
            vols.append(v);
    vols.removeAll(nullptr);
    if (vols.isEmpty())
        return;
    StartRun(query, vols, true, cmbRange->currentIndex(), TNearType{}, TStatGrpType{});
}

bool TfmBibleSearch::StartRun(const QString& query, TVolumes vols, bool interactive, int rangeIDX,
                              const TNearType& near, const TStatGrpType& grp)
{
    const TSearchVolumeInfo info = OnGetSearchVolume ? OnGetSearchVolume() : TSearchVolumeInfo{};
    TBibleSearchRequest req;
    req.searchWhat = query;
    req.NearSet = near;
    req.StatsGrp = grp;
    req.IgSet = TIgnoreType{};
    req.matchBool = chkMatches->isChecked();
    req.statBool = false;
    req.interactive = interactive;
    req.ungreedy = FIni && FIni->ReadBool(kGeneral, u"bible.search.regex.ungreedy"_s, false);
    req.nearBreak = TNearBreak::None;
    TBCVRs named;
    if (rangeIDX > CUSTOM_RANGES_FIRST_INDEX && FIni)
        named = SearchRanges::LoadRangeFromIni(*FIni, SearchRanges::kRangesSection, cmbRange->itemText(rangeIDX));
    req.range = ResolveSearchRange(rangeIDX, info.curBookIndex, named, FSearchRange);
    const bool ignoreCache = vols.size() >= 2;
    for (TVolume* v : vols) {
        TSearchSource s;
        s.vol = v;
        s.description = v->Description;
        s.first = v->GetFirstVerse();
        s.last = v->GetLastVerse();
        s.morphCaseSensitive = v->MorphCaseSensitive;
        const QString path = v->GetPath();
        s.cacheKey = path + u'|' + QFileInfo(path).lastModified().toString(Qt::ISODateWithMs) + u'|' + info.togglesKey;
        auto toggles = info.toggles;
        s.fetch = [v, toggles, ignoreCache](int i) {
            return v->verseTextFromIndex_UTF8(i, nullptr, praOnSearch, nullptr, toggles, ignoreCache);
        };
        req.sources.append(std::move(s));
    }
    FSearchParams = BibleSearch::TSearchParams{};
    FSearchParams.ignoreCase = req.IgSet.IgCase;
    FSearchParams.ignoreDiacritics = req.IgSet.IgDiacr;
    FSearchParams.ignorePunctuation = req.IgSet.IgPunct;
    FSearchParams.vols = vols;
    FSearchParams.phrase = query;
    FSearchParams.activeBibleViewIniSection = info.iniSection;
    if (!FRunner.Start(std::move(req)))
        return false;
    FRunInteractive = interactive;
    if (interactive) {
        BibleSearch::RecordSearch(SearchHistory(), FSearchParams, FHistoryMax);
        FRenderedVerses.clear();
        DisplaySearchResults(true);
        ShowRunning(true);
        lblMatchCount->setText(_rcw(u"rc_searchview_searching"_s));
    }
    return true;
}

void TfmBibleSearch::BibleSearchNonInteractive(const QString& query, const TVolumes& vols, const TNearType& near,
                                               const TStatGrpType& grp, std::function<void()> onDone)
{
    if (!IsBusy()) {
        FOnNonInteractiveDone = std::move(onDone);
        if (!StartRun(query, vols, false, 0, near, grp) && FOnNonInteractiveDone)
            std::exchange(FOnNonInteractiveDone, nullptr)();
        return;
    }
    ShowMessageW(GlobalUtils::FormatSafe(_rcw(u"rc_biblesearch_search_stats_locked"_s),
                                         {ViewTitle(), u"10"_s, u"1"_s, u"10"_s}),
                 MB_OK, this, 10000);
    // Waits on a timer, never by sleeping: up to ten checks a second apart;
    // then the request is dropped and its caller told.
    auto* timer = new QTimer(this);
    timer->setInterval(1000);
    auto tries = std::make_shared<int>(0);
    connect(timer, &QTimer::timeout, this, [this, timer, tries, done = std::move(onDone)] {
        if (!IsBusy() || ++*tries >= 10) {
            timer->deleteLater();
            if (done)
                done();
        }
    });
    timer->start();
}

void TfmBibleSearch::CancelSearchAsked()
{
    if (!IsBusy())
        return;
    const quint64 gen = FRunner.Generation();
    if (ShowMessageW(_rcw(u"rc_booksearch_cancelsearch"_s), MB_YESNO | MB_ICONQUESTION, this) == IDYES
        && FRunner.Generation() == gen)
        FRunner.Cancel();
}

void TfmBibleSearch::ShowRunning(bool running)
{
    // The focus stays inside the view while the query box hides, so that
    // Esc reaches the view's cancel action.
    if (running && rvInput->hasFocus())
        vt->setFocus();
    rvInput->setVisible(!running);
    prg->setVisible(running);
    lblResults->setVisible(running);
    lblESC->setVisible(running);
    if (running)
        prg->setValue(1);
}

void TfmBibleSearch::OnBibleStarted(quint64 gen, int, const QString& description, int)
{
    if (gen != FRunner.Generation() || !FRunInteractive)
        return;
    FCurDescription = description;
    lblResults->setText(FCurDescription + u": "_s + GlobalUtils::FormatSafe(_rcw(u"rc_searching_verses"_s), {u"0"_s}));
    prg->setValue(1);
}

void TfmBibleSearch::OnProgress(quint64 gen, int percent, int found)
{
    if (gen != FRunner.Generation() || !FRunInteractive)
        return;
    prg->setValue(std::clamp(percent, 1, 100));
    lblResults->setText(FCurDescription + u": "_s
                        + GlobalUtils::FormatSafe(_rcw(u"rc_searching_verses"_s), {QString::number(found)}));
}

void TfmBibleSearch::OnFinished(quint64 gen)
{
    std::unique_ptr<TBibleSearchOutcome> out = FRunner.TakeOutcome(gen);
    if (!out)
        return;
    if (!FRunInteractive) {
        if (FOnNonInteractiveDone)
            std::exchange(FOnNonInteractiveDone, nullptr)();
        return;
    }
    ShowRunning(false);
    FModel->SetResults(std::move(out->results));
    DisplaySearchResults(false);
    if (!out->error.isEmpty())
        ShowMessageW(out->error, MB_OK | MB_ICONERROR, this);
    if (FIni && FIni->ReadBool(kGeneral, u"Biblesearch_time"_s, false))
        debug(u"Bible search: "_s + QString::number(out->verseSearchCnt) + u" verses in "_s
              + QString::number(out->elapsedMs) + u" ms: "_s + FSearchParams.phrase);
    rvInput->selectAll();
    if (FModel->TotalHits() > 0 && !(FIni && FIni->ReadBool(kGeneral, u"keep.focus.on.inputbox"_s, false)))
        vt->setFocus();
    else
        rvInput->setFocus();
    Q_EMIT SearchFinished();
}

void TfmBibleSearch::DisplaySearchResults(bool clear)
{
    if (clear) {
        FModel->Clear();
        lblMatchCount->setText(GlobalUtils::FormatSafe(_rcw(u"rc_searchview_matches"_s), {u"0"_s}));
        return;
    }
    // A Bible row spans the columns, so that its name and count both show;
    // the count column fits its widest text.
    for (int r = 0; r < FModel->rowCount(); ++r)
        vt->setFirstColumnSpanned(r, QModelIndex(), true);
    if (cmdExpandAll->isChecked())
        vt->expandAll();
    else if (FModel->rowCount() == 1)
        vt->expand(FModel->index(0, 0));
    lblMatchCount->setText(
        GlobalUtils::FormatSafe(_rcw(u"rc_searchview_matches"_s), {QString::number(FModel->TotalHits())}));
    if (FModel->rowCount() > 0)
        vt->resizeColumnToContents(1);
}

const TRenderedVerseCache& TfmBibleSearch::GetRenderedVersesBitmap(const QModelIndex& hit)
{
    const int idx = hit.data(TSearchResultModel::HitIndexRole).toInt();
    TSearchResults* sr = FModel->ResultOf(hit);
    TVolume* vol = sr ? sr->Volume() : nullptr;
    const bool over = g_ProcessThresholdMB > 0 && g_ProcessMemoryUsageMB.load() > g_ProcessThresholdMB;
    const int drop = RenderedCacheDropCount(int(FRenderedVerses.size()), over);
    FRenderedVerses.erase(FRenderedVerses.begin(), FRenderedVerses.begin() + drop);
    for (const TRenderedVerseCache& c : FRenderedVerses)
        if (c.Idx == idx && c.Vol == vol)
            return c;
    TRenderedVerseCache c;
    c.Idx = idx;
    c.Vol = vol;
    QTextDocument doc;
    const int vi = hit.data(TSearchResultModel::VerseIndexRole).toInt();
    QString text;
    if (vol) {
        try {
            text = vol->verseTextFromIndex_UTF8(vi, nullptr, praOnSearch);
        } catch (const std::exception& e) {
            debug(u"search view: verse not rendered: "_s + QString::fromUtf8(e.what()));
        }
    }
    doc.setPlainText(text);
    doc.setTextWidth(std::max(50, vt->columnWidth(1) + vt->columnWidth(2)));
    c.picture = QImage(doc.size().toSize().expandedTo(QSize(1, 1)), QImage::Format_ARGB32_Premultiplied);
    c.picture.fill(hit.row() % 2 ? QColor(245, 255, 245) : QColor(Qt::white));
    QPainter p(&c.picture);
    doc.drawContents(&p);
    FRenderedVerses.push_back(std::move(c));
    return FRenderedVerses.back();
}

void TfmBibleSearch::LoadSettings(TMemIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    FSection = section;
    FHistorySeparate = ini->ReadBool(section, u"dsv.history.separate"_s, true);
    FHistoryMax = ini->ReadInteger(section, u"dsv.history.maxitems"_s, BibleSearch::kDefaultHistoryMax);
    if (FHistorySeparate && ini->ReadBool(section, u"dsv.history.saveonexit"_s, true) && g_volMgr)
        BibleSearch::LoadSearchHistory(*ini, section, FSearchHistory, *g_volMgr);
    FSearchRange = SearchRanges::RangeFromString(ini->ReadString(section, u"dsv.user.range"_s, QString()));
    for (int c = 0; c < 3; ++c)
        vt->setColumnWidth(c, std::max(30, ini->ReadInteger(section, u"dsv.column."_s + QString::number(c) + u".width"_s,
                                                            c == 0 ? 170 : 80)));
}

void TfmBibleSearch::SaveSettings(TMemIniFile* ini, const QString& section)
{
    if (!ini)
        return;
    ini->WriteBool(section, u"dsv.history.separate"_s, FHistorySeparate);
    ini->WriteInteger(section, u"dsv.history.maxitems"_s, FHistoryMax);
    ini->WriteString(section, u"dsv.user.range"_s, SearchRanges::RangeToString(FSearchRange));
    for (int c = 0; c < 3; ++c)
        ini->WriteInteger(section, u"dsv.column."_s + QString::number(c) + u".width"_s, vt->columnWidth(c));
    if (!FHistorySeparate && BibleSearch::USearchHistory())
        BibleSearch::SaveSearchHistory(*ini, BibleSearch::kGlobalHistorySection, *BibleSearch::USearchHistory());
    BibleSearch::SaveSearchHistory(*ini, section, FSearchHistory);
}
