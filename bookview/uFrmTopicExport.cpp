#include "uFrmTopicExport.h"

#include "bsPolyglotUn.h"
#include "qvDebug.h"
#include "qvDocxWriter.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMemDictionary.h"
#include "qvMessages.h"
#include "qvRtfReader.h"
#include "qvRtfWriter.h"
#include "qvRvBookUtil.h"
#include "qvTopicContent.h"
#include "qvVerseKeys.h"
#include "qvWaitBox.h"
#include "uUtils.h"
#include "qvSystem.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QEventLoop>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSaveFile>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocumentFragment>
#include <QTextFrame>
#include <QThread>
#include <QUrl>
#include <QVBoxLayout>

#include <algorithm>
#include <atomic>
#include <set>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

constexpr int kMaxLevel = 10;

template <typename T>
T* Named(T* w, const QString& name)
{
    w->setObjectName(name);
    return w;
}

// A message of the language file with its "%s" and "%d" filled in order.
QString Fill(const QString& key, const QStringList& args)
{
    QString s = _rcw(key);
    QString out;
    qsizetype from = 0;
    for (const QString& a : args) {
        qsizetype at = -1;
        for (qsizetype i = from; i + 1 < s.size(); ++i)
            if (s[i] == u'%' && (s[i + 1] == u's' || s[i + 1] == u'd')) {
                at = i;
                break;
            }
        if (at < 0)
            break;
        out += s.mid(from, at - from) + a;
        from = at + 2;
    }
    return out + s.mid(from);
}

// A write given up at the reader's Cancel.
struct TExportCancelled : std::exception {
    const char* what() const noexcept override { return "cancelled"; }
};

// Pixels at 96 dots per inch, the unit of the documents' formats.
double PxFromTwips(int twips) { return twips / 15.0; }

}  // namespace

// ---- Writing ----

TExportFormat ExportFormatOf(const QString& fileName)
{
    const QString ext = QFileInfo(fileName).suffix().toLower();
    if (ext == u"rtf"_s)
        return TExportFormat::Rtf;
    if (ext == u"docx"_s)
        return TExportFormat::Docx;
    if (ext == u"html"_s || ext == u"htm"_s)
        return TExportFormat::Html;
    return TExportFormat::None;
}

QByteArray WriteExportDocument(const TRichDoc& doc, TExportFormat format)
{
    switch (format) {
    case TExportFormat::Rtf: return TRtfWriter::write(doc);
    case TExportFormat::Docx: return TDocxWriter::write(doc);
    case TExportFormat::Html: {
        // A link whose target was taken out keeps its look but is no link:
        // an anchor without a target would lead back to the page itself.
        std::unique_ptr<QTextDocument> copy(doc.clone());
        QTextCursor c(copy.get());
        c.beginEditBlock();
        for (QTextBlock b = copy->begin(); b.isValid(); b = b.next())
            for (auto it = b.begin(); !it.atEnd(); ++it) {
                const QTextFragment fr = it.fragment();
                QTextCharFormat f = fr.charFormat();
                if (!f.isAnchor() || !f.anchorHref().isEmpty())
                    continue;
                f.setAnchor(false);
                f.clearProperty(QTextFormat::AnchorHref);
                c.setPosition(fr.position());
                c.setPosition(fr.position() + fr.length(), QTextCursor::KeepAnchor);
                c.setCharFormat(f);
            }
        c.endEditBlock();
        return copy->toHtml().toUtf8();
    }
    case TExportFormat::None: break;
    }
    return {};
}

void RemoveHyperlinks(TRichDoc& doc, bool resetStyle)
{
    QList<TRichItem> links;
    doc.root().walk([&](const TRichItem& it) {
        if (it.isLink())
            links.append(it);
        return true;
    });
    std::set<int> styles;
    // Later items first: a changed format never moves the items before it.
    for (auto it = links.crbegin(); it != links.crend(); ++it) {
        styles.insert(it->styleNo());
        if (!it->tag().isEmpty())
            doc.setTag(*it, QString());
    }
    if (!resetStyle || styles.empty())
        return;
    QList<int> nos;
    for (const int no : styles) {
        if (no < 0 || no >= doc.styles().textStyleCount())
            continue;
        TRichTextStyle st = doc.styles().textStyle(no);
        st.look.setAnchor(false);
        st.look.clearProperty(QTextFormat::AnchorHref);
        st.look.setForeground(QColor(Qt::black));
        RichSetUnderline(st.look, TRichUnderline::None);
        st.look.setFontUnderline(false);
        doc.styles().setTextStyle(no, st);
        nos.append(no);
    }
    doc.applyTextStyles(nos);
}

std::unique_ptr<TRichDoc> ExportCopy(const TRichDoc& doc)
{
    auto copy = std::make_unique<TRichDoc>(std::make_shared<TRichStyleSheet>(doc.styles()));
    copy->setDefaultFont(doc.defaultFont());
    copy->setDefaultTextOption(doc.defaultTextOption());
    copy->setDocumentMargin(doc.documentMargin());
    copy->setIndentWidth(doc.indentWidth());
    copy->setDefaultStyleSheet(doc.defaultStyleSheet());
    copy->setMetaInformation(QTextDocument::DocumentTitle, doc.metaInformation(QTextDocument::DocumentTitle));
    copy->setMetaInformation(QTextDocument::DocumentUrl, doc.metaInformation(QTextDocument::DocumentUrl));
    copy->rootFrame()->setFrameFormat(doc.rootFrame()->frameFormat());
    QTextCursor(copy.get()).insertFragment(QTextDocumentFragment(&doc));
    // The pictures are resources of the document that holds them.
    for (QTextBlock b = copy->begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat())
                continue;
            const QUrl name(f.toImageFormat().name());
            if (!copy->resource(QTextDocument::ImageResource, name).isNull())
                continue;
            const QVariant image = doc.resource(QTextDocument::ImageResource, name);
            if (!image.isNull())
                copy->addResource(QTextDocument::ImageResource, name, image);
        }
    return copy;
}

// ---- The dialog ----

TFrmExportTopics::TFrmExportTopics(QWidget* owner) : QDialog(owner)
{
    setObjectName(u"FrmExportTopics"_s);
    setWindowTitle(u"Export Topics"_s);
    auto* box = new QVBoxLayout(this);
    lblTop2 = Named(new QLabel(u"Which topics do you want to export?"_s, this), u"lblTop2"_s);
    box->addWidget(lblTop2);
    optAll = Named(new QRadioButton(u"Export all topics"_s, this), u"optAll"_s);
    optSelected = Named(new QRadioButton(u"Export selected topics"_s, this), u"optSelected"_s);
    optAll->setChecked(true);
    box->addWidget(optAll);
    box->addWidget(optSelected);
    lblExportOptions = Named(new QLabel(u"Export Options"_s, this), u"lblExportOptions"_s);
    box->addWidget(lblExportOptions);
    chkHeadings = Named(new QCheckBox(u"Include topic subject as heading"_s, this), u"chkHeadings"_s);
    chkRemoveHyperlinks = Named(new QCheckBox(u"Remove hyperlinks"_s, this), u"chkRemoveHyperlinks"_s);
    chkResetHyperlinkStyle =
        Named(new QCheckBox(u"Reset hyperlinked text to default format"_s, this), u"chkResetHyperlinkStyle"_s);
    for (QCheckBox* c : {chkHeadings, chkRemoveHyperlinks, chkResetHyperlinkStyle}) {
        c->setChecked(true);
        box->addWidget(c);
    }
    connect(chkRemoveHyperlinks, &QCheckBox::toggled, chkResetHyperlinkStyle, &QWidget::setEnabled);
    auto* row = new QHBoxLayout;
    row->addStretch(1);
    cmdExport = Named(new QPushButton(u"Export..."_s, this), u"cmdExport"_s);
    cmdClose = Named(new QPushButton(u"Close"_s, this), u"cmdClose"_s);
    cmdExport->setDefault(true);
    row->addWidget(cmdExport);
    row->addWidget(cmdClose);
    box->addLayout(row);
    connect(cmdExport, &QPushButton::clicked, this, &TFrmExportTopics::cmdExportClick);
    connect(cmdClose, &QPushButton::clicked, this, &QDialog::reject);

    // The hidden document's sheet: the book styles topics are drawn with,
    // the subject's two text styles and one heading paragraph style per
    // level.
    Style = RvBookUtil::NewBookStyleSheet();
    TRichTextStyle subject;
    subject.name = u"Subject"_s;
    subject.look.setFontFamilies({u"Tahoma"_s});
    subject.look.setFontPointSize(12);
    subject.look.setForeground(QColor(Qt::black));
    FSubjectStyle = Style->addTextStyle(subject);
    subject.name = u"Subject bold"_s;
    subject.look.setFontWeight(QFont::Bold);
    FSubjectBoldStyle = Style->addTextStyle(subject);
    for (int level = 1; level <= kMaxLevel; ++level) {
        TRichParaStyle p;
        p.name = u"Heading %1"_s.arg(level);
        p.look.setTopMargin(PxFromTwips(240));
        p.look.setBottomMargin(PxFromTwips(120));
        p.look.setBackground(QColor(0xF2, 0xF2, 0xF2));
        p.look.setLineHeight(120, QTextBlockFormat::ProportionalHeight);
        p.look.setLayoutDirection(Qt::LeftToRight);
        p.look.setHeadingLevel(level);
        FHeadingParaStyles[level - 1] = Style->addParaStyle(p);
    }
    reader2 = new TRichDoc(Style, this);
    reader2->setObjectName(u"reader2"_s);
    reader2->setUndoRedoEnabled(false);

    auto* tr = new TbsPolyglotTranslator(this);
    tr->SetManager(g_polMgr);
    tr->Translate();
}

TFrmExportTopics::~TFrmExportTopics() = default;

void TFrmExportTopics::Init(const TModules& Mods, const QList<QList<int>>& IDs, bool AllowAll)
{
    FMods = Mods;
    FIDs = IDs;
    optAll->setEnabled(AllowAll);
    if (!AllowAll)
        optSelected->setChecked(true);
    qsizetype n = 0;
    for (const QList<int>& ids : IDs)
        n += ids.size();
    optSelected->setText(u"%1 (%2)"_s.arg(optSelected->text()).arg(n));
}

int TFrmExportTopics::InitAndShowModal(const TModules& Mods, const QList<QList<int>>& IDs, bool AllowAll)
{
    Init(Mods, IDs, AllowAll);
    return exec();
}

int TFrmExportTopics::TopicLevel(const TModule* md, int topicID)
{
    int level = 1;
    // The tree never loops (qvTopics.h); the bound is only for the level.
    for (int pid = md ? md->GetTopicParent(topicID) : 0; pid > 0 && level < kMaxLevel;
         pid = md->GetTopicParent(pid))
        ++level;
    return level;
}

QString TFrmExportTopics::TopicHeading(TModule* md, int topicID)
{
    if (!md)
        return {};
    if (dynamic_cast<TqVDictionary*>(md) && !dynamic_cast<TMemDictionary*>(md))
        return md->GetTopicSubject(topicID);
    if (md->GetModType() == mtCmt)
        return GlobalUtils::VerseTextRefFromBCV(TVerseKeys(*md).GetBCV(topicID), 1);
    return {};
}

int TFrmExportTopics::HeadingParaStyle(int level) const
{
    return FHeadingParaStyles[std::clamp(level, 1, kMaxLevel) - 1];
}

void TFrmExportTopics::AppentTitle(TRichDoc& doc, TModule* md, int topicID, bool WithModuleName)
{
    const QString family = _confString(u"font.study.name"_s, QString(), u"Segoe UI"_s);
    for (const int no : {FSubjectStyle, FSubjectBoldStyle}) {
        TRichTextStyle st = doc.styles().textStyle(no);
        if (st.look.fontFamilies().toStringList().value(0) != family) {
            st.look.setFontFamilies({family});
            doc.setTextStyle(no, st);
        }
    }
    const int para = HeadingParaStyle(TopicLevel(md, topicID));
    const QString subject = TopicHeading(md, topicID);
    if (WithModuleName && md) {
        doc.appendText(doc.root(), u"["_s + md->Abbrev() + u"] "_s, FSubjectBoldStyle, para,
                       TRichStart::NewParagraph);
        if (!subject.isEmpty())
            doc.appendText(doc.root(), subject, FSubjectStyle, para, TRichStart::Continue);
    } else {
        doc.appendText(doc.root(), subject, FSubjectStyle, para, TRichStart::NewParagraph);
    }
}

void TFrmExportTopics::cmdExportClick()
{
    QFileDialog dlgSave(this);
    dlgSave.setObjectName(u"dlgSave"_s);
    dlgSave.setAcceptMode(QFileDialog::AcceptSave);
    // Our own question replaces the dialog's; the widget dialog is the
    // same on every desktop.
    dlgSave.setOptions(QFileDialog::DontConfirmOverwrite | QFileDialog::DontUseNativeDialog);
    dlgSave.setNameFilters({u"Microsoft Word (*.docx)"_s, u"Rich Text format (*.rtf)"_s, u"HTML File (*.html)"_s});
    dlgSave.setDefaultSuffix(u"docx"_s);
    if (dlgSave.exec() != QDialog::Accepted || dlgSave.selectedFiles().isEmpty())
        return;
    const QString fileName = dlgSave.selectedFiles().first();
    if (ExportFormatOf(fileName) != TExportFormat::None && QFileInfo::exists(fileName) &&
        ShowMessageW(Fill(u"rc_msg_exporttopics_fileexists"_s, {fileName}), MB_YESNO | MB_ICONWARNING, this) != IDYES)
        return;
    Export(fileName);
}

bool TFrmExportTopics::Export(const QString& fileName)
{
    const TExportFormat format = ExportFormatOf(fileName);
    if (format == TExportFormat::None) {
        // Checked before anything is converted or opened: an existing file
        // of that name stays as it is.
        ShowMessageW(Fill(u"rc_msg_exporttopics_format_err"_s, {fileName}), MB_OK | MB_ICONWARNING, this);
        return false;
    }
    TBusyCursor busy;
    // Neither a second export nor closing while this one runs.
    cmdExport->setEnabled(false);
    cmdClose->setEnabled(false);
    FProgress = new QProgressDialog(_rcw(u"rc_msg_exporttopics_exporting"_s), u"Cancel"_s, 0, 0, this);
    FProgress->setObjectName(u"prgExport"_s);
    FProgress->setWindowModality(Qt::WindowModal);
    FProgress->setAutoReset(false);
    FProgress->setAutoClose(false);
    FProgress->setMinimumDuration(0);
    FProgress->show();
    QCoreApplication::processEvents();

    bool written = false;
    bool converted = false;
    try {
        converted = Convert();
    } catch (const std::exception& e) {
        debug(u"Topic export: "_s + QString::fromUtf8(e.what()));
        converted = false;
    }
    if (!converted) {
        ShowMessageW(_rcw(u"rc_mp_rtf_err"_s), MB_OK | MB_ICONWARNING, this);
    } else {
        Utils::StartLongOperation(Fill(u"rc_msg_exporttopics_writing_file"_s, {fileName}));
        // The box is reset first, so that only a Cancel during the write
        // drops it (one during the conversion was answered).
        if (FProgress) {
            FProgress->reset();
            FProgress->show();
        }
        try {
            WriteFile(fileName, format);
            written = true;
            TellNotReadWhole();
        } catch (const TExportCancelled&) {
            // The reader cancelled the write: nothing to tell.
        } catch (const std::exception& e) {
            ShowMessageW(_rcw(u"rc_msg_exporttopics_conversion_failed"_s) + u"\n"_s + QString::fromUtf8(e.what()),
                         MB_OK | MB_ICONERROR, this);
        }
    }
    delete FProgress;
    Utils::EndLongOperation();
    cmdExport->setEnabled(true);
    cmdClose->setEnabled(true);
    return written;
}

bool TFrmExportTopics::Convert()
{
    reader2->clear();
    FConverted = 0;
    FNotReadWhole.clear();
    // The topics of each module: the given ones, or the whole tree.
    QList<QList<int>> lists;
    qsizetype total = 0;
    for (qsizetype m = 0; m < FMods.size(); ++m) {
        TModule* md = FMods[m];
        QList<int> ids = optSelected->isChecked() ? FIDs.value(m) : (md ? md->GetAllTopicIDsWithCurrentAlphaTree()
                                                                      : QList<int>());
        total += ids.size();
        lists.append(ids);
    }
    FProgress->setMaximum(int(std::min<qsizetype>(total, INT_MAX)));
    const bool withModuleName = FMods.size() > 1;
    TRenderTopicOptions opts;
    opts.Normalize = true;
    opts.ApplyDefaultFontsIfApply = true;
    int done = 0;
    for (qsizetype m = 0; m < FMods.size(); ++m) {
        TModule* md = FMods[m];
        if (!md)
            continue;
        TTopicContent content(*md);
        const QList<int>& ids = lists[m];
        for (qsizetype i = 0; i < ids.size(); ++i) {
            const int tid = ids[i];
            Utils::StartLongOperation(
                Fill(u"rc_msg_exporttopics_converting"_s, {QString::number(i + 1), QString::number(ids.size())}));
            FProgress->setValue(++done);
            // Tree nodes without a topic of their own and links to other
            // topics have nothing to draw.
            if (tid <= 0 || content.IsMetaTopic(tid))
                continue;
            try {
                // Each topic is drawn into a document of its own and joined
                // to the export through RTF, which carries every item: the
                // preparation of a drawn topic passes over its whole
                // document, and on the growing export that would cost the
                // square of the number of topics.
                TRichDoc topic(RvBookUtil::NewBookStyleSheet());
                RvBookUtil::TDrawReport drawn;
                RvBookUtil::RenderTopic(topic, topic.root(), tid, md, opts, &drawn);
                const QByteArray rtf = TRtfWriter::write(topic);
                if (chkHeadings->isChecked())
                    AppentTitle(*reader2, md, tid, withModuleName);
                if (!topic.isEmpty())
                    TRtfReader().read(rtf, *reader2, reader2->root());
                ++FConverted;
                // What could be read of a damaged topic goes into the file
                // (the reader may have nothing else of it), and is told.
                if (drawn.notWhole || drawn.cut) {
                    const QString heading = TopicHeading(md, tid);
                    FNotReadWhole.append((withModuleName ? u"["_s + md->Abbrev() + u"] "_s : QString()) +
                                         (heading.isEmpty() ? u"#"_s + QString::number(tid) : heading));
                }
            } catch (const std::exception& e) {
                // A topic that cannot be drawn is left out without a
                // message: the export goes on with the next one.
                debug(u"Topic export: topic %1 of \"%2\" left out: %3"_s.arg(tid).arg(md->ModuleID(),
                                                                                QString::fromUtf8(e.what())));
            }
            Q_EMIT TopicConverted(FConverted);
            QCoreApplication::processEvents();
            if (FProgress && FProgress->wasCanceled() && AskAbort(done))
                return true;
        }
    }
    return true;
}

void TFrmExportTopics::TellNotReadWhole()
{
    if (FNotReadWhole.isEmpty())
        return;
    constexpr qsizetype kNamed = 10;  // a box of a few lines, however many there are
    QStringList lines = FNotReadWhole.mid(0, kNamed);
    if (FNotReadWhole.size() > kNamed)
        lines.append(Fill(u"rc_msg_exporttopics_damaged_more"_s, {QString::number(FNotReadWhole.size() - kNamed)}));
    ShowMessageW(_rcw(u"rc_msg_exporttopics_damaged"_s) + u"\n\n"_s + lines.join(u'\n'), MB_OK | MB_ICONWARNING,
                 this);
}

bool TFrmExportTopics::AskAbort(int done)
{
    if (ShowMessageW(_rcw(u"rc_msg_exporttopics_abort"_s), MB_YESNO | MB_ICONQUESTION, this) == IDYES)
        return true;
    // Going on: the box is shown again, ready for the next Esc.
    FProgress->reset();
    FProgress->show();
    FProgress->setValue(done);
    return false;
}

void TFrmExportTopics::WriteFile(const QString& fileName, TExportFormat format)
{
    // The writer and the file run on another thread while this one goes on
    // with its event loop: the writing of megabytes held the window for
    // half a second. reader2 is only read there, and nothing here touches
    // it meanwhile (the progress box holds the dialog, the dialog holds the
    // program). The box's Cancel drops the file before it takes the name:
    // an existing file stays as it was.
    //
    // The links are taken out there too, from a copy made there: walking
    // and changing the whole document here held the window as long as the
    // write did. The copy is dropped there; reader2 keeps its links.
    std::atomic<bool> cancel = false;
    std::string error;
    bool cancelled = false;
    const TRichDoc* doc = reader2;
    const bool removeLinks = chkRemoveHyperlinks->isChecked();
    const bool resetLinkStyle = chkResetHyperlinkStyle->isChecked();
    std::unique_ptr<QThread> worker(QThread::create([&] {
        try {
            QByteArray bytes;
            if (removeLinks) {
                const std::unique_ptr<TRichDoc> copy = ExportCopy(*doc);
                RemoveHyperlinks(*copy, resetLinkStyle);
                bytes = WriteExportDocument(*copy, format);
            } else {
                bytes = WriteExportDocument(*doc, format);
            }
            QSaveFile f(fileName);
            if (!f.open(QIODevice::WriteOnly))
                throw std::runtime_error(f.errorString().toStdString());
            if (f.write(bytes) != bytes.size())
                throw std::runtime_error(f.errorString().toStdString());
            if (cancel) {
                f.cancelWriting();
                cancelled = true;
                return;
            }
            if (!GlobalUtils::CommitWhole(f))
                throw std::runtime_error(f.errorString().toStdString());
        } catch (const std::exception& e) {
            error = e.what();
            if (error.empty())
                error = "?";
        }
    }));
    worker->setObjectName(u"qvExportWriter"_s);
    QEventLoop wait;
    connect(worker.get(), &QThread::finished, &wait, &QEventLoop::quit);
    QMetaObject::Connection onCancel;
    if (FProgress)
        onCancel = connect(FProgress, &QProgressDialog::canceled, &wait, [&cancel] { cancel = true; });
    worker->start();
    wait.exec();
    worker->wait();
    disconnect(onCancel);
    if (!error.empty())
        throw std::runtime_error(error);
    if (cancelled)
        throw TExportCancelled();
}
