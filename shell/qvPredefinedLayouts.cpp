#include "qvPredefinedLayouts.h"

#include "qvBibleView.h"
#include "qvBibleViewSettings.h"
#include "qvBookSearchView.h"
#include "qvBookView.h"
#include "qvDockManager.h"
#include "qvLang.h"
#include "qvMainReaderForm.h"
#include "qvMemIniFile.h"
#include "qvSpTBXDkPanelsEx.h"
#include "qvVerseLists.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"

#include <QAction>
#include <QApplication>
#include <QFileInfo>

using namespace Qt::StringLiterals;

const QList<TLayoutTemplate>& PredefinedLayoutTemplates()
{
    //                                    Bible Book Search BookSearch Tree Column
    static const QList<TLayoutTemplate> all = {
        {1, 0, 0, 0, true, false},   // 1. Beginner (Bible+Tree)
        {1, 0, 1, 0, true, false},   // 2. Novice (Bible+Search+Tree)
        {1, 1, 1, 1, true, false},   // 3. Basic (Bible+Book+Search X2+Tree)
        {1, 2, 1, 0, true, false},   // 4. Default (Bible+Book X2+Search+Tree)
        {1, 2, 0, 0, true, false},   // 5. Common 1 (Bible+Book X2+Tree)
        {1, 2, 1, 0, false, false},  // 6. Common 2 (Bible+Book X2+Search)
        {2, 2, 0, 0, false, false},  // 7. Advanced 1 (Bible X2+Book X2)
        {2, 2, 1, 1, false, false},  // 8. Advanced 2 (Bible X2+Book X2+Search X2)
        {2, 2, 1, 0, true, true},    // 9. qV7 (Bible Column+Bible+Tree+Search+Book X2)
    };
    return all;
}

namespace {

// Sizes of the side docks in a window of about 1200 x 800 pixels.
constexpr int kTreeWidth = 190;
constexpr int kColumnWidth = 260;
constexpr int kSearchWidth = 300;
constexpr int kBookHeight = 260;

// Lets the window lay itself out (posted layout requests, resizes).
void Settle()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QApplication::processEvents();
    }
}

}  // namespace

QString TemplateLayoutText(TMainReaderForm& form, const TLayoutTemplate& t)
{
    TqvDockManager* docks = form.Docks();
    TSpTBXMultiDock* left = docks->MultiDock(TDockArea::Left);
    TSpTBXMultiDock* right = docks->MultiDock(TDockArea::Right);
    TSpTBXMultiDock* bottom = docks->MultiDock(TDockArea::Bottom);
    TSpTBXMultiDock* main = docks->MultiDock(TDockArea::Main);

    Settle();
    // Views are placed here, not asked about.
    form.IsActiveWindowOverride = [] { return false; };

    while (form.BibleViews().size() < t.bibleViews)
        form.CreateBibleView(QString(), false);
    QList<TSpTbxDockablePanelEx*> bibles;
    for (TfmBibleView* v : form.BibleViews())
        bibles << TMainReaderForm::PanelOf(v);
    // The first Bible view fills the middle; a second one stands below it,
    // or as a column at the left edge, below the Bible tree. (A restore
    // lays out a dock of several columns beside the middle badly, so every
    // dock here keeps one column or row.)
    docks->DockPanel(bibles[0], main, 0, 0);
    if (bibles.size() > 1) {
        if (t.bibleColumn)
            docks->DockPanel(bibles[1], left, 0, 1);
        else
            docks->DockPanel(bibles[1], main, 0, 1);
    }

    // Book views side by side along the bottom.
    for (int i = 0; i < t.bookViews; ++i) {
        TFmBookView* bv = form.actNewBookViewExecute();
        if (TSpTbxDockablePanelEx* dp = TMainReaderForm::PanelOf(bv))
            docks->DockPanel(dp, bottom, 0, i);
    }
    // Search views one above the other at the right.
    int pos = 0;
    for (int i = 0; i < t.searchViews; ++i)
        if (TSpTbxDockablePanelEx* dp = TMainReaderForm::PanelOf(form.actNewSearchViewExecute()))
            docks->DockPanel(dp, right, 0, pos++);
    for (int i = 0; i < t.bookSearchViews; ++i)
        if (TSpTbxDockablePanelEx* dp = TMainReaderForm::PanelOf(form.CreateBookSearchView()))
            docks->DockPanel(dp, right, 0, pos++);

    if (auto* tree = qobject_cast<TSpTbxDockablePanelEx*>(docks->FindPanel(u"_dck_panel_bible_tree"_s))) {
        if (t.bibleTree)
            docks->DockPanel(tree, left, 0, 0);
        tree->SetPanelVisible(t.bibleTree);
        form.actBibleTreeShow->setChecked(t.bibleTree);
    }

    // Every panel gets the size it is to have in a window of the tool's
    // size: a restore shares each dock out by these sizes.
    const QSize area = form.pnlBibleMain ? form.pnlBibleMain->size() : QSize(1200, 700);
    const int searches = t.searchViews + t.bookSearchViews;
    const int leftWidth = t.bibleColumn ? kColumnWidth : t.bibleTree ? kTreeWidth : 0;
    const int rightWidth = searches > 0 ? kSearchWidth : 0;
    const int topHeight = area.height() - (t.bookViews > 0 ? kBookHeight : 0);
    const int mainBibles = int(bibles.size()) - (t.bibleColumn ? 1 : 0);
    const int mainWidth = std::max(200, area.width() - leftWidth - rightWidth);
    const int leftPanels = (t.bibleTree ? 1 : 0) + (t.bibleColumn ? 1 : 0);
    for (int i = 0; i < int(bibles.size()); ++i) {
        const bool column = t.bibleColumn && i == 1;
        bibles[i]->SetDockedClientSize(column ? QSize(leftWidth, topHeight / leftPanels)
                                              : QSize(mainWidth, topHeight / std::max(1, mainBibles)));
    }
    if (auto* tree = docks->FindPanel(u"_dck_panel_bible_tree"_s))
        tree->SetDockedClientSize(QSize(leftWidth, topHeight / std::max(1, leftPanels)));
    for (TSpTBXDockablePanel* p : bottom->Panels())
        p->SetDockedClientSize(QSize(area.width() / std::max(1, t.bookViews), kBookHeight));
    for (TSpTBXDockablePanel* p : right->Panels())
        p->SetDockedClientSize(QSize(kSearchWidth, topHeight / std::max(1, searches)));
    if (leftWidth > 0)
        left->SetMultiDockSize(QSize(leftWidth, left->MultiDockHeight()));
    if (searches > 0)
        right->SetMultiDockSize(QSize(kSearchWidth, right->MultiDockHeight()));
    if (t.bookViews > 0)
        bottom->SetMultiDockSize(QSize(bottom->MultiDockWidth(), kBookHeight));
    for (TSpTBXMultiDock* d : {left, right, bottom, main})
        d->Arrange();
    docks->UpdateHostVisibility();
    Settle();

    if (!form.BibleViews().isEmpty())
        form.BibleViews().first()->SetActive(true);
    form.IsActiveWindowOverride = nullptr;

    // The Bibles the window was built with are no reader's: a template's
    // Bible views open on the reader's default Bible, and no key is kept
    // for one of those Bibles.
    QStringList files;
    if (g_volMgr)
        for (TVolume* v : g_volMgr->volumes())
            files << QFileInfo(v->GetPath()).fileName();
    TMemIniFile layout{QString()};
    layout.SetStrings(form.GetCurrentLayoutAsSingleString().split(u"\r\n"_s));
    // Nor are the colours of the tool's screen: a template's book views
    // take the reader's palette, as a new view does.
    const QStringList colorKeys{u"bkv.reader.color"_s, u"bkv.topic.color"_s, u"bkv.topic.font.color"_s};
    for (const QString& sec : layout.ReadSections()) {
        layout.DeleteKey(sec, BVKey::CurrentVolume);
        layout.DeleteKey(sec, BVKey::CurrentVolumePath);
        for (const QString& key : layout.ReadSection(sec)) {
            for (const QString& file : std::as_const(files))
                if (key.contains(file, Qt::CaseInsensitive))
                    layout.DeleteKey(sec, key);
            for (const QString& color : colorKeys)
                if (key == color || key.startsWith(color + u'.'))
                    layout.DeleteKey(sec, key);
        }
    }
    return layout.GetStrings().join(u"\r\n"_s);
}

void WritePredefinedLayouts(TLayouts& set, const QList<QString>& layoutTexts)
{
    for (qsizetype i = 0; i < layoutTexts.size(); ++i) {
        // The menu shows the caption of the current language; the stored
        // description names the template for anyone reading the file.
        const QString descr = _rcw(u"rc_prefefined_layouts_"_s + QString::number(i + 1));
        set.Add(descr, layoutTexts[i], true);
    }
}
