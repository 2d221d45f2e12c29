/*
 * Supplies the clipboard viewer with what it shows and ties its links, menu item and hot keys to
 * the main window. Parsed references arrive through Show, which renders at once, or Draw, which
 * renders in timed steps; both store them in FRefs, and the links, the wheel, AppendAll and
 * PasteBack work from that list. VolumeFor chooses the Bible afresh at each use, and the title of
 * the rendered one is kept for the caption. CreateClipboardMonitor builds the content before the
 * viewer that uses it, and FreeClipboardMonitor deletes them in the opposite order.
 */
#include "qvMainClipboard.h"

#include "qvBibleView.h"
#include "qvClipboardRefs.h"
#include "qvClipboardViewer.h"
#include "qvDocVocabulary.h"
#include "qvGlobalHotKeys.h"
#include "qvMainReaderForm.h"
#include "qvMemIniFile.h"
#include "qvQtColors.h"
#include "qvRenderPrep.h"
#include "qvRichDoc.h"
#include "qvRichHelpers.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"
#include "uDataMod.h"
#include "uUtils2.h"

#include <QAction>
#include <QApplication>
#include <QGuiApplication>
#include <QMenu>
#include <QPointer>
#include <QTextEdit>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

const QString kSection = u"clipview"_s;
// The ids of the global hot keys the main window registers.
constexpr int hkPasteFromCM = 3;
constexpr int hkParseClipboard = 4;

// Keeps the form and the settings as plain pointers and deletes neither, so both must outlive it.
class TMainClipboardContent final : public IClipboardViewerContent {
public:
    TMainClipboardContent(TMainReaderForm* form, TMemIniFile* ini,
                          std::function<void(TVolume*, const TBCVRs&)> copyVerses)
        : FForm(form), FIni(ini), FCopy(std::move(copyVerses))
    {
    }

    std::shared_ptr<TRichStyleSheet> StyleSheet() override
    {
        if (dataMod && dataMod->rvsBibleDef)
            return std::make_shared<TRichStyleSheet>(*dataMod->rvsBibleDef);
        return NewBibleStyleSheet();
    }

    TRefFinder RefFinder() override
    {
        // The reading needs the book names only (no Bible, view or setting).
        return [](const QString& text, TRefScanBudget& budget) { return ParseClipboardRefs(text, &budget); };
    }

    bool Show(const QList<TBRef>& refs, TRichDoc& doc) override
    {
        // Refused before FRefs is touched: after an empty list the links and PasteBack still work
        // on the earlier references.
        if (refs.isEmpty())
            return false;
        FRefs = refs;
        Render(doc);
        return true;
    }

    TDrawStep Draw(const QList<TBRef>& refs, TRichDoc& doc) override
    {
        // The empty result means there is nothing to draw, so the caller must test it before
        // calling it. FRefs keeps its earlier list.
        if (refs.isEmpty())
            return {};
        FRefs = refs;
        const QString section = FForm->GetActiveBibleViewIniSection();
        const int header = FIni->ReadInteger(section, u"dbv.def.header.color"_s, 12483649);
        auto drawing = std::make_shared<TClipRefsDrawing>(doc, FRefs, [this](int vi) { return VolumeFor(vi); },
                                                          section, header);
        // Returns false while drawing is unfinished. The title and background are set only after
        // the last step, so until then the caption names the previous Bible. The section is the
        // one read at the start, even if another view becomes active meanwhile. The shared pointer
        // keeps the drawing alive between steps, but "this" is a plain pointer: no step may run
        // once this object is deleted.
        return [this, drawing, section](const QDeadlineTimer& until) {
            if (!drawing->Step(until))
                return false;
            FVolTitle = TitleOf(drawing->LastVolume());
            SetReaderColour(section);
            return true;
        };
    }

    int RefCount() const override { return int(FRefs.size()); }

    QStringList Headings() const override
    {
        // Entry i belongs to reference i, the same number the link tags carry.
        QStringList out;
        for (int i = 0; i < FRefs.size(); ++i) {
            const TBRef r = ClipRefForRendering(FRefs, i);
            out << formatRefHeader(ClipBookName(r.bi), r);
        }
        return out;
    }

    QList<int> Books() const override
    {
        // One entry for each reference in list order, so a book referred to twice appears twice.
        QList<int> out;
        for (const TBRef& r : FRefs)
            out << r.bi;
        return out;
    }

    QString TranslationCaption() const override
    {
        return FVolTitle.isEmpty() ? QString() : u"("_s + FVolTitle + u")"_s;
    }

    bool Link(const QString& tag) override
    {
        // The reference number stands between the kind letter and the underscore: in "g2_5" the
        // underscore is at 2, mid(1, 1) gives "2", and the third reference is meant. An empty tag
        // fails toInt, so front() below is never called on an empty string.
        const int us = int(tag.indexOf(u'_'));
        bool ok = false;
        const int i = tag.mid(1, us - 1).toInt(&ok);
        if (!ok || i < 0 || i >= FRefs.size())
            return false;
        const TBRef ref = ClipRefForRendering(FRefs, i);
        // The cases below take the first verse, so there must be one.
        if (ref.verses.isEmpty())
            return false;
        switch (tag.front().unicode()) {
        case u'c': {
            const TBCVRs verses = ClipRefSingleVerses({ref});
            TVolume* vol = VolumeFor(ref.verses.first().vif);
            if (FCopy)
                FCopy(vol, verses);
            // Copying reports false, as an unknown letter does; only going to the verse and
            // listing it report true.
            return false;
        }
        case u'g':
            FForm->DisplayVerseAndRestore(ref.verses.first().vif);
            return true;
        case u'l':
            FForm->AddVersesToList(ClipRefListEntries(ref), {VolumeFor(ref.verses.first().vif)});
            return true;
        default:
            return false;
        }
    }

    bool Wheel(const QString& checkpointTag, int delta, TRichDoc& doc) override
    {
        const auto cp = DocVocab::ParseClipRefCheckpointTag(checkpointTag);
        if (!cp || !ShiftClipRange(FRefs, cp->refIndex, cp->rangeIndex, delta))
            return false;
        Render(doc);
        return true;
    }

    void AppendAll() override
    {
        // Collected first, so that the list receives all entries in one call with one Bible.
        // VolumeFor gets 0 here, where a link passes its reference's first verse.
        QList<quint32> entries;
        for (int i = 0; i < FRefs.size(); ++i)
            entries += ClipRefListEntries(ClipRefForRendering(FRefs, i));
        if (!entries.isEmpty())
            FForm->AddVersesToList(entries, {VolumeFor(0)});
    }

    bool PasteBack() override
    {
        if (FRefs.isEmpty())
            return false;
        // Pastes the references in the form they are rendered in. The Bible chosen for the first
        // verse serves all of them, also when the references span several books.
        QList<TBRef> shown;
        for (int i = 0; i < FRefs.size(); ++i)
            shown << ClipRefForRendering(FRefs, i);
        const TBCVRs verses = ClipRefSingleVerses(shown);
        if (verses.isEmpty())
            return false;
        if (FCopy)
            FCopy(VolumeFor(_VerseFromBCV(verses.first().fBCV)), verses);
        return true;
    }

    void ScrollTo(QWidget* reader, const QString& name) override
    {
        if (auto* edit = qobject_cast<QTextEdit*>(reader))
            RVGoToCheckpoint(edit, name, 0, false);
    }

    bool OpenPreferences() override
    {
        // The monitor stays above every window, the dialog too: it gives
        // that up while the dialog is open (shown where it was) and takes it
        // back afterwards.
        QPointer<QWidget> monitor;
        // Only a visible monitor that has the flag is taken. Otherwise the pointer stays null and
        // both setOnTop calls do nothing, so a window without the flag is never given it.
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w->objectName() == u"frmClipboardViewer"_s && w->isVisible() &&
                w->windowFlags().testFlag(Qt::WindowStaysOnTopHint))
                monitor = w;
        // Changing a window flag hides the widget, so its place and visibility are read before and
        // restored after. A monitor hidden while the dialog was open stays hidden, and one deleted
        // meanwhile is noticed through the QPointer.
        const auto setOnTop = [monitor](bool on) {
            if (!monitor)
                return;
            const QRect place = monitor->geometry();
            const bool shown = monitor->isVisible();
            monitor->setWindowFlag(Qt::WindowStaysOnTopHint, on);
            monitor->setGeometry(place);
            if (shown)
                monitor->show();
        };
        setOnTop(false);
        const bool ok = FForm->ShowPreferences(u"tabClip"_s);
        setOnTop(true);
        return ok;
    }

    const QList<TBRef>& Refs() const { return FRefs; }

private:
    static QString TitleOf(const TVolume* vol) { return vol ? vol->Title : QString(); }

    // The setting and the current Bible are read on each call, so a change counts at the next use.
    // The result is null without a volume manager.
    TVolume* VolumeFor(int vindex)
    {
        if (!g_volMgr)
            return nullptr;
        TClipBibleSources src;
        src.defaultVolume = g_volMgr->DefaultVolume();
        src.currentVolume = FForm->CurrentVolume();
        // A stored title may be shared by several texts: the one that holds
        // the verse.
        src.byTitle = [vindex](const QString& title) { return g_volMgr->VolumeForTitle(title, vindex); };
        src.isVisible = [](TVolume* v) { return g_volMgr->isVisible(v); };
        src.hasVerse = [](TVolume* v, int vi) { return v && v->isVerseValid(vi); };
        bool reset = false;
        TVolume* vol = ChooseClipVolume(FIni->ReadString(kSection, u"text"_s, u"p:def"_s), src, vindex, reset);
        // Overwrites the stored choice with the value ReadString falls back to, so the next call
        // starts from that one.
        if (reset)
            FIni->WriteString(kSection, u"text"_s, u"p:def"_s);
        return vol;
    }

    // The one-pass counterpart of Draw, used by Show and Wheel.
    void Render(TRichDoc& doc)
    {
        const QString section = FForm->GetActiveBibleViewIniSection();
        const int header = FIni->ReadInteger(section, u"dbv.def.header.color"_s, 12483649);
        FVolTitle = TitleOf(RenderClipRefs(doc, FRefs, [this](int vi) { return VolumeFor(vi); }, section, header));
        SetReaderColour(section);
    }

    // The reader's background: the Bible view's.
    void SetReaderColour(const QString& section)
    {
        TMemIniFile* ini = FIni;
        if (frmClipboardViewer && frmClipboardViewer->reader) {
            const bool skin = ini->ReadBool(section, u"dbv.def.color.skin"_s, false);
            // Base is the palette role a text editor fills its background with. With the skin
            // setting on, it takes the palette's Window colour and the stored back colour is
            // ignored.
            QPalette pal = frmClipboardViewer->reader->palette();
            const QColor back = skin ? pal.color(QPalette::Window)
                                     : ToQColor(ini->ReadInteger(section, u"dbv.def.back.color"_s, int(clWindow)));
            pal.setColor(QPalette::Base, back);
            frmClipboardViewer->reader->setPalette(pal);
        }
    }

    TMainReaderForm* FForm;
    TMemIniFile* FIni;
    QList<TBRef> FRefs;
    // The caption names the Bible the verses came from by its title: a
    // reload of the Bibles frees the volume, the caption stays.
    QString FVolTitle;
    std::function<void(TVolume*, const TBCVRs&)> FCopy;
};

// Owned here; the viewer only borrows it.
TMainClipboardContent* g_content = nullptr;

}  // namespace

void CreateClipboardMonitor(TMainReaderForm* form, TMemIniFile* ini,
                            std::function<void(TVolume* vol, const TBCVRs& verses)> copyVerses)
{
    // A second call while a viewer exists changes nothing, so the menu item and hot keys are not
    // bound twice.
    if (!form || !ini || frmClipboardViewer)
        return;
    g_content = new TMainClipboardContent(form, ini, std::move(copyVerses));
    auto* viewer = new TfrmClipboardViewer(ini, g_content);
    QPointer<TfrmClipboardViewer> guard(viewer);
    // The first callback unhooks the viewer, the second hooks it again. Both test the guard, so a
    // call after the viewer's deletion does nothing.
    BindClipboardMonitor({[guard] {
                              if (guard)
                                  guard->unhook();
                          },
                          [guard] {
                              if (guard)
                                  guard->hook();
                          }});
    if (form->mnuParseClipboard) {
        form->mnuParseClipboard->setText(u"Parse clipboard contents now..."_s);
        // In the tray menu, and reachable by its key in the window (the key
        // is set while its hot key is registered).
        if (form->mnuTray)
            form->mnuTray->insertAction(form->actOptions, form->mnuParseClipboard);
        form->addAction(form->mnuParseClipboard);
        // With the viewer as context object, the connection ends when the viewer is deleted.
        QObject::connect(form->mnuParseClipboard, &QAction::triggered, viewer, [guard] {
            if (guard)
                guard->ParseClipboardNow();
        });
    }
    if (!viewer->WatchesOtherPrograms()) {
        qInfo("Clipboard monitor: this desktop (%s) announces no clipboard changes of other programs; "
              "use \"Parse clipboard contents now...\" (Ctrl+Shift+P) to examine the clipboard.",
              qPrintable(QGuiApplication::platformName()));
        // Where the reader looks for the monitor: the entry that replaces it
        // here, and once a notice when the window is up.
        if (form->mnuParseClipboard) {
            form->mnuParseClipboard->setToolTip(viewer->DesktopNotice());
            form->mnuParseClipboard->setStatusTip(viewer->DesktopNotice());
        }
        // A QMenu shows no tool tips of its actions unless told to.
        if (form->mnuTray)
            form->mnuTray->setToolTipsVisible(true);
        // The zero timer fires from the event loop, after this function has returned, and is
        // dropped if the viewer is deleted first.
        QTimer::singleShot(0, viewer, [guard] {
            if (guard)
                guard->ShowDesktopNotice();
        });
    }
    // The earlier handler is kept and gets the other ids: 3 pastes back, 4 parses, 5 is passed on.
    // Once the viewer is gone the guard is null, and 3 and 4 are passed on too.
    auto previous = form->OnGlobalHotKey;
    form->OnGlobalHotKey = [guard, previous](int id) {
        if (guard && id == hkPasteFromCM)
            guard->PasteBack();
        else if (guard && id == hkParseClipboard)
            guard->ParseClipboardNow();
        else if (previous)
            previous(id);
    };
}

void FreeClipboardMonitor()
{
    // The order matters: the callbacks are unbound first, then the viewer goes, and last the
    // content it points to. Without a monitor both deletes act on null and do nothing.
    BindClipboardMonitor({});
    delete frmClipboardViewer.data();
    delete g_content;
    g_content = nullptr;
}

QList<TBRef> ClipboardMonitorRefs()
{
    // Returns a list by value, empty when there is no monitor, so the caller may keep it after the
    // monitor is freed.
    return g_content ? g_content->Refs() : QList<TBRef>();
}
