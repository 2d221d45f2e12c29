/*
 * Keeps three bindings through which the Bible views reach code above them: the copy of verses,
 * the copy window and the set of study-tool services. Binding functions and scoped binders fill
 * them, and the calling functions read them at the moment of use. With no copy service bound, a
 * plain clipboard copy with fixed patterns is made; with no preview bound, the program's own is
 * returned; with no copy window bound, the caller gets false. The two copy bindings have no lock,
 * so binding and calling belong on one thread.
 */
#include "qvStudyToolServices.h"

#include "qvRenderPrep.h"
#include "qvRichDoc.h"
#include "qvRtfWriter.h"
#include "qvVersesRtf.h"
#include "uUtils2.h"

#include <QApplication>
#include <QClipboard>
#include <QMimeData>

using namespace Qt::StringLiterals;

bool g_CopyVersesIgnoreCtrl = false;

namespace {

// Read and bound on the user-interface thread only.
TCopyVersesService& CopyService()
{
    static TCopyVersesService service;
    return service;
}

}  // namespace

void BindCopyVersesService(TCopyVersesService service) { CopyService() = std::move(service); }

namespace {

TCopyVersesWindowService& WindowService()
{
    static TCopyVersesWindowService service;
    return service;
}

}  // namespace

void BindCopyVersesWindowService(TCopyVersesWindowService service) { WindowService() = std::move(service); }

bool CopyVersesWindowBound() { return bool(WindowService()); }

bool OpenCopyVersesWindow(TVolume* vol, const TBCVR& bcvr, const QString& iniSection)
{
    // The service is copied before the call, so a rebinding made while the window is open cannot
    // destroy the function that is still running.
    const TCopyVersesWindowService service = WindowService();
    if (!service)
        return false;
    service(vol, bcvr, iniSection);
    return true;
}

// FBefore takes a copy of the bound service before the body replaces it. Nested binders must
// therefore end in reverse order, or an older service is put back over a newer one.
TScopedCopyVersesService::TScopedCopyVersesService(TCopyVersesService service) : FBefore(CopyService())
{
    CopyService() = std::move(service);
}

TScopedCopyVersesService::~TScopedCopyVersesService() { CopyService() = std::move(FBefore); }

namespace {

TServiceSlot<TStudyToolServices>& Slot()
{
    static TServiceSlot<TStudyToolServices> slot;
    return slot;
}

}  // namespace

std::shared_ptr<const TStudyToolServices> StudyToolServices() { return Slot().Get(); }

void BindStudyToolServices(TStudyToolServices services) { Slot().Bind(std::move(services)); }

TScopedStudyToolServices::TScopedStudyToolServices(TStudyToolServices services)
    : TScopedServices(Slot(), std::move(services))
{
}

TPrintPreview* frmPrintPreview()
{
    // The shared pointer keeps this snapshot alive while the bound function runs, even when
    // another set is bound meanwhile.
    const auto services = StudyToolServices();
    if (services->PrintPreview)
        if (TPrintPreview* bound = services->PrintPreview())
            return bound;
    return DefaultPrintPreview();
}

void CopyVersesToClipboardDefaults(const TVolumes& vols, const TBCVR& bcvr, bool forceNoHeader, bool forceNoFooter)
{
    if (const TCopyVersesService bound = CopyService())
        bound(vols, bcvr, forceNoHeader, forceNoFooter);
    else
        DefaultCopyVersesToClipboard(vols, bcvr, forceNoHeader, forceNoFooter);
}

void DefaultCopyVersesToClipboard(const TVolumes& vols, const TBCVR& bcvr, bool forceNoHeader, bool forceNoFooter)
{
    if (vols.isEmpty() || !vols.first())
        return;
    TVersesRtfPatterns pats;
    pats.headerPat = forceNoHeader ? QString() : u"%r%n"_s;
    pats.bvPat = u"%v "_s;
    pats.avPat = u" "_s;
    pats.footerPat = forceNoFooter ? QString() : u"(%t)"_s;
    // Both forms are made before the clipboard is touched: a failure leaves
    // it as it was.
    TRichDoc doc(NewBibleStyleSheet());
    RenderVersesAsRTF(&doc, vols, bcvr, {}, 1, pats, nullptr, -1, vofRTF, 10, 0, -2, false, false,
                                   nullptr);
    const QByteArray rtf = TRtfWriter::write(doc);
    const QString text = doc.toPlainText();
    QClipboard* clipboard = QApplication::clipboard();
    if (!clipboard)
        return;
    TClipboardMonitorPause pause;
    auto* data = new QMimeData;
    data->setText(text);
    // The same bytes go out under two type names, since programs differ in which one they ask for
    // when pasting RTF.
    data->setData(u"text/rtf"_s, rtf);
    data->setData(u"application/rtf"_s, rtf);
    clipboard->setMimeData(data);
}
