#pragma once
// The description frame: a web page shown inside the program as a
// read-only rich-text document. The module catalogue window embeds it for
// the description page of the module chosen in its list, and for an HTML
// hint while nothing is chosen.
//
// A page is fetched as text, turned into the document through the HTML
// import, and each of its pictures is fetched afterwards by its own
// request, replacing a dotted placeholder when it arrives (in any order;
// each arrival reformats the preview). A link clicked opens in the
// reader's web browser - only http, https and mailto ever leave the
// program.
//
// One page at a time: a new address, an empty one or an HTML text given
// ends the requests of the page before (its page request is aborted, its
// picture requests too), and whatever an earlier request still delivers is
// ignored. Pictures are read in memory from the bytes of their replies;
// nothing is written to disk.
//
// A page is bounded: its text, the size of each picture on the wire, the
// number of pictures asked for, and the pixels its placeholders and
// pictures hold together. Placeholders of one size are one shared image.
//
// User-interface thread only.

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class QMovie;
class THTTPGet;
class THTTPGetEx;
class TRichDoc;
class TRichViewEditEx;

class TfmHtmlBrowser : public QWidget {
    Q_OBJECT
public:
    explicit TfmHtmlBrowser(QWidget* owner = nullptr);
    ~TfmHtmlBrowser() override;

    QString URL() const { return FUrl; }
    // Loads the page; an empty address clears the preview.
    void SetURL(const QString& address);
    // Shows the HTML fragment (nothing is fetched for it).
    void SetHTMLContent(const QString& html);
    QString BaseURL() const { return FBaseUrl; }
    void SetBaseURL(const QString& prefix) { FBaseUrl = prefix; }

    // The scheme and host of the page ("http(s)://host/"), and the folder
    // of the page ("http(s)://host/dir/"); both empty for an address that
    // is neither http nor https.
    static void SplitPageAddress(const QString& address, QString& server, QString& basePath);
    // A picture location of the page made absolute: addresses with a
    // scheme as they stand, "/..." on the server, others in the folder.
    static QString ExpandURL(const QString& location, const QString& server, const QString& basePath);
    QString ExpandURL(const QString& location) const { return ExpandURL(location, FServer, FBasePath); }
    // The address a link target opens: BaseURL in front of a target without
    // a scheme, then from its scheme (or "www") on; trimmed.
    static QString LinkTarget(const QString& target, const QString& baseUrl);

    // Sets the picture into every item of the document whose location
    // equals location (without regard to case): pictures, and table cells
    // whose background it is, to any depth. The number of items changed.
    static int ChangePicture(TRichDoc& doc, const QString& location, const QImage& picture);

    // The dotted placeholder of a picture (50 for a size of 0 or less).
    static QImage Placeholder(int width, int height);

    // The picture last loaded.
    const QImage& Graphic() const { return FGraphic; }
    // Picture requests still under way (tests).
    int PendingPictures() const;

    TRichViewEditEx* rvPreview = nullptr;

    // A picture may hold at most this many bytes on the wire ...
    static constexpr qint64 kMaxPictureBytes = 20 * 1024 * 1024;
    // ... and is scaled down to at most this many pixels a side.
    static constexpr int kMaxPictureSide = 4096;
    // A page asks for at most this many pictures; the rest keep their
    // placeholder.
    static constexpr int kMaxPictures = 200;
    // The placeholders and pictures of one page hold at most this many
    // pixels; beyond it a picture keeps a small placeholder and is not
    // asked for.
    static constexpr qint64 kMaxPagePixels = qint64(64) * 1024 * 1024;
    // A page's text may hold at most this many bytes; a longer one is
    // shown as a page that failed to load.
    static constexpr qint64 kMaxPageBytes = 8 * 1024 * 1024;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    TRichDoc& Doc() const;
    void ClearPreview();
    // The page's placeholder of that size; the small one when the page
    // has no pixels left for it (overBudget then set).
    QImage PagePlaceholder(int width, int height, bool* overBudget = nullptr);
    void SetPreviewToLoading();
    void StopPageRequests();
    void LoadHtml(const QString& text);
    void ShowLoadError();
    QImage rvPreviewImportPicture(const QString& location, int width, int height);
    void PictureArrived(THTTPGetEx* http, const QByteArray& bytes);
    void ReleasePicture(THTTPGetEx* http);
    void AnimateLoading();
    void rvPreviewRVMouseUp(const QPoint& viewportPos);
    void Format();

    QString FUrl;
    QString FServer;
    QString FBasePath;
    QString FBaseUrl;
    THTTPGet* FHttp = nullptr;
    QImage FGraphic;
    // Counts the pages shown: a reply of an earlier one finds it changed.
    quint64 FPage = 0;
    QList<QPointer<THTTPGetEx>> FPictures;
    int FPicturesAsked = 0;
    // The page's placeholders by size, and the pixels it holds.
    QHash<quint64, QImage> FPlaceholders;
    qint64 FPagePixels = 0;
    // The styles of an empty preview; a page's own go with it.
    int FBaseTextStyles = 1;
    int FBaseParaStyles = 1;
    QMovie* FLoadingMovie = nullptr;
    QString FLoadingResource;  // the loading picture's resource while it is shown
};
