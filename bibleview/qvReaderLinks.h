#pragma once
// Links, jumps and hover in the reader of a Bible view: what the pointer
// resting on a link shows in the shared tip window, what a click on a link
// does, and where the links of a document may lead outside the program.
//
// The handlers themselves are members of TfmBibleView (declared with the
// view, defined in qvReaderLinks.cpp); this header holds what they use of
// the program above them, bound once by the start-up code and by tests with
// fakes:
//   * the tip window (ITipWindow), which every view shares, with the keys
//     of what it shows now: a view compares them before it renders a
//     popup, so moving between two links of the same content, also in
//     another view, renders nothing;
//   * the opener of outside addresses;
//   * the word popup after the pointer rested on plain text (word study).
//
// Outside addresses. Documents come from modules, and a module may hold
// any link text. Only web and mail addresses ever leave the program:
// "http" and "https" with a host, and "mailto"; everything else a link
// may name (files, relative paths, programs, desktop entries, other
// schemes) is dropped with a trace line. Nothing is run, and no folder of
// module data becomes a working folder.
//
// User-interface thread only.

#include "qvRichDoc.h"
#include "qvServiceSlot.h"
#include "qvTipWindow.h"
#include "qvVersification.h"

#include <QPoint>
#include <QPointF>
#include <QRect>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>
#include <optional>

class QTextBrowser;
class QTextEdit;
class QWidget;
class TfmBibleView;
class TModule;
class TRichDoc;
class TVolume;

// The shared tip window as the views use it.
class ITipWindow {
public:
    virtual ~ITipWindow() = default;
    virtual bool GetCanRender() const = 0;
    virtual bool IsActiveWindow() const = 0;
    virtual bool IsVisible() const = 0;
    virtual QRect Geometry() const = 0;
    // A fresh staging document for the kind; the document to render into.
    virtual void PrepareFor(TTipsContentType kind) = 0;
    virtual TRichDoc& Content() = 0;
    virtual void DisplayMe(QWidget* control) = 0;
    virtual void HideMe(int snoozeMs) = 0;
    virtual void ActivateWindow() = 0;
    // Where a link clicked in the tip goes: the view that filled it last.
    virtual void BindLinkClick(TfmBibleView* view) = 0;
    virtual void SetCacheTID(qint64 id) = 0;
    virtual qint64 CacheTID() const = 0;
    virtual void SetAnchor(const QString& anchor) = 0;
    // The document the tip shows now (a word popup appends its statistics
    // to it); null when none.
    virtual TRichDoc* Displayed() { return nullptr; }

    // What the tip shows: the Bible and range of verses, or the module of a
    // topic (its id is CacheTID). The window clears them with its id.
    TVolume* CacheVol = nullptr;
    TBCVR CacheBCVR{};
    TModule* CacheMD = nullptr;
};

// The program's tip window behind the interface.
std::shared_ptr<ITipWindow> TipWindowOf(Ttips2* tip);

struct TReaderLinkServices {
    // Unbound: no popups.
    std::shared_ptr<ITipWindow> TipWindow;
    // Opens an address that passed the policy; unbound: the desktop's
    // default handler (QDesktopServices::openUrl).
    std::function<bool(const QUrl& url)> OpenUrl;
    // The word popup of the view at a screen point (hover: true).
    // Unbound: the view's own (TfmBibleView::WordStudyView).
    std::function<void(TfmBibleView* view, bool hover, QPoint screenPos)> WordStudyView;
};

std::shared_ptr<const TReaderLinkServices> ReaderLinkServices();
void BindReaderLinkServices(TReaderLinkServices services);
class TScopedReaderLinkServices : public TScopedServices<TReaderLinkServices> {
public:
    explicit TScopedReaderLinkServices(TReaderLinkServices services);
};

// The address a link text names when it may leave the program (see above);
// an invalid QUrl otherwise.
QUrl SafeExternalUrl(const QString& link);
// Opens the link through the bound opener when SafeExternalUrl allows it;
// false (and a trace line) when not, or when the opener failed.
bool OpenExternalLink(const QString& link);

// Forgets the point at which the pointer last rested on a link, so that
// coming back to that very point (after leaving the reader) shows its
// popup again.
void ForgetLinkHoverPoint();

// The item of the editor's document that covers document position docPos
// (strict: not the nearest one); nothing there, nothing.
std::optional<TRichItem> ReaderItemAt(const QTextEdit* editor, QPointF docPos);
