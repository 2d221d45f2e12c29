#include "uFrmHtmlViewer.h"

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
    setOpenLinks(false);
    setOpenExternalLinks(false);
}

QString TFolderBoundBrowser::FileInside(const QString& folder, const QString& name)
{
    if (folder.isEmpty() || name.isEmpty())
        return {};
    QString rel = name;
    const QUrl url(name);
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
    auto* grid = new QGridLayout;
    lblVersion = new QLabel(this);
    lblVersion->setObjectName(u"lblVersion"_s);
    lblModuleVersion = new QLabel(this);
    lblModuleVersion->setObjectName(u"lblModuleVersion"_s);
    lblID = new QLabel(this);
    lblID->setObjectName(u"lblID"_s);
    lblID->setTextInteractionFlags(Qt::TextSelectableByMouse);
    lblPath = new QLabel(u"Path:"_s, this);
    lblPath->setObjectName(u"lblPath"_s);
    txtPath = new QLineEdit(this);
    txtPath->setObjectName(u"txtPath"_s);
    txtPath->setReadOnly(true);
    grid->addWidget(lblVersion, 0, 0, 1, 2);
    grid->addWidget(lblModuleVersion, 1, 0);
    grid->addWidget(lblID, 1, 1);
    grid->addWidget(lblPath, 2, 0);
    grid->addWidget(txtPath, 2, 1);
    top->addLayout(grid);
    browser = new TFolderBoundBrowser(this);
    browser->setObjectName(u"reader"_s);
    top->addWidget(browser, 1);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, this);
    cmdOK = buttons->button(QDialogButtonBox::Ok);
    cmdOK->setObjectName(u"cmdOK"_s);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    top->addWidget(buttons);
}

void TfrmHtmlViewer::setHtml(const QString& html, const QString& folder)
{
    browser->SetFolder(folder);
    browser->clear();
    browser->setHtml(html);
}

bool TfrmHtmlViewer::setHtmlFromFile(const QString& file, const QString& folder)
{
    browser->SetFolder(folder);
    browser->clear();
    QFile f(file);
    if (file.isEmpty() || !f.open(QIODevice::ReadOnly))
        return false;
    browser->setHtml(QString::fromUtf8(f.read(32 * 1024 * 1024)));
    return true;
}
