// The reader's tools of a book view: bookmarks, printing, snippets, a new
// table, going to a topic by its id and the page margins.
//
// They act on the topic shown and hand the rest to their dialogs: the
// print preview of the study tools, the table dialog below, the go-to-topic
// dialog and the margins dialog (uFrmBookTopicGoto.h, uFrmBookMargins.h).
//
// A table's preferred width has one convention everywhere, the rich-text
// layer's: negative is a percentage of the room the table has, positive a
// width in pixels, 0 no preferred width. The stored default
// ("table.insert.def.bestwidth", -100: the whole width) is handed to the
// dialog as it is and the width chosen there is stored as it was used, so
// a default survives any number of insertions unchanged.

#include "qvBookEditing.h"
#include "qvBookView.h"
#include "qvBookViewServices.h"

#include "qvDebug.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvModule.h"
#include "qvModuleBar.h"
#include "qvRichDoc.h"
#include "qvRichViewEditEx.h"
#include "qvStudyToolServices.h"
#include "uFrmBookMargins.h"
#include "uFrmBookTopicGoto.h"
#include "uFrmOptions.h"

#include <QAction>
#include <QComboBox>
#include <QDateTime>
#include <QDialog>
#include <QFormLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QLocale>
#include <QMenu>
#include <QMetaMethod>
#include <QPushButton>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextTable>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kGeneral = u"general"_s;
const QString kSnippets = u"Snippets"_s;
const QString kRowsKey = u"table.insert.def.row.count"_s;
const QString kColsKey = u"table.insert.def.col.count"_s;
const QString kWidthKey = u"table.insert.def.bestwidth"_s;
constexpr int kMaxTableWidthPx = 10000;

// The "%d" and "%s" placeholders of a message, in order.
QString Fill(QString text, const QStringList& args)
{
    for (const QString& arg : args) {
        const int d = text.indexOf(u"%d"_s), s = text.indexOf(u"%s"_s);
        const int at = d < 0 ? s : s < 0 ? d : std::min(d, s);
        if (at < 0)
            break;
        text.replace(at, 2, arg);
    }
    return text;
}

// The table dialog: rows, columns and the preferred width as a kind (none,
// percent, pixels) and an amount.
class TfrmInsertTable : public QDialog {
public:
    explicit TfrmInsertTable(QWidget* owner) : QDialog(owner)
    {
        setObjectName(u"frmInsertTable"_s);
        setWindowTitle(u"Insert Table"_s);
        auto* box = new QVBoxLayout(this);
        box->setSizeConstraint(QLayout::SetFixedSize);
        auto* form = new QFormLayout;
        spnRows = new QSpinBox(this);
        spnRows->setObjectName(u"spnRows"_s);
        spnRows->setRange(1, TFmBookView::kMaxTableRows);
        spnCols = new QSpinBox(this);
        spnCols->setObjectName(u"spnCols"_s);
        spnCols->setRange(1, TFmBookView::kMaxTableCols);
        form->addRow(u"&Rows:"_s, spnRows);
        form->addRow(u"&Columns:"_s, spnCols);
        auto* width = new QHBoxLayout;
        cmbWidth = new QComboBox(this);
        cmbWidth->setObjectName(u"cmbWidth"_s);
        cmbWidth->addItems({u"Automatic"_s, u"% of the page"_s, u"pixels"_s});
        spnWidth = new QSpinBox(this);
        spnWidth->setObjectName(u"spnWidth"_s);
        width->addWidget(spnWidth);
        width->addWidget(cmbWidth);
        form->addRow(u"&Width:"_s, width);
        box->addLayout(form);
        auto* buttons = new QHBoxLayout;
        buttons->addStretch(1);
        auto* ok = new QPushButton(u"OK"_s, this);
        ok->setObjectName(u"cmdOK"_s);
        ok->setDefault(true);
        auto* cancel = new QPushButton(u"Cancel"_s, this);
        cancel->setObjectName(u"cmdCancel"_s);
        buttons->addWidget(ok);
        buttons->addWidget(cancel);
        box->addLayout(buttons);
        connect(ok, &QPushButton::clicked, this, &QDialog::accept);
        connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
        connect(cmbWidth, &QComboBox::currentIndexChanged, this, &TfrmInsertTable::KindChanged);
        KindChanged(0);
    }
    // Percentages go up to 100, pixels further; no width has no amount.
    void KindChanged(int kind)
    {
        spnWidth->setEnabled(kind != 0);
        spnWidth->setRange(1, kind == 1 ? 100 : kMaxTableWidthPx);
    }
    void Set(const TFmBookView::TTableDefaults& d)
    {
        spnRows->setValue(d.rows);
        spnCols->setValue(d.cols);
        const int kind = d.bestWidth < 0 ? 1 : d.bestWidth > 0 ? 2 : 0;
        cmbWidth->setCurrentIndex(kind);
        KindChanged(kind);
        spnWidth->setValue(kind ? std::abs(d.bestWidth) : 100);
    }
    TFmBookView::TTableDefaults Get() const
    {
        const int kind = cmbWidth->currentIndex();
        return {spnRows->value(), spnCols->value(),
                kind == 1 ? -spnWidth->value() : kind == 2 ? spnWidth->value() : 0};
    }

    QSpinBox* spnRows = nullptr;
    QSpinBox* spnCols = nullptr;
    QComboBox* cmbWidth = nullptr;
    QSpinBox* spnWidth = nullptr;
};

QAction* NewToolAction(QObject* parent, const QString& name, const QString& text)
{
    auto* a = new QAction(text, parent);
    a->setObjectName(name);
    return a;
}

}  // namespace

void TFmBookView::CreateReaderToolActions()
{
    cmdPrint = NewToolAction(this, u"cmdPrint"_s, u"Print"_s);
    cmdPrint->setToolTip(u"Print"_s);
    cmdBookmark = NewToolAction(this, u"cmdBookmark"_s, u"Bookmarks..."_s);
    cmdSnippets = new QMenu(u"Insert ..."_s, this);
    cmdSnippets->setObjectName(u"cmdSnippets"_s);
    popSnippet1 = cmdSnippets->addAction(u"1."_s);
    popSnippet1->setObjectName(u"popSnippet1"_s);
    popSnippet2 = cmdSnippets->addAction(u"2."_s);
    popSnippet2->setObjectName(u"popSnippet2"_s);
    popSnippet3 = cmdSnippets->addAction(u"3."_s);
    popSnippet3->setObjectName(u"popSnippet3"_s);
    cmdSnippets->addSeparator();
    popSnippetDate = cmdSnippets->addAction(u"Current_Date"_s);
    popSnippetDate->setObjectName(u"popSnippetDate"_s);
    popSnippetTime = cmdSnippets->addAction(u"Current_Time"_s);
    popSnippetTime->setObjectName(u"popSnippetTime"_s);
    popSnippetDateTime = cmdSnippets->addAction(u"Current_DateTime"_s);
    popSnippetDateTime->setObjectName(u"popSnippetDateTime"_s);
    cmdSnippets->addSeparator();
    QAction* manager = cmdSnippets->addAction(u"Insert Manager"_s);
    manager->setObjectName(u"cmdSnippetManager"_s);
    connect(manager, &QAction::triggered, this, &TFmBookView::cmdSnippetManagerClick);
    cmdTable = new QMenu(u"Table"_s, this);
    cmdTable->setObjectName(u"cmdTable"_s);
    rvActionInsertTable1 = cmdTable->addAction(u"&Insert Table..."_s);
    rvActionInsertTable1->setObjectName(u"rvActionInsertTable1"_s);
    actGotoTopicID = NewToolAction(this, u"actGotoTopicID"_s, u"Go to Topic ID..."_s);
    cmdPageMargins = NewToolAction(this, u"cmdPageMargins"_s, u"Reader's margins..."_s);
    cmdGlobalReaderSettings = NewToolAction(this, u"cmdGlobalReaderSettings"_s, u"Reader's global settings"_s);

    // Printing on the main toolbar, before the new-window button.
    tlbxMain->insertAction(cmdNewWindow, cmdPrint);
    // The reader's menu: snippets, tables and bookmarks before the
    // automatic verse recognition.
    popupReader->insertActions(actUndoVREF, {cmdSnippets->menuAction(), cmdTable->menuAction(), cmdBookmark});
    // The view's options menu: the reader's settings and the topic by id,
    // before closing the view.
    QMenu* opts = tlbxModules->cmdOptionsMenu;
    opts->insertActions(actClose, {actGotoTopicID, cmdPageMargins, cmdGlobalReaderSettings});
    opts->insertSeparator(actClose);

    connect(cmdPrint, &QAction::triggered, this, &TFmBookView::cmdPrintClick);
    connect(cmdBookmark, &QAction::triggered, this, &TFmBookView::cmdBookmarkClick);
    connect(cmdSnippets, &QMenu::aboutToShow, this, &TFmBookView::PrepareSnippetsMenu);
    connect(cmdSnippets, &QMenu::triggered, this, &TFmBookView::popSnippet1Click);
    connect(rvActionInsertTable1, &QAction::triggered, this, &TFmBookView::rvActionInsertTable1Execute);
    connect(actGotoTopicID, &QAction::triggered, this, &TFmBookView::actGotoTopicIDExecute);
    connect(cmdPageMargins, &QAction::triggered, this, &TFmBookView::cmdPageMarginsClick);
    connect(cmdGlobalReaderSettings, &QAction::triggered, this, &TFmBookView::cmdGlobalReaderSettingsClick);
    // What the topic allows is known when the menus open.
    connect(popupReader, &QMenu::aboutToShow, this, [this] {
        const bool user = FCurModule && FCurModule->GetIsUserModule();
        cmdSnippets->menuAction()->setVisible(user);
        cmdSnippets->menuAction()->setEnabled(FCurTopicID != 0 && !reader->isReadOnly());
        cmdTable->menuAction()->setVisible(!reader->isReadOnly());
        cmdBookmark->setText(_rcw(u"rc_bookview_bookmarks"_s));
        cmdBookmark->setVisible(FCurModule && FCurTopicID);
        PrepareSnippetsMenu();
    });
    connect(opts, &QMenu::aboutToShow, this, [this] {
        actGotoTopicID->setEnabled(FCurModule != nullptr);
        // Offered only where a window takes the request.
        cmdGlobalReaderSettings->setVisible(isSignalConnected(QMetaMethod::fromSignal(&TFmBookView::OnBookViewGlobalSets)));
    });
}

// ---- Bookmarks ----

QString TFmBookView::BookmarkSubjectOf(const QString& tag)
{
    // A tag that is no comma text (a quote left open) has no subject:
    // what follows the open quote is no value of the reader's.
    bool valid = true;
    const QStringList pairs = FromCommaText(tag, &valid);
    if (!valid)
        return QString();
    for (const QString& pair : pairs)
        if (pair.section(u'=', 0, 0).compare(u"subject"_s, Qt::CaseInsensitive) == 0)
            return pair.section(u'=', 1);
    return QString();
}

QString TFmBookView::EncodeCheckpointName(const QString& name)
{
    return QString::fromLatin1(name.toUtf8());
}

std::optional<TRichCheckpointAt> TFmBookView::CheckpointAtCaret() const
{
    const auto* doc = TRichDoc::of(reader->document());
    if (!doc)
        return std::nullopt;
    // A selection counts from its start: Goto selects a bookmark's item.
    const int caret = reader->textCursor().selectionStart();
    for (const TRichCheckpointAt& cp : doc->root().checkpoints()) {
        const QList<TRichItem> items = cp.part.items();
        const int at = cp.itemNo < items.size() ? items.at(cp.itemNo).position() : cp.part.lastPosition();
        if (at == caret)
            return cp;
    }
    return std::nullopt;
}

void TFmBookView::InsertCheckpointAtCaret(const TRichCheckpoint& cp)
{
    TRichDoc* doc = TRichDoc::of(reader->document());
    if (!doc)
        return;
    QTextCursor c = reader->textCursor();
    const int at = c.selectionStart();
    c.setPosition(at);
    reader->setTextCursor(c);
    std::optional<TRichItem> starting, holding, next;
    doc->root().walk([&](const TRichItem& item) {
        if (item.position() == at) {
            starting = item;
            return false;
        }
        if (item.isText() && item.position() < at && at < item.position() + item.length())
            holding = item;
        else if (item.position() > at && !next)
            next = item;
        return !holding;
    });
    if (starting) {
        doc->setCheckpoint(*starting, cp);
    } else if (holding) {
        // The run is split at the caret: its rest is an item of its own,
        // which carries the checkpoint. The run may already be in pieces
        // of the checkpoint it carries: those after the caret go over to
        // the new one, or they would stand as a second bookmark of the old.
        int end = holding->position() + holding->length();
        if (holding->checkpoint()) {
            const QList<TRichItem> items = holding->part().items();
            for (qsizetype i = holding->index() + 1; i < items.size() && RichContinuesCheckpoint(items[i - 1], items[i]);
                 ++i)
                end = items[i].position() + items[i].length();
        }
        QTextCursor rest(doc);
        rest.setPosition(at);
        rest.setPosition(end, QTextCursor::KeepAnchor);
        QTextCharFormat f;
        f.setProperty(RichProp::CpPresent, true);
        f.setProperty(RichProp::CpName, cp.name);
        f.setProperty(RichProp::CpTag, cp.tag);
        rest.mergeCharFormat(f);
    } else if (next) {
        doc->setCheckpoint(*next, cp);
    } else {
        doc->setEndCheckpoint(doc->root(), cp);
    }
}

void TFmBookView::cmdBookmarkClick()
{
    const auto make = BookViewServices()->BookmarksDialog;
    IBookmarksDialog* dlg = make ? make() : nullptr;
    TRichDoc* doc = TRichDoc::of(reader->document());
    if (!dlg || !doc || !FCurModule)
        return;
    const std::optional<TRichCheckpointAt> current = CheckpointAtCaret();
    const bool readOnly = reader->isReadOnly() || !FCurModule->GetIsUserModule();
    dlg->Reset(reader, readOnly, FCurTopicID, FCurModule);
    dlg->SetButtons(true, current.has_value(), current.has_value());
    if (current) {
        dlg->SetName(DecodeCheckpointName(current->checkpoint.name));
        dlg->SetSubject(BookmarkSubjectOf(current->checkpoint.tag));
    } else if (reader->textCursor().hasSelection()) {
        dlg->SetSubject(reader->textCursor().selectedText());
    }
    const int result = dlg->Exec();
    if (result == IBookmarksDialog::brCancel)
        return;
    const TRichCheckpoint cp{EncodeCheckpointName(dlg->Name()), ToCommaText({u"subject="_s + dlg->Subject()})};
    switch (result) {
    case IBookmarksDialog::brInsert:
        if (dlg->CheckPoints().contains(dlg->Name()) &&
            ShowMessageW(Fill(_rcw(u"rc_bookview_bkmexists"_s), {dlg->Name()}),
                         MB_YESNO | MB_ICONWARNING | MB_DEFBUTTON2, this) != IDYES)
            return;
        InsertCheckpointAtCaret(cp);
        break;
    case IBookmarksDialog::brDelete: {
        // Positions move as checkpoints go: the items are found first.
        const QList<int> positions = dlg->SelectedPositions();
        QList<TRichCheckpointAt> gone;
        for (const TRichCheckpointAt& at : doc->root().checkpoints()) {
            const QList<TRichItem> items = at.part.items();
            const int pos = at.itemNo < items.size() ? items.at(at.itemNo).position() : at.part.lastPosition();
            if (positions.contains(pos))
                gone.append(at);
        }
        for (qsizetype i = gone.size() - 1; i >= 0; --i) {
            const QList<TRichItem> items = gone[i].part.items();
            if (gone[i].itemNo < items.size())
                doc->setCheckpoint(items.at(gone[i].itemNo), std::nullopt);
            else
                doc->setEndCheckpoint(gone[i].part, std::nullopt);
        }
        break;
    }
    case IBookmarksDialog::brUpdate:
        // The bookmark the dialog went to last (its Goto selects it), else
        // the one at the caret it opened with.
        if (std::optional<TRichCheckpointAt> target = CheckpointAtCaret(); target || (target = current)) {
            const QList<TRichItem> items = target->part.items();
            if (target->itemNo < items.size())
                doc->setCheckpoint(items.at(target->itemNo), cp);
            else
                doc->setEndCheckpoint(target->part, cp);
        }
        break;
    case IBookmarksDialog::brLinkTopicsCreated:
        ReloadTopicsTree();
        break;
    default:
        break;
    }
}

// ---- Printing ----

void TFmBookView::cmdPrintClick()
{
    TPrintPreview* preview = frmPrintPreview();
    if (!preview)
        return;
    preview->SetShowHeaderFooter(false);
    const TRichDoc* doc = TRichDoc::of(reader->document());
    preview->SetHeaderFooterFont(doc && doc->styles().textStyleCount() > 0 ? doc->styles().textStyle(0).look.font()
                                                                            : reader->font());
    // The whole document, whatever is selected.
    QTextCursor c = reader->textCursor();
    const QTextCursor kept = c;
    c.clearSelection();
    reader->setTextCursor(c);
    const bool ready = preview->DoPrintPreview(reader, false, false);
    reader->setTextCursor(kept);
    if (ready)
        preview->ShowModal(this);
}

// ---- Snippets ----

QString TFmBookView::SnippetNameOfCaption(const QString& caption)
{
    static const QRegularExpression numbered(u"^\\d\\. (.*)$"_s);
    QString name = caption;
    return name.replace(numbered, u"\\1"_s);
}

QString TFmBookView::SnippetText(const QString& name, const TMemIniFile* ini, const QDateTime& now)
{
    if (name.left(7).toLower() != u"current"_s)
        return ini ? ini->ReadString(kSnippets, name, QString()) : QString();
    const QLocale locale = QLocale::system();
    if (name == u"Current_Date"_s)
        return locale.toString(now.date(), QLocale::ShortFormat);
    if (name == u"Current_Time"_s)
        return locale.toString(now.time(), QLocale::ShortFormat);
    if (name == u"Current_DateTime"_s)
        return locale.toString(now, QLocale::ShortFormat);
    return name;
}

void TFmBookView::PrepareSnippetsMenu()
{
    const QList<QAction*> mru{popSnippet1, popSnippet2, popSnippet3};
    for (int i = 0; i < mru.size(); ++i) {
        const QString name = Ini() ? Ini()->ReadString(kSnippets, u"MRU.%1"_s.arg(i + 1), QString()) : QString();
        mru[i]->setText(u"%1. %2"_s.arg(i + 1).arg(name));
        mru[i]->setVisible(!name.isEmpty());
    }
    if (auto* manager = cmdSnippets->findChild<QAction*>(u"cmdSnippetManager"_s))
        manager->setVisible(static_cast<bool>(BookViewServices()->Snippets));
}

void TFmBookView::popSnippet1Click(QAction* item)
{
    if (!item || reader->isReadOnly() || item->objectName() == u"cmdSnippetManager"_s)
        return;
    // The caption as set, without the mnemonic marks a menu may add.
    const QString name = SnippetNameOfCaption(item->text().remove(u'&'));
    const QString text = SnippetText(name, Ini(), QDateTime::currentDateTime());
    if (text.isEmpty())
        return;
    // The manager expands the snippet's escapes and placeholders.
    const auto make = BookViewServices()->Snippets;
    ISnippetManager* snippets = make ? make() : nullptr;
    if (!snippets) {
        debug(u"Book view: no snippet manager to insert a snippet with"_s);
        return;
    }
    snippets->SnippetInject(reader, text);
    reader->setFocus();
}

void TFmBookView::cmdSnippetManagerClick()
{
    if (const auto make = BookViewServices()->Snippets; make && !reader->isReadOnly())
        if (ISnippetManager* snippets = make())
            snippets->ShowManager(reader);
}

// ---- Tables ----

TFmBookView::TTableDefaults TFmBookView::TableInsertDefaults(const TMemIniFile* ini)
{
    TTableDefaults d;
    if (!ini)
        return d;
    const int rows = ini->ReadInteger(kGeneral, kRowsKey, d.rows);
    const int cols = ini->ReadInteger(kGeneral, kColsKey, d.cols);
    if (rows >= 1 && rows <= kMaxTableRows && cols >= 1 && cols <= kMaxTableCols) {
        d.rows = rows;
        d.cols = cols;
    }
    const int width = ini->ReadInteger(kGeneral, kWidthKey, d.bestWidth);
    if (width >= -100 && width <= kMaxTableWidthPx)
        d.bestWidth = width;
    return d;
}

void TFmBookView::SaveTableInsertDefaults(TMemIniFile* ini, const TTableDefaults& d)
{
    if (!ini)
        return;
    ini->WriteInteger(kGeneral, kRowsKey, d.rows);
    ini->WriteInteger(kGeneral, kColsKey, d.cols);
    ini->WriteInteger(kGeneral, kWidthKey, d.bestWidth);
}

bool TFmBookView::InsertTableAtCaret(const TTableDefaults& d)
{
    if (reader->isReadOnly() || d.rows < 1 || d.cols < 1)
        return false;
    QTextTableFormat tf;
    if (d.bestWidth < 0)
        tf.setWidth(QTextLength(QTextLength::PercentageLength, std::min(100, -d.bestWidth)));
    else if (d.bestWidth > 0)
        tf.setWidth(QTextLength(QTextLength::FixedLength, d.bestWidth));
    // Spacing stays the style's own; the cells are framed in gray.
    tf.setBorder(1);
    tf.setBorderBrush(QColor(0x80, 0x80, 0x80));
    tf.setBorderStyle(QTextFrameFormat::BorderStyle_Solid);
    tf.setCellPadding(5);
    QTextCursor c = reader->textCursor();
    c.beginEditBlock();
    const QTextTable* table = c.insertTable(d.rows, d.cols, tf);
    c.endEditBlock();
    reader->setTextCursor(c);
    return table != nullptr;
}

void TFmBookView::rvActionInsertTable1Execute()
{
    if (reader->isReadOnly())
        return;
    TfrmInsertTable dlg(this);
    dlg.Set(TableInsertDefaults(Ini()));
    if (ExecEditDialog(dlg) != QDialog::Accepted)
        return;
    const TTableDefaults chosen = dlg.Get();
    if (!InsertTableAtCaret(chosen))
        return;
    SaveTableInsertDefaults(Ini(), chosen);
}

// ---- Go to a topic by its id ----

void TFmBookView::actGotoTopicIDExecute()
{
    TModule* md = FCurModule;
    if (!md)
        return;
    TfrmBookTopicGoto* dlg = TfrmBookTopicGoto::Instance(window());
    dlg->setWindowTitle(Fill(_rcw(u"rc_frmBookTopicGoto"_s), {md->Abbrev()}));
    dlg->lblTopicIDOn->setText(Fill(_rcw(u"rc_lblTopicIDOn"_s), {QString::number(FCurTopicID)}));
    const int first = md->GetFirstTopicID(), last = md->GetLastTopicID();
    dlg->lblMaxTopicID->setText(Fill(_rcw(u"rc_lblMinMaxTopicID"_s), {QString::number(first), QString::number(last)}));
    // An empty module still gives the spin edit a range it can hold.
    dlg->edtTopicID->setRange(std::max(1, first), std::max({1, first, last}));
    dlg->edtTopicID->setValue(FCurTopicID);
    if (ExecEditDialog(*dlg) != QDialog::Accepted)
        return;
    const int id = dlg->edtTopicID->value();
    if (md->TopicIdExists(id)) {
        DisplayTopic(id, md, true);
        return;
    }
    MessageBoxW(nullptr, Fill(_rcw(u"rc_topicID_not_exist"_s), {QString::number(id), md->Abbrev()}),
                QGuiApplication::applicationDisplayName(), MB_OK);
}

// ---- Margins ----

void TFmBookView::cmdPageMarginsClick()
{
    TfrmBookMargins* dlg = TfrmBookMargins::CreateIfNeeded(Ini());
    dlg->Init(this);
    dlg->show();
    dlg->raise();
}
