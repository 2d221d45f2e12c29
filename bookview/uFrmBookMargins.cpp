/*
 * Lets the reader adjust the four page margins of a book view and see the effect while choosing.
 * CreateIfNeeded hands out one shared dialog, and Init must then tie it to a view, remembering
 * that view's margins before anything is previewed. From there a changed spin box goes through
 * spnChange to Apply, which pushes all four values into the view and, with global margins on, into
 * the configuration. Cancel puts the remembered margins back into the view. FMuteChangeEvents
 * keeps values set by code from being taken for the reader's own changes.
 */
#include "uFrmBookMargins.h"

#include "bsPolyglotUn.h"
#include "qvBookView.h"
#include "qvFormPlacement.h"
#include "qvGlobals.h"
#include "qvMemIniFile.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace {

const QString kSection = u"BookMargins"_s;
const QString kEqual = u"page.margins.equal"_s;
const QString kGlobalOn = u"page.margins.global.on"_s;
const QString kGlobalLtrb = u"page.margins.global.ltrb"_s;
constexpr int kMaxMargin = 200;

// Hands back the same pointer with its own type, so a widget can be created, named and assigned in
// one expression.
template <typename T>
T* Named(T* w, const QString& name)
{
    w->setObjectName(name);
    return w;
}

}  // namespace

TfrmBookMargins* TfrmBookMargins::CreateIfNeeded(TMemIniFile* ini)
{
    // The QPointer becomes null when the dialog is destroyed, so the next call builds a new one
    // instead of returning a dangling pointer. While the dialog lives, the ini passed in is
    // ignored.
    static QPointer<TfrmBookMargins> dlg;
    if (!dlg)
        dlg = new TfrmBookMargins(ini);
    return dlg;
}

TfrmBookMargins::TfrmBookMargins(TMemIniFile* ini, QObject* owner) : TQVForm(owner), FIni(ini)
{
    setObjectName(u"frmBookMargins"_s);
    setWindowTitle(u"Page Margins"_s);
    setWindowFlag(Qt::MSWindowsFixedSizeDialogHint);
    // Shown beside the reader it previews on: on top, but the reader keeps
    // the keyboard.
    setAttribute(Qt::WA_ShowWithoutActivating);

    auto* box = new QVBoxLayout(this);
    box->setSizeConstraint(QLayout::SetFixedSize);
    auto* top = Named(new QWidget(this), u"pnlTop"_s);
    auto* tbox = new QVBoxLayout(top);
    auto* title = Named(new QLabel(u"Select page margins for your book view"_s, top), u"lblTitle"_s);
    QFont bold = title->font();
    bold.setBold(true);
    title->setFont(bold);
    tbox->addWidget(title);
    auto* descr = Named(
        new QLabel(u"To make your reading more comfortable, you may choose some empty space around your text."_s, top),
        u"lblDescription"_s);
    descr->setWordWrap(true);
    tbox->addWidget(descr);
    box->addWidget(top);

    auto* grp = Named(new QGroupBox(u"Offsets in pixels"_s, this), u"grpOffsets"_s);
    auto* g = new QGridLayout(grp);
    auto spin = [&](const QString& name, const QString& caption, int row, int col) {
        // The label takes its name from the spin box: "spnTop" without its first 3 characters is
        // "Top", giving "lblTop".
        auto* label = Named(new QLabel(caption, grp), u"lbl"_s + name.mid(3));
        auto* s = Named(new QSpinBox(grp), name);
        s->setRange(0, kMaxMargin);
        s->setSingleStep(1);
        label->setBuddy(s);
        // Each logical column takes two grid columns, label and box: col 1 puts the label in grid
        // column 2 and the box in 3.
        g->addWidget(label, row, col * 2);
        g->addWidget(s, row, col * 2 + 1);
        return s;
    };
    spnTop = spin(u"spnTop"_s, u"&top"_s, 0, 0);
    spnBottom = spin(u"spnBottom"_s, u"&bottom"_s, 1, 0);
    spnLeft = spin(u"spnLeft"_s, u"&left"_s, 0, 1);
    spnRight = spin(u"spnRight"_s, u"&right"_s, 1, 1);
    chkEqual = Named(new QCheckBox(u"&Equal values"_s, grp), u"chkEqual"_s);
    chkGlobalMargin = Named(new QCheckBox(u"Global Margins"_s, grp), u"chkGlobalMargin"_s);
    g->addWidget(chkEqual, 2, 0, 1, 2);
    g->addWidget(chkGlobalMargin, 2, 2, 1, 2);
    auto* hint =
        Named(new QLabel(u"Use the mouse wheel over the buttons to change the values quickly"_s, grp), u"lblHint"_s);
    hint->setWordWrap(true);
    g->addWidget(hint, 3, 0, 1, 4);
    box->addWidget(grp);

    auto* bottom = new QHBoxLayout;
    lblDefaults = Named(new QPushButton(u"Reset &Defaults"_s, this), u"lblDefaults"_s);
    lblDefaults->setFlat(true);
    lblDefaults->setCursor(Qt::PointingHandCursor);
    lblDefaults->setAutoDefault(false);
    lblDefaults->setStyleSheet(u"QPushButton { color: palette(link); text-decoration: underline; border: none; }"_s);
    bottom->addWidget(lblDefaults);
    bottom->addStretch(1);
    cmdOK = Named(new QPushButton(u"OK"_s, this), u"cmdOK"_s);
    cmdOK->setDefault(true);
    cmdCancel = Named(new QPushButton(u"Cancel"_s, this), u"cmdCancel"_s);
    cmdCancel->setAutoDefault(false);
    bottom->addWidget(cmdOK);
    bottom->addWidget(cmdCancel);
    box->addLayout(bottom);

    auto* tr = new TbsPolyglotTranslator(this);
    tr->SetManager(g_polMgr);
    tr->Translate();

    FMuteChangeEvents = false;
    if (FIni) {
        chkEqual->setChecked(FIni->ReadBool(kSection, kEqual, false));
        chkGlobalMargin->setChecked(FIni->ReadBool(kSection, kGlobalOn, false));
    }
    for (QSpinBox* s : {spnTop, spnBottom, spnLeft, spnRight})
        connect(s, &QSpinBox::valueChanged, this, [this, s] { spnChange(s); });
    // The check boxes use clicked, which setChecked does not emit, so the states Init sets from
    // the configuration are not written back to it.
    connect(chkEqual, &QCheckBox::clicked, this, &TfrmBookMargins::chkEqualClick);
    connect(chkGlobalMargin, &QCheckBox::clicked, this, &TfrmBookMargins::chkGlobalMarginClick);
    connect(lblDefaults, &QPushButton::clicked, this, &TfrmBookMargins::lblDefaultsClick);
    connect(cmdOK, &QPushButton::clicked, this, &TfrmBookMargins::cmdOKClick);
    connect(cmdCancel, &QPushButton::clicked, this, &TfrmBookMargins::cmdCancelClick);
    // The wheel works over the whole dialog, whichever control is under it.
    installEventFilter(this);
    // Must follow the creation of all controls, since only children that exist now get the filter.
    // The search is recursive and so also reaches the line edits inside the spin boxes.
    for (QWidget* w : findChildren<QWidget*>())
        w->installEventFilter(this);
}

// Binds the dialog to a view, dropping the tie to the former one first so that its closing no
// longer closes the dialog. The boxes are filled while muted: showing the stored global margins
// changes nothing in the reader until a box is changed.
void TfrmBookMargins::Init(TFmBookView* BV)
{
    FMuteChangeEvents = true;
    disconnect(FViewGone);
    FBV = BV;
    if (BV) {
        if (BV->Ini())
            FIni = BV->Ini();
        // A view that closes while the dialog works on it takes the dialog
        // with it; nothing is restored into a reader that has gone.
        FViewGone = connect(BV, &QObject::destroyed, this, [this] {
            // Cleared before closing, and the base class reject is called directly, because the
            // dialog's own reject would go through cmdCancelClick and use the view being
            // destroyed.
            FBV = nullptr;
            QDialog::reject();
        });
        FCurMargins = BV->ReaderMargins();
    }
    // Kept apart from FCurMargins: the boxes may show the global margins, but Cancel still has to
    // return to the view's own.
    QMargins shown = FCurMargins;
    const bool global = FIni && FIni->ReadBool(kSection, kGlobalOn, false);
    chkGlobalMargin->setChecked(global);
    if (global)
        shown = TFmBookView::MarginsFromText(FIni->ReadString(kSection, kGlobalLtrb, u"5,5,5,0"_s));
    spnLeft->setValue(shown.left());
    spnTop->setValue(shown.top());
    spnRight->setValue(shown.right());
    spnBottom->setValue(shown.bottom());
    FMuteChangeEvents = false;
}

QMargins TfrmBookMargins::SpinMargins() const
{
    return QMargins(spnLeft->value(), spnTop->value(), spnRight->value(), spnBottom->value());
}

// With equal values on, the boxes work in pairs, top with bottom and left with right, not all four
// together. Changing top from 5 to 8 sets bottom to 8 as well, and a single Apply then carries
// both.
void TfrmBookMargins::spnChange(QSpinBox* changed)
{
    if (FMuteChangeEvents)
        return;
    if (chkEqual->isChecked()) {
        QSpinBox* partner = changed == spnTop      ? spnBottom
                            : changed == spnBottom ? spnTop
                            : changed == spnLeft   ? spnRight
                                                   : spnLeft;
        // The partner's own change would apply everything a second time.
        FMuteChangeEvents = true;
        partner->setValue(changed->value());
        FMuteChangeEvents = false;
    }
    Apply();
}

void TfrmBookMargins::Apply()
{
    const QMargins m = SpinMargins();
    if (FBV)
        FBV->SetReaderMargins(m);
    // The order is left, top, right, bottom, as Init expects when reading it back: left 8, top 5,
    // right 8 and bottom 0 give "8,5,8,0".
    if (FIni && chkGlobalMargin->isChecked())
        FIni->WriteString(kSection, kGlobalLtrb,
                          u"%1,%2,%3,%4"_s.arg(m.left()).arg(m.top()).arg(m.right()).arg(m.bottom()));
}

void TfrmBookMargins::chkEqualClick()
{
    if (FIni)
        FIni->WriteBool(kSection, kEqual, chkEqual->isChecked());
}

void TfrmBookMargins::chkGlobalMarginClick()
{
    if (FIni)
        FIni->WriteBool(kSection, kGlobalOn, chkGlobalMargin->isChecked());
}

void TfrmBookMargins::lblDefaultsClick()
{
    // Muted so that the reader is not laid out again for each of the first three values.
    FMuteChangeEvents = true;
    spnLeft->setValue(5);
    spnTop->setValue(5);
    spnRight->setValue(5);
    FMuteChangeEvents = false;
    spnBottom->setValue(0);
    // The bottom may have been 0 already: its change, partner included, is
    // made once more so that all four reach the reader.
    spnChange(spnBottom);
}

// The view already has the chosen margins from Apply, so only the global ones remain to be
// announced, through the view.
void TfrmBookMargins::cmdOKClick()
{
    if (FBV && FIni && FIni->ReadBool(kSection, kGlobalOn, false))
        FBV->UpdateGlobalMargins();
    accept();
}

void TfrmBookMargins::cmdCancelClick()
{
    if (FBV)
        FBV->SetReaderMargins(FCurMargins);
    // Calls the base class by name: the dialog's own reject leads back here and would recurse
    // without end.
    QDialog::reject();
}

// Escape and the window's close button arrive here, so they restore the margins just as the Cancel
// button does.
void TfrmBookMargins::reject()
{
    cmdCancelClick();
}

// Takes pos in dialog coordinates, hence the mapping of each box. Only the sign of delta counts:
// 120 and 240 both make one step. A box already at 0 or 200 stays there, yet the wheel still
// counts as handled. The step emits valueChanged, so the preview follows through spnChange.
bool TfrmBookMargins::WheelAt(QPoint pos, int delta)
{
    if (delta == 0)
        return false;
    for (QSpinBox* s : {spnTop, spnBottom, spnLeft, spnRight}) {
        const QRect r(s->mapTo(this, QPoint(0, 0)), s->size());
        if (r.contains(pos)) {
            s->stepBy(delta > 0 ? 1 : -1);
            return true;
        }
    }
    return false;
}

void TfrmBookMargins::showEvent(QShowEvent* e)
{
    LoadFormPosition(this, FIni, kSection, false);
    QDialog::showEvent(e);
    raise();
}

void TfrmBookMargins::hideEvent(QHideEvent* e)
{
    // Hiding is common to OK, Cancel and closing, so the position is saved whichever way the
    // dialog ends.
    SaveFormPosition(this, FIni, kSection);
    QDialog::hideEvent(e);
}

bool TfrmBookMargins::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::Wheel && watched->isWidgetType()) {
        auto* we = static_cast<QWheelEvent*>(event);
        // The event's own position is relative to whichever widget received it, so the global one
        // is mapped to the dialog for WheelAt.
        const QPoint at = mapFromGlobal(we->globalPosition().toPoint());
        const int delta = we->angleDelta().y();
        if (WheelAt(at, delta))
            return true;
        // Elsewhere on the dialog the wheel does nothing: a spin edit that
        // merely holds the focus is not changed from afar.
        return delta != 0;
    }
    return TQVForm::eventFilter(watched, event);
}
