// The reader's tools of a book view: printing, snippets, a new table, going
// to a topic by its id and the page margins.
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

#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvMessages.h"
#include "qvModule.h"
#include "qvRichDoc.h"
#include "qvRichViewEditEx.h"
#include "qvStudyToolServices.h"
#include "uFrmBookMargins.h"
#include "uFrmBookTopicGoto.h"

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
    cmdPrint = NewToolAction(this, u"cmdPrint"_s, u"Print..."_s);
    cmdSnippets = new QMenu(u"Snippets"_s, this);
    cmdSnippets->setObjectName(u"cmdSnippets"_s);
    popSnippet1 = cmdSnippets->addAction(QString());
    popSnippet1->setObjectName(u"popSnippet1"_s);
    popSnippet2 = cmdSnippets->addAction(QString());
    popSnippet2->setObjectName(u"popSnippet2"_s);
    popSnippet3 = cmdSnippets->addAction(QString());
    popSnippet3->setObjectName(u"popSnippet3"_s);
    cmdSnippets->addSeparator();
    popSnippetDate = cmdSnippets->addAction(u"Current_Date"_s);
    popSnippetDate->setObjectName(u"popSnippetDate"_s);
    popSnippetTime = cmdSnippets->addAction(u"Current_Time"_s);
    popSnippetTime->setObjectName(u"popSnippetTime"_s);
    popSnippetDateTime = cmdSnippets->addAction(u"Current_DateTime"_s);
    popSnippetDateTime->setObjectName(u"popSnippetDateTime"_s);
    rvActionInsertTable1 = NewToolAction(this, u"rvActionInsertTable1"_s, u"&Insert Table..."_s);
    actGotoTopicID = NewToolAction(this, u"actGotoTopicID"_s, u"Go to Topic ID..."_s);
    cmdPageMargins = NewToolAction(this, u"cmdPageMargins"_s, u"Reader's margins..."_s);
    cmdGlobalReaderSettings = NewToolAction(this, u"cmdGlobalReaderSettings"_s, u"Reader's global settings"_s);

    // In the reader's menu before its closing part (separator, Close).
    QAction* before = nullptr;
    const QList<QAction*> items = popupReader->actions();
    const qsizetype close = items.indexOf(actClose);
    if (close > 0 && items.at(close - 1)->isSeparator())
        before = items.at(close - 1);
    else if (close >= 0)
        before = actClose;
    QAction* sep = new QAction(popupReader);
    sep->setSeparator(true);
    popupReader->insertActions(before, {sep, cmdSnippets->menuAction(), rvActionInsertTable1, cmdPrint,
                                        actGotoTopicID, cmdPageMargins, cmdGlobalReaderSettings});

    connect(cmdPrint, &QAction::triggered, this, &TFmBookView::cmdPrintClick);
    connect(cmdSnippets, &QMenu::aboutToShow, this, &TFmBookView::PrepareSnippetsMenu);
    connect(cmdSnippets, &QMenu::triggered, this, &TFmBookView::popSnippet1Click);
    connect(rvActionInsertTable1, &QAction::triggered, this, &TFmBookView::rvActionInsertTable1Execute);
    connect(actGotoTopicID, &QAction::triggered, this, &TFmBookView::actGotoTopicIDExecute);
    connect(cmdPageMargins, &QAction::triggered, this, &TFmBookView::cmdPageMarginsClick);
    connect(cmdGlobalReaderSettings, &QAction::triggered, this, &TFmBookView::cmdGlobalReaderSettingsClick);
    // What the topic allows is known when the menu opens.
    connect(popupReader, &QMenu::aboutToShow, this, [this] {
        const bool editable = !reader->isReadOnly();
        cmdSnippets->menuAction()->setVisible(editable);
        rvActionInsertTable1->setVisible(editable);
        actGotoTopicID->setEnabled(FCurModule != nullptr);
    });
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
}

void TFmBookView::popSnippet1Click(QAction* item)
{
    if (!item || reader->isReadOnly())
        return;
    // The caption as set, without the mnemonic marks a menu may add.
    const QString name = SnippetNameOfCaption(item->text().remove(u'&'));
    const QString text = SnippetText(name, Ini(), QDateTime::currentDateTime());
    if (text.isEmpty())
        return;
    reader->textCursor().insertText(text);
    reader->setFocus();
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
