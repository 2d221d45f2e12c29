/*
 * Shows a Bible's about text in a dialog, with a panel of version, identifier and path labels
 * below it. Both ways of setting the text first hand the folder to the text browser and then pass
 * the text to SetInfoText. Whatever the text names, such as an image or a style sheet, is
 * requested through loadResource, which asks FileInside for a path and returns nothing when that
 * path is empty. The folder has to be set before the text, because resources are looked up against
 * the folder held at that moment.
 */
#include "uFrmHtmlViewer.h"

#include "qvInfoText.h"
#include "qvSystem.h"

#include <QDialogButtonBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QUrl>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

TFolderBoundBrowser::TFolderBoundBrowser(QWidget* parent) : QTextBrowser(parent)
{
    // With openLinks off a click only emits anchorClicked; the browser does not replace the page
    // with the link's target.
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

// Works in steps: the scheme is taken off, absolute forms are refused, the parts are joined to the
// folder and links are resolved. With the folder /b/kjv the name images/a.png gives
// /b/kjv/images/a.png, while ../a.png gives an empty string.
QString TFolderBoundBrowser::FileInside(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || name.isEmpty())
        return {};
    QString rel = name;
    const QUrl url(name);
    // A one-letter scheme is a drive letter, as in C:/a.png. It skips this branch and is refused
    // by the colon test below.
    if (url.isValid() && !url.scheme().isEmpty() && url.scheme().size() > 1) {
        if (url.scheme() != u"file"_s)
            return {};
        rel = url.toLocalFile();
    }
    if (rel.isEmpty() || QDir::isAbsolutePath(rel) || rel.startsWith(u'\\') || rel.contains(u':'))
        return {};
    const QStringList parts = QDir::fromNativeSeparators(rel).split(u'/', Qt::SkipEmptyParts);
    if (parts.isEmpty() || parts.contains(u".."_s))
        return {};
    const QString base = QDir::cleanPath(QFileInfo(folder).absoluteFilePath());
    const QString file = QDir::cleanPath(base + u'/' + parts.join(u'/'));
    if (!file.startsWith(base + u'/'))
        return {};
    // A link in the folder that leads out of it counts as outside.
    const QString real = QFileInfo(file).canonicalFilePath();
    // canonicalFilePath is empty for a file that does not exist, so a missing file passes here and
    // fails when it is opened. The slash added to realBase keeps a link to /b/kjv2/a.png from
    // counting as inside /b/kjv.
    const QString realBase = QFileInfo(base).canonicalFilePath();
    if (!real.isEmpty() && (realBase.isEmpty() || !real.startsWith(realBase + u'/')))
        return {};
    return file;
}

QVariant TFolderBoundBrowser::loadResource(int type, const QUrl& name)
{
    const QString file = FileInside(FFolder, name.toString());
    if (file.isEmpty())
        return {};
    QFile f(file);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    // At most 32 MiB are read; the rest of a longer file is ignored.
    const QByteArray bytes = f.read(32 * 1024 * 1024);
    if (type == QTextDocument::HtmlResource || type == QTextDocument::StyleSheetResource)
        return QString::fromUtf8(bytes);
    return bytes;
}

TfrmHtmlViewer::TfrmHtmlViewer(QObject* owner) : TQVForm(owner)
{
    setObjectName(u"frmHtmlViewer"_s);
    setWindowTitle(u"Information"_s);
    resize(640, 520);
    auto* top = new QVBoxLayout(this);
    browser = new TFolderBoundBrowser(this);
    browser->setObjectName(u"reader"_s);
    browser->setReadOnly(true);
    top->addWidget(browser, 1);
    // The bottom panel: captions in one column, so they share its width.
    auto* grid = new QGridLayout;
    const auto label = [this](const QString& name, const QString& text = {}) {
        auto* l = new QLabel(text, this);
        l->setObjectName(name);
        return l;
    };
    lblVersion = label(u"lblVersion"_s);
    lblVerInfo = label(u"lblVerInfo"_s, u"New version features:"_s);
    lblVer = label(u"lblVer"_s);
    lblModuleVersion = label(u"lblModuleVersion"_s);
    lblIdentifier = label(u"lblIdentifier"_s, u"Identifier:"_s);
    lblID = label(u"lblID"_s);
    lblID->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblPath = label(u"lblFilePath"_s, u"File path:"_s);
    txtPath = new QLineEdit(this);
    txtPath->setObjectName(u"txtPath"_s);
    txtPath->setReadOnly(true);
    cmdFileOpen = new QPushButton(u"..."_s, this);
    cmdFileOpen->setObjectName(u"cmdFileOpen"_s);
    // A push button in a dialog can become the default while it has the focus; this leaves Enter
    // to the Close button.
    cmdFileOpen->setAutoDefault(false);
    cmdFileOpen->setMaximumWidth(cmdFileOpen->fontMetrics().horizontalAdvance(u"...."_s) + 16);
    lblVerInfo->hide();
    lblVer->hide();
    grid->addWidget(lblVersion, 0, 0, 1, 3);
    grid->addWidget(lblVerInfo, 1, 0);
    grid->addWidget(lblVer, 1, 1, 1, 2);
    grid->addWidget(lblModuleVersion, 2, 0, 1, 3);
    grid->addWidget(lblIdentifier, 3, 0);
    grid->addWidget(lblID, 3, 1, 1, 2);
    grid->addWidget(lblPath, 4, 0);
    grid->addWidget(txtPath, 4, 1);
    grid->addWidget(cmdFileOpen, 4, 2);
    grid->setColumnStretch(1, 1);
    top->addLayout(grid);
    auto* buttons = new QDialogButtonBox(this);
    cmdOK = buttons->addButton(u"Close"_s, QDialogButtonBox::RejectRole);
    cmdOK->setObjectName(u"cmdOK"_s);
    cmdOK->setDefault(true);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    top->addWidget(buttons);
    connect(cmdFileOpen, &QPushButton::clicked, this, [this] {
        if (!txtPath->text().isEmpty())
            GlobalUtils::OpenExplorer(QDir::fromNativeSeparators(txtPath->text()));
    });
}

void TfrmHtmlViewer::setHtml(const QString& html, const QString& folder)
{
    browser->SetFolder(folder);
    SetInfoText(browser, html);
}

bool TfrmHtmlViewer::setHtmlFromFile(const QString& file, const QString& folder)
{
    browser->SetFolder(folder);
    // Emptied before the file is opened, so that a failed read does not leave the previous text on
    // display.
    browser->clear();
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    SetInfoText(browser, QString::fromUtf8(f.read(32 * 1024 * 1024)));
    return true;
}

void TfrmHtmlViewer::setVersion(const QString& s)
{
    lblVer->setText(s);
    lblVerInfo->show();
    lblVer->show();
}
