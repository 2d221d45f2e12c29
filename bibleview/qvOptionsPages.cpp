// The seventeen pages of the Bible view options dialog (uFrmOptions.h).
//
// Each page is laid out top to bottom by a small builder that also records
// the page's bindings (control, key, value form, default), so that the
// common reading and writing of TOptionsPage covers most keys; what a page
// needs beyond that (module lists, dictionary choices, orders, the
// dictionary sets, the user toggles) sits in its own read and write steps
// below. Control names are the component names language files address.

#include "qvOptionsPages.h"

#include "qvBibleViewSettings.h"
#include "qvConst.h"
#include "qvFolders.h"
#include "qvFontCombos.h"
#include "qvGlobals.h"
#include "qvLang.h"
#include "qvMemIniFile.h"
#include "qvModule.h"
#include "qvModuleManager.h"
#include "qvRenderPrep.h"
#include "qvSQLTable.h"
#include "qvUserDataManager.h"
#include "qvVolume.h"
#include "qvVolumeManager.h"
#include "qvHeadings.h"
#include "qvXrefs.h"
#include "uBiblicalLngModel.h"
#include "uFrmOptions.h"
#include "uFrmStrongMorphAdvanced.h"

#include <QActionGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>
#include <QStyleOptionButton>
#include <QStyleOptionFocusRect>
#include <QStylePainter>
#include <QRadioButton>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

// ---- Standalone helpers ----

QString NormalizeDigitOrder(const QString& text, int count)
{
    // The stored order is text that may have been edited or cut short, so it is repaired here
    // before the callers index captions with its digits. With count 4, "3371" keeps 3, drops the
    // second 3 and the 7, keeps 1, and the second loop then appends the missing 2 and 4: "3124".
    // An empty text gives "1234". One character stands for one entry, so count must not exceed 9.
    QString out;
    for (const QChar c : text) {
        // digitValue is -1 for a character that is no digit, so letters, spaces and signs fail the
        // range test below and are dropped.
        const int d = c.digitValue();
        if (d >= 1 && d <= count && !out.contains(c))
            out += c;
    }
    // Numbers missing from the text go to the end in ascending order. A setting stored with fewer
    // entries than the list has now thus keeps its order and still shows the rest.
    for (int d = 1; d <= count; ++d)
        if (!out.contains(QChar(u'0' + d)))
            out += QChar(u'0' + d);
    return out;
}

QStringList RelativeSizeEntries()
{
    // Only numbers above zero get a sign: the list runs "-9" ... "-1", "0", "+1" ... "+20". The
    // exact spelling matters because the choice is bound as text: ClrSize passes "0" and "+3" as
    // default and fallback, and both are entries here.
    QStringList l;
    for (int i = -9; i <= 20; ++i)
        l << (i > 0 ? u"+%1"_s.arg(i) : QString::number(i));
    return l;
}

QStringList VerseNumberSizeEntries()
{
    // Every size from 6 to 22, then a few larger ones with gaps. The verse number list on the
    // first page uses "8" as default and fallback, so that entry has to stay.
    QStringList l;
    for (int i = 6; i <= 22; ++i)
        l << QString::number(i);
    l << u"24"_s << u"25"_s << u"26"_s << u"28"_s << u"32"_s;
    return l;
}

QStringList HighlightLevelEntries()
{
    // The steps widen as the level rises: by 5 up to 50, by 10 up to 100, by 25 up to 250, and 255
    // closes the list since the last loop stops short of it. The defaults the first page passes,
    // 20 and 40, and the fallback 45 all fall on the steps of 5.
    QStringList l;
    for (int i = 0; i <= 50; i += 5)
        l << QString::number(i);
    for (int i = 60; i <= 100; i += 10)
        l << QString::number(i);
    for (int i = 125; i <= 250; i += 25)
        l << QString::number(i);
    l << u"255"_s;
    return l;
}

namespace {
// The owner name of the dictionary set that belongs to no single Bible. It is the data of the
// first entry in the module list of pgBibleDcts and stands before the bar in the stored value, so
// a change would orphan the sets already stored under it.
const QString AllVolumes = u"_all_volumes_"_s;
// Keys of the numbered run that ReadDctSets and WriteDctSets share; the run starts at
// "dbv.lookup.mods.1".
QString LookupKey(int n) { return u"dbv.lookup.mods."_s + QString::number(n); }
}  // namespace

TDctSets ReadDctSets(const TMemIniFile& ini, const QString& section)
{
    // Each value reads "owner|id|id...". The numbered keys are followed from 1 until the first one
    // that is missing or empty, so a gap in the numbers hides everything after it; WriteDctSets
    // therefore numbers without gaps.
    TDctSets sets;
    for (int n = 1;; ++n) {
        const QString v = ini.ReadString(section, LookupKey(n), QString());
        if (v.isEmpty())
            break;
        QStringList pieces;
        GlobalUtils::SplitStringW(v, u'|', pieces, true);
        // An entry with an owner but no list is passed over without ending the run, so later
        // numbers are still read.
        if (pieces.size() < 2)
            continue;
        // The owner is cut off at the first bar and the rest is kept as one text, bars included:
        // "X|d1|d2" gives the owner "X" and the list "d1|d2". BarList takes the list apart later,
        // when it is shown.
        const QString owner = pieces.first();
        const qsizetype bar = v.indexOf(u'|');
        const QString list = v.mid(bar + 1);
        // An owner may occur once only, compared without regard to case. When a second entry names
        // it again, the earlier one is removed and the later one is added at the end, so the last
        // stored value wins. The dictionary page relies on this when it looks up the set of an
        // owner.
        std::erase_if(sets, [&](const auto& s) { return s.first.compare(owner, Qt::CaseInsensitive) == 0; });
        sets.emplace_back(owner, list);
    }
    return sets;
}

void WriteDctSets(TMemIniFile& ini, const QString& section, const TDctSets& sets)
{
    // The old run is removed before the new one is written. Going from three sets to two would
    // otherwise leave key 3 behind, and the next reading would bring the dropped set back.
    for (int n = 1; !ini.ReadString(section, LookupKey(n), QString()).isEmpty(); ++n)
        ini.DeleteKey(section, LookupKey(n));
    // The sets are numbered afresh from 1 in their order in the vector, which gives the unbroken
    // run that ReadDctSets needs.
    int n = 1;
    for (const auto& [owner, list] : sets)
        ini.WriteString(section, LookupKey(n++), owner + u'|' + list);
}

// ---- Page builder ----

namespace {

// A check box or option button whose caption wraps onto further lines at
// the width the page gives it, so that long captions (and longer
// translations) stay whole without a horizontal scroll bar. The box is
// drawn at the first line; a click anywhere on it toggles it.
template <class Base, bool Radio>
class TWrapButton : public Base {
public:
    using Base::Base;
    // Tells the layout that the height depends on the width. Without it the layout would not ask
    // heightForWidth, and a wrapped caption would be cut off when the page is narrow.
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int w) const override
    {
        // The text gets at least 40 pixels even when the offered width is smaller than the
        // indicator itself; the subtraction alone could give a zero or negative width to wrap in.
        const int textW = std::max(40, w - TextLeft());
        // The rectangle is made very tall so that only its width limits the text, and the height
        // that comes back is that of all the wrapped lines.
        const QRect r = this->fontMetrics().boundingRect(QRect(0, 0, textW, 10000), Qt::TextWordWrap, this->text());
        // The extra 4 pixels match the painting, which starts the text 2 pixels below the top.
        // Three lines of 16 pixels need 48 + 4 = 52. The base class height is the lower limit, so
        // a short caption still leaves room for the indicator.
        return std::max(Base::sizeHint().height(), r.height() + 4);
    }
    QSize sizeHint() const override
    {
        // A short caption asks for its one-line width; a longer one asks for 480 pixels at most
        // and gets the height of its wrapped lines. A caption of 900 pixels on one line therefore
        // does not push the page to that width.
        const int oneLine = Base::sizeHint().width();
        const int w = std::min(oneLine, 480);
        return {w, heightForWidth(w)};
    }
    QSize minimumSizeHint() const override
    {
        // The button may shrink until about 160 pixels are left for the text, or to its one-line
        // width if that is less. The base class would ask for the whole caption on one line and so
        // force the horizontal scroll bar that wrapping avoids.
        const int w = std::min(Base::sizeHint().width(), TextLeft() + 160);
        return {w, heightForWidth(w)};
    }

protected:
    // The whole rectangle counts as a hit, so the second and later lines of a wrapped caption
    // respond to a click as well as the first.
    bool hitButton(const QPoint& pos) const override { return this->rect().contains(pos); }
    void paintEvent(QPaintEvent*) override
    {
        QStylePainter p(this);
        QStyleOptionButton opt;
        this->initStyleOption(&opt);
        // The caption is taken out of the style option because it is drawn separately below, with
        // word wrap. The option then serves only to place and draw the indicator.
        const QString text = opt.text;
        opt.text.clear();
        const int lineH = this->fontMetrics().height() + 4;
        QStyleOptionButton ind = opt;
        ind.rect = this->style()->subElementRect(Radio ? QStyle::SE_RadioButtonIndicator : QStyle::SE_CheckBoxIndicator, &opt, this);
        // The style chooses the indicator's place for the whole control, which may be several
        // lines high. It is moved to the middle of the first line instead: with a line of 20
        // pixels and an indicator of 13 the top becomes (20 - 13) / 2 = 3.
        ind.rect.moveTop((lineH - ind.rect.height()) / 2);
        p.drawPrimitive(Radio ? QStyle::PE_IndicatorRadioButton : QStyle::PE_IndicatorCheckBox, ind);
        // The same left edge and the same 2 pixels at the top that heightForWidth reckons with; if
        // one changes, the other has to follow, or the last line is cut off.
        const QRect textRect(TextLeft(), 2, this->width() - TextLeft(), this->height() - 2);
        p.setPen(this->palette().color(this->isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::WindowText));
        p.drawText(textRect, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop | Qt::TextShowMnemonic, text);
        if (this->hasFocus()) {
            QStyleOptionFocusRect f;
            f.initFrom(this);
            // The focus frame encloses the text as it is wrapped, not the full width of the
            // control, so the same rectangle and wrapping flag are used as for drawing it.
            f.rect = this->fontMetrics().boundingRect(textRect, Qt::TextWordWrap, text).adjusted(-2, -1, 2, 1);
            p.drawPrimitive(QStyle::PE_FrameFocusRect, f);
        }
    }

private:
    int TextLeft() const
    {
        // The style says where the caption begins after the indicator, and 2 pixels of air are
        // added. Measuring, size hints and painting all take the offset from here, so they agree
        // under any style.
        QStyleOptionButton opt;
        this->initStyleOption(&opt);
        return this->style()->subElementRect(Radio ? QStyle::SE_RadioButtonContents : QStyle::SE_CheckBoxContents, &opt, this).left() + 2;
    }
};
using TWrapCheckBox = TWrapButton<QCheckBox, false>;
using TWrapRadioButton = TWrapButton<QRadioButton, true>;

// Lives only while one page is built. The controls are stacked in the order of the calls, and the
// bindings collect in the page in the same pass. The page outlives the builder, so the hooks and
// signal handlers of a page must hold copies of the control and page pointers and must not refer
// to the builder itself.
class TBuilder {
public:
    // The layout is created on the page, so page has to be initialised first. Members are
    // initialised in the order of their declaration, which is why page is declared above m_lay.
    TBuilder(TfrmOptions* dlg, const QString& name) : page(new TOptionsPage(name, dlg)), m_lay(new QVBoxLayout(page))
    {
        m_lay->setSpacing(4);
    }
    // The closing stretch pushes the controls to the top of a page taller than they are. It has to
    // come after the last control, and the destructor runs at the end of each build function, just
    // after the page pointer has been taken for the return value.
    ~TBuilder() { m_lay->addStretch(1); }

    TOptionsPage* page;

    QLabel* Label(const QString& name, const QString& text, bool bold = false)
    {
        // The label wraps, so a long caption or translation does not set the minimum width of the
        // page.
        auto* l = new QLabel(text, page);
        l->setObjectName(name);
        l->setWordWrap(true);
        if (bold) {
            QFont f = l->font();
            f.setBold(true);
            l->setFont(f);
        }
        m_lay->addWidget(l);
        return l;
    }
    // With an empty key the box is created and placed but not bound; the page then reads and
    // writes it in its own steps, as the current verse box and the user toggles do.
    QCheckBox* Chk(const QString& name, const QString& caption, const QString& key, bool def, bool modeVariant = false,
                   int indent = 0)
    {
        auto* c = new TWrapCheckBox(caption, page);
        c->setObjectName(name);
        Add(c, indent);
        if (!key.isEmpty())
            Bind({TOptBinding::Bool, c, nullptr, key, modeVariant, def});
        return c;
    }
    // With a parent of its own the button is only created, and the caller puts it into that
    // parent's layout; without one it is added to the page at the indent. Option buttons with the
    // same parent switch each other off, so the choice of parent decides the group.
    QRadioButton* Opt(const QString& name, const QString& caption, int indent = 1, QWidget* parent = nullptr)
    {
        auto* r = new TWrapRadioButton(caption, parent ? parent : page);
        r->setObjectName(name);
        if (!parent)
            Add(r, indent);
        return r;
    }
    // Two option buttons in a group of their own for one Boolean.
    std::pair<QRadioButton*, QRadioButton*> Pair(const QString& nameTrue, const QString& capTrue,
                                                 const QString& nameFalse, const QString& capFalse,
                                                 const QString& key, bool def, int indent = 1, bool falseFirst = false)
    {
        // The box widget exists to be the common parent of the two buttons. Placed directly on the
        // page, they would form one group with every other option button there, and choosing one
        // setting would clear another.
        auto* box = new QWidget(page);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        auto* t = Opt(nameTrue, capTrue, 0, box);
        auto* f = Opt(nameFalse, capFalse, 0, box);
        // falseFirst changes only which button stands on top. The binding below still takes the
        // first button as true and the second as false, so the stored value keeps its meaning when
        // the display order changes.
        v->addWidget(falseFirst ? f : t);
        v->addWidget(falseFirst ? t : f);
        Add(box, indent);
        Bind({TOptBinding::BoolPair, t, f, key, false, def});
        return {t, f};
    }
    // Option buttons standing for numbers, in a group of their own.
    std::vector<QRadioButton*> Choice(const std::vector<std::tuple<QString, QString, int>>& opts, const QString& key,
                                      int def, int indent = 1)
    {
        // As in Pair, the box keeps these buttons a group apart from the others on the page.
        auto* box = new QWidget(page);
        auto* v = new QVBoxLayout(box);
        v->setContentsMargins(0, 0, 0, 0);
        // The binding collects the pairs of button and number as the buttons are made. The number
        // is independent of the position: the alternate headings use -1, 0 and 1 for the first,
        // second and third button.
        TOptBinding b{TOptBinding::IntChoice, nullptr, nullptr, key, false, def};
        std::vector<QRadioButton*> out;
        for (const auto& [name, cap, num] : opts) {
            auto* r = Opt(name, cap, 0, box);
            v->addWidget(r);
            b.choices.emplace_back(r, num);
            out.push_back(r);
        }
        Add(box, indent);
        // Without a key the numbers serve no binding, and the returned buttons are what the page
        // works with; the verse position options on pgBibleGenBehavior are made this way.
        if (!key.isEmpty())
            Bind(std::move(b));
        return out;
    }
    // A caption and a colour button on one line.
    TOptColorButton* Clr(const QString& name, const QString& caption, const QString& key, int def,
                         TColor defaultColour, int indent = 0, QLabel** captionOut = nullptr)
    {
        // An empty caption gives a bare button, for colours whose check box on the line above
        // already says what they are for. captionOut then receives null, which EnableAll accepts.
        auto* row = Row(indent);
        QLabel* l = nullptr;
        if (!caption.isEmpty()) {
            l = new QLabel(caption, page);
            l->setObjectName(u"lbl"_s + name);
            row->addWidget(l);
        }
        auto* c = ColorButton(name, key, def, defaultColour);
        row->addWidget(c);
        row->addStretch(1);
        if (captionOut)
            *captionOut = l;
        return c;
    }
    TOptColorButton* ColorButton(const QString& name, const QString& key, int def, TColor defaultColour)
    {
        // The button is created and bound but not placed, so that Clr and ClrSize can each put it
        // into their own row. The binding's default and the button's default colour are separate
        // values and do differ in places, for example 8421504 and 8355711 for added words.
        auto* c = new TOptColorButton(page);
        c->setObjectName(name);
        c->SetDefaultColor(defaultColour);
        c->SetColor(def);
        Bind({TOptBinding::Color, c, nullptr, key, false, def});
        return c;
    }
    QComboBox* List(const QString& name, const QStringList& entries)
    {
        // The list is created but neither placed nor bound; the caller does both where they are
        // needed.
        auto* c = new QComboBox(page);
        c->setObjectName(name);
        c->addItems(entries);
        c->setSizeAdjustPolicy(QComboBox::AdjustToContents);
        return c;
    }
    QComboBox* TextList(const QString& name, const QStringList& entries, const QString& key, const QString& def,
                        const QString& fallback)
    {
        auto* c = List(name, entries);
        // The entry is bound by its text, not by its position, so entries may be inserted without
        // shifting stored choices. The fallback is recorded apart from the default because the two
        // can differ: the dark highlight level has "40" and "45".
        TOptBinding b{TOptBinding::ListText, c, nullptr, key, false, def};
        b.fallback = fallback;
        Bind(std::move(b));
        return c;
    }
    QComboBox* IndexList(const QString& name, const QStringList& entries, const QString& key, int def)
    {
        // Here the stored value is the position in the list. The order of the entries is thus part
        // of the stored format: inserting one in the middle would change the meaning of the
        // numbers already saved.
        auto* c = List(name, entries);
        Bind({TOptBinding::Index, c, nullptr, key, false, def});
        return c;
    }
    QLineEdit* Edit(const QString& name, const QString& key, const QString& def, int maxLen = 0)
    {
        auto* e = new QLineEdit(page);
        e->setObjectName(name);
        // The field is made as wide as the number of zeros it can hold plus two, and 12 pixels for
        // the frame. For the three-digit popup delay that is five zeros + 12. Without a limit the
        // width is left to the layout.
        if (maxLen > 0) {
            e->setMaxLength(maxLen);
            e->setFixedWidth(e->fontMetrics().horizontalAdvance(u'0') * (maxLen + 2) + 12);
        }
        if (!key.isEmpty())
            Bind({TOptBinding::Text, e, nullptr, key, false, def});
        return e;
    }
    // A caption followed by controls on one line.
    QHBoxLayout* Line(const QString& labelName, const QString& caption, std::initializer_list<QWidget*> ws,
                      int indent = 0, QLabel** captionOut = nullptr)
    {
        // captionOut is written only when there is a caption, so callers set their pointer to null
        // beforehand.
        auto* row = Row(indent);
        if (!caption.isEmpty()) {
            auto* l = new QLabel(caption, page);
            l->setObjectName(labelName);
            row->addWidget(l);
            if (captionOut)
                *captionOut = l;
        }
        for (QWidget* w : ws)
            row->addWidget(w);
        row->addStretch(1);
        return row;
    }
    // Each indent step is 20 pixels. Labels that stand on a line of their own are indented through
    // their margins with the same measure, 20 for one step and 40 for two, so that they line up
    // with the rows below them.
    QHBoxLayout* Row(int indent = 0)
    {
        auto* row = new QHBoxLayout;
        row->setContentsMargins(indent * 20, 0, 0, 0);
        m_lay->addLayout(row);
        return row;
    }
    // An unindented control goes straight into the column. An indented one is wrapped in a row and
    // takes all the width that is left there, which a wrapping button needs in order to break its
    // caption at the real edge of the page.
    void Add(QWidget* w, int indent = 0)
    {
        if (indent == 0) {
            m_lay->addWidget(w);
            return;
        }
        auto* row = Row(indent);
        row->addWidget(w, 1);
    }
    void AddWidget(QWidget* w, int stretch = 0) { m_lay->addWidget(w, stretch); }
    void Space() { m_lay->addSpacing(8); }
    void Bind(TOptBinding b) { page->Bindings.push_back(std::move(b)); }
    // A caption, a colour button and a relative-size list on one line.
    std::pair<TOptColorButton*, QComboBox*> ClrSize(const QString& name, const QString& caption, const QString& key,
                                                    int def, TColor defaultColour, const QString& sizeName,
                                                    const QString& sizeKey, int indent, QLabel** captionOut)
    {
        // Built by hand rather than with Clr because the size list has to stand in the same row,
        // before the stretch that ends it.
        auto* row = Row(indent);
        auto* l = new QLabel(caption, page);
        l->setObjectName(u"lbl"_s + name);
        row->addWidget(l);
        auto* c = ColorButton(name, key, def, defaultColour);
        row->addWidget(c);
        auto* size = TextList(sizeName, RelativeSizeEntries(), sizeKey, u"0"_s, u"+3"_s);
        row->addWidget(size);
        row->addStretch(1);
        if (captionOut)
            *captionOut = l;
        return {c, size};
    }

private:
    QVBoxLayout* m_lay;
};

// Null pointers are skipped, so a rule may name a caption that was not made.
void EnableAll(std::initializer_list<QWidget*> ws, bool on)
{
    for (QWidget* w : ws)
        if (w)
            w->setEnabled(on);
}

// A checked box that is itself disabled counts as off, which lets a chain of dependent options
// switch off together. For this to work a rule must enable or disable the box first and ask On
// about it afterwards; asked earlier, it would answer with the state from the previous pass.
bool On(const QAbstractButton* b) { return b->isChecked() && b->isEnabled(); }

// ---- Module lists ----

TModules AllModules() { return gModules ? gModules->Modules() : TModules(); }

// A list of check boxes of modules (by abbreviation, data = id): the
// checked ones first in the stored order, then the others in the module
// manager's order, so that reopening keeps the reader's arrangement.
void FillModuleCheckList(QListWidget* lst, const TModules& mods, const QStringList& checkedIds)
{
    lst->clear();
    auto add = [&](TModule* m, bool checked) {
        auto* it = new QListWidgetItem(m->Abbrev(), lst);
        it->setData(Qt::UserRole, m->ModuleID());
        it->setToolTip(m->GetFriendlyTitle());
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    };
    // Example: with the modules a, b, c and the stored ids b, x, b the list shows b checked, then
    // a and c unchecked. The id x has no module and gives no row, and the second b is already
    // placed.
    QList<TModule*> placed;
    for (const QString& id : checkedIds) {
        // The module found by id must also be in mods, since the manager knows modules of other
        // kinds that do not belong in this list.
        TModule* m = gModules ? gModules->GetModule(id) : nullptr;
        if (m && mods.contains(m) && !placed.contains(m)) {
            add(m, true);
            placed << m;
        }
    }
    for (TModule* m : mods)
        if (!placed.contains(m))
            add(m, false);
}

// The ids come out in row order, which the user may have changed by dragging. Storing them in that
// order is what lets FillModuleCheckList restore the arrangement.
QStringList CheckedIds(const QListWidget* lst)
{
    QStringList ids;
    for (int i = 0; i < lst->count(); ++i)
        if (lst->item(i)->checkState() == Qt::Checked)
            ids << lst->item(i)->data(Qt::UserRole).toString();
    return ids;
}

QListWidget* ModuleList(TOptionsPage* page, const QString& name, bool reorder)
{
    auto* lst = new QListWidget(page);
    lst->setObjectName(name);
    lst->setMinimumHeight(140);
    // Only the lists whose order is stored as the user's own choice, those of the commentaries,
    // ask for dragging; elsewhere the rows keep the order they were filled in.
    if (reorder) {
        // Drags only from inside the list; a drop moves the entry with its
        // check mark.
        lst->setDragDropMode(QAbstractItemView::InternalMove);
        lst->setDefaultDropAction(Qt::MoveAction);
    }
    return lst;
}

// ---- Dictionary choices ----

struct TDctChoice {
    QComboBox* cmb = nullptr;
    QString key;        // view section and "general"
    QString sharedKey;  // read only; empty for none
    // Decides which dictionaries the list offers, for instance only those with Hebrew Strong's
    // numbers.
    std::function<bool(const TqVDictionary*)> keep;
    // Asked when the stored id leads to no entry of the list. ChooseDct calls it only while
    // gModules is set, and the functions given here count on that, as they use gModules without a
    // test.
    std::function<TqVDictionary*()> programDefault;
    // When set, the module must also be of the type mtDct; a dictionary by class but of another
    // type is then left out.
    bool dctKindOnly = false;
};

void FillDctChoice(TDctChoice& d)
{
    d.cmb->clear();
    for (TModule* m : AllModules()) {
        // The module list is mixed. Those that are not dictionaries fail the cast and are skipped
        // before the filter, which needs a TqVDictionary, is asked.
        auto* dct = dynamic_cast<TqVDictionary*>(m);
        if (!dct || (d.dctKindOnly && m->GetModType() != mtDct) || !d.keep(dct))
            continue;
        d.cmb->addItem(m->GetFriendlyTitle(), m->ModuleID());
    }
    // A combo box selects the first entry by itself when it is filled from empty. That is undone,
    // so that nothing counts as chosen until ChooseDct has looked at the stored id.
    d.cmb->setCurrentIndex(-1);
}

void ChooseDct(TDctChoice& d, const TOptionsContext& ctx)
{
    // Gives -1 both for a module that is not there and for one the filter kept out of the list, so
    // the steps below treat the two cases alike.
    auto indexOf = [&](const TModule* m) { return m ? d.cmb->findData(m->ModuleID()) : -1; };
    // The id is looked for in steps: the choice's own key, then the shared key if it has one, then
    // "/=/". If the id leads to no entry of the list, the program's default module is tried, and
    // after it the first entry.
    QString fallback = u"/=/"_s;
    if (!d.sharedKey.isEmpty())
        fallback = ctx.ini->ReadString(ctx.section, d.sharedKey, fallback);
    QString id = ctx.ini->ReadString(ctx.section, d.key, fallback);
    // A key that is present but empty would not trigger the default of ReadString, so it is put on
    // the same footing as a missing one here.
    if (id.isEmpty())
        id = fallback;
    int i = indexOf(gModules ? gModules->GetModule(id) : nullptr);
    if (i < 0 && d.programDefault && gModules)
        i = indexOf(d.programDefault());
    if (i < 0 && d.cmb->count() > 0)
        i = 0;
    // With an empty list this is -1, and WriteDct then leaves the stored ids alone.
    d.cmb->setCurrentIndex(i);
}

void WriteDct(const TDctChoice& d, const TOptionsContext& ctx)
{
    // Nothing is selected when no suitable dictionary is installed. Writing then would replace a
    // stored choice with an empty id, and the choice would be lost for when the module is there
    // again.
    if (d.cmb->currentIndex() < 0)
        return;
    const QString id = d.cmb->currentData().toString();
    // The id goes into the view's section and into "general" as well, the section named when the
    // program's default modules are asked for. The shared key is only read, so the Hebrew and
    // Greek choices part from it once they have been written.
    ctx.ini->WriteString(ctx.section, d.key, id);
    ctx.ini->WriteString(u"general"_s, d.key, id);
}

QLabel* AdvancedLink(TBuilder& b, const QString& name, const QString& text)
{
    // The caption is escaped because the label shows rich text, where a "<" or "&" in it would be
    // taken as markup. The "#" leads nowhere; it only makes the text a link so that linkActivated
    // is sent.
    auto* l = b.Label(name, u"<a href=\"#\">"_s + text.toHtmlEscaped() + u"</a>"_s);
    l->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    // The window is asked for at the time of the click, since the page may not yet have its final
    // place in the dialog while it is being built.
    QObject::connect(l, &QLabel::linkActivated, l, [l] {
        TfrmStrongMorphAdvanced::ShowFor(l->window());
    });
    return l;
}

// ---- pgBible ----

TOptionsPage* BuildPgBible(TfrmOptions* dlg)
{
    TBuilder b(dlg, u"pgBible"_s);
    auto* clrDefFont = b.Clr(u"clrDefFont"_s, u"Default font color:"_s, u"dbv.def.font.color"_s, clWindowText, clWindowText);
    auto* clrDefBack = b.Clr(u"clrDefBack"_s, u"Default background color:"_s, u"dbv.def.back.color"_s, clWindow, clWindow);
    auto* chkFontBackSkin = b.Chk(u"chkFontBackSkin"_s, u"Default font and background color skinned"_s, u"dbv.def.color.skin"_s, false);
    b.Clr(u"clrLink"_s, u"Default link color:"_s, u"dbv.def.link.color"_s, 2931325, 2931325);
    b.Clr(u"clrHover"_s, u"Default links hover color:"_s, u"dbv.def.hover.color"_s, 12214161, 12214161);
    b.Clr(u"clrHeader"_s, u"Header and verse numbers color:"_s, u"dbv.def.header.color"_s, 12483649, 12483649);
    auto* cmbBVerNSize = b.TextList(u"cmbBVerNSize"_s, VerseNumberSizeEntries(), u"dbv.verse.numbers.font.size"_s, u"8"_s, u"8"_s);
    b.Line(u"lblBVerNSize"_s, u"Verse Number Size:"_s, {cmbBVerNSize});
    b.Clr(u"clrActiveVerse"_s, u"Current verse highlighting color:"_s, u"dbv.active.verse.color"_s, 8882567, 8882567);
    auto* cmbLight = b.TextList(u"cmbBActVerLight"_s, HighlightLevelEntries(), u"dbv.active.verse.highlight.light"_s, u"20"_s, u"20"_s);
    auto* cmbDark = b.TextList(u"cmbBActVerDark"_s, HighlightLevelEntries(), u"dbv.active.verse.highlight.dark"_s, u"40"_s, u"45"_s);
    b.Line(u"lblBActVerLight"_s, u"Highlight level:"_s, {cmbLight, cmbDark}, 1);

    // The two font lists have no binding. Their names are read and written as text in the page's
    // own steps below.
    auto* cmbBDefFont = new TSpTbxFontComboBoxEx(b.page);
    cmbBDefFont->setObjectName(u"cmbBDefFont"_s);
    cmbBDefFont->setFixedWidth(260);
    b.Line(u"lblBDefFont"_s, u"Default Bible text font:"_s, {cmbBDefFont});
    auto* chkBOthersFont = b.Chk(u"chkBOthersFont"_s, u"Use different font for non-Biblical text elements in Bible view:"_s,
                                 u"font.name.others.user"_s, true);
    auto* cmbBOthersFont = new TSpTbxFontComboBoxEx(b.page);
    cmbBOthersFont->setObjectName(u"cmbBOthersFont"_s);
    cmbBOthersFont->setFixedWidth(260);
    b.Line(QString(), QString(), {cmbBOthersFont}, 1);
    b.Chk(u"chkThickUnderline"_s, u"Use thick underline for Bible view user highlighting"_s, u"dbv.thick.underline"_s, true);
    b.Chk(u"chkBHeaderFooter"_s, u"Show header and footer (chapter number links and links at the bottom)"_s, u"dbv.show.header.footer"_s, true);
    auto* chkBWOJ = b.Chk(u"chkBWOJ"_s, u"Show words of Jesus in different color:"_s, u"dbv.woj"_s, true);
    // No caption here: the check box above ends in a colon and serves as one. The colour is still
    // indented to show that it depends on that box.
    auto* clrBWOJ = b.Clr(u"clrBWOJ"_s, QString(), u"dbv.woj.color"_s, 223, 223, 1);
    auto* chkBAdded = b.Chk(u"chkBAdded"_s, u"Display words added by translator with different style"_s, u"dbv.added"_s, true);
    auto* chkBAddedItalic = b.Chk(u"chkBAddedItalic"_s, u"render words added by translator using italic style"_s, u"dbv.added.italic"_s, true, false, 1);
    auto* chkBAddedBrackets = b.Chk(u"chkBAddedBrackets"_s, u"render words added by translator within square brackets"_s, u"dbv.added.brackets"_s, false, false, 1);
    QLabel* lblBAdded = nullptr;
    auto* clrBAdded = b.Clr(u"clrBAdded"_s, u"Text color for added words:"_s, u"dbv.added.color"_s, 8421504, 8355711, 1, &lblBAdded);
    auto* chkBOTQuotes = b.Chk(u"chkBOTQuotes"_s, u"Display Old Testament quotes in bold"_s, u"dbv.ot.quotes"_s, true);
    QLabel* lblBOTQuotes = nullptr;
    auto* clrBOTQuotes = b.Clr(u"clrBOTQuotes"_s, u"Text color for Old Testament quotes:"_s, u"dbv.ot.quotes.color"_s, 0, 0, 1, &lblBOTQuotes);
    // The colour and its caption are hidden but stay bound like the others, and the rules below go
    // on naming them.
    clrBOTQuotes->hide();
    lblBOTQuotes->hide();

    // Background image: a button with a menu, the path beside it.
    auto* cmdBackgroundImage = new QToolButton(b.page);
    cmdBackgroundImage->setObjectName(u"cmdBackgroundImage"_s);
    cmdBackgroundImage->setText(u"Reader's background image"_s);
    cmdBackgroundImage->setPopupMode(QToolButton::InstantPopup);
    auto* menu = new QMenu(cmdBackgroundImage);
    cmdBackgroundImage->setMenu(menu);
    // The text of this label is the page's record of the chosen image: choosing or removing an
    // image changes only the label, and Write takes the path from it.
    auto* lblPathVisible = new QLabel(b.page);
    lblPathVisible->setObjectName(u"lblBackgroundImagePathVisible"_s);
    // A hidden label that supplies the text for "no image". Being a named control, it can be
    // translated like the others. Whether an image is set is decided by comparing the visible
    // label with this one, so both have to use the same text.
    auto* lblNoImage = new QLabel(u"[no background image]"_s, b.page);
    lblNoImage->setObjectName(u"lblBackgroundImagePath"_s);
    lblNoImage->hide();
    b.Line(QString(), QString(), {cmdBackgroundImage, lblPathVisible});
    auto* actSelect = menu->addAction(u"Select..."_s);
    actSelect->setObjectName(u"mnuBackgroundSelect"_s);
    auto* caption = menu->addAction(u"Background image placement"_s);
    QFont cf = caption->font();
    cf.setItalic(true);
    caption->setFont(cf);
    // A disabled entry that serves as a heading for the placement choices below it in the menu.
    caption->setEnabled(false);
    auto* group = new QActionGroup(menu);
    // The placements share one action group, which is exclusive, so checking one unchecks the one
    // before.
    auto mk = [&](const QString& name, const QString& text) {
        auto* a = menu->addAction(text);
        a->setObjectName(name);
        a->setCheckable(true);
        group->addAction(a);
        return a;
    };
    auto* actCentered = mk(u"mnuBackgroundCentered"_s, u"Centered"_s);
    auto* actStretched = mk(u"mnuBackgroundStretched"_s, u"Stretched"_s);
    auto* actTiled = mk(u"mnuBackgroundTiled"_s, u"Tiled"_s);
    auto* actNone = mk(u"mnuBackgroundNone"_s, u"No image (remove)"_s);
    QObject::connect(actNone, &QAction::triggered, lblPathVisible, [=] { lblPathVisible->setText(lblNoImage->text()); });
    QObject::connect(actSelect, &QAction::triggered, lblPathVisible, [=] {
        const QString folder = GetBackgroundImagesFolder();
        const QString file = QFileDialog::getOpenFileName(dlg, QString(), folder,
                                                          u"Pictures (*.png *.jpg *.jpeg *.bmp *.gif)"_s);
        // An empty name means that the file dialog was cancelled; the image and the placement stay
        // as they were.
        if (file.isEmpty())
            return;
        lblPathVisible->setText(BackgroundImageToStored(file, _runDir()));
        // A new image needs a placement. If "No image" were left checked, Write would store the
        // path with style 0, and no placement would be checked when the page is read again. A
        // placement chosen earlier is kept.
        if (actNone->isChecked())
            actTiled->setChecked(true);
        // The tip is shown once, as the flag stays set after the first time, and only when the
        // file lies directly in the background images folder. Both sides are made absolute before
        // they are compared, so that a relative folder still matches.
        if (!TfrmOptions::BackgroundTipShown && !folder.isEmpty()
            && QFileInfo(file).absolutePath() == QFileInfo(folder).absoluteFilePath()) {
            TfrmOptions::BackgroundTipShown = true;
            QMessageBox::information(dlg, dlg->windowTitle(), _rcw(u"rc_background_texture_tip"_s));
        }
    });

    b.page->AfterRead = [=](const TOptionsContext& ctx) {
        cmbBDefFont->SetText(ctx.ini->ReadString(ctx.section, u"font.name"_s, g_DefaultFontName));
        cmbBOthersFont->SetText(ctx.ini->ReadString(ctx.section, u"font.name.others"_s, g_DefaultFontName));
        const QString path = ctx.ini->ReadString(ctx.section, u"dbv.background.image"_s, QString());
        lblPathVisible->setText(path.isEmpty() ? lblNoImage->text() : path);
        bool ok = false;
        const int style = ctx.ini->ReadString(ctx.section, u"dbv.background.style"_s, u"0"_s).toInt(&ok);
        // The stored codes are 2 for tiled, 1 for stretched and 4 for centred; Write holds the
        // same table the other way round, and the two must be changed together.
        if (style == 2)
            actTiled->setChecked(true);
        else if (style == 1)
            actStretched->setChecked(true);
        else if (style == 4)
            actCentered->setChecked(true);
        // Without an image the placement is "No image" whatever style is stored, so this test
        // comes after the style has been applied. It also covers a style outside the known codes
        // when no placement is checked yet.
        if (lblPathVisible->text() == lblNoImage->text() || !group->checkedAction())
            actNone->setChecked(true);
    };
    b.page->Write = [=](const TOptionsContext& ctx) {
        // A cleared font field leaves the stored name as it was, so the view is not given an empty
        // font name.
        if (!cmbBDefFont->Text().isEmpty())
            ctx.ini->WriteString(ctx.section, u"font.name"_s, cmbBDefFont->Text());
        if (!cmbBOthersFont->Text().isEmpty())
            ctx.ini->WriteString(ctx.section, u"font.name.others"_s, cmbBOthersFont->Text());
        const int style = actTiled->isChecked() ? 2 : actStretched->isChecked() ? 1 : actCentered->isChecked() ? 4 : 0;
        // The label decides, not the checked action. Without an image both keys are reset, style
        // to 0 and path to empty, so that they cannot contradict each other.
        const bool none = lblPathVisible->text() == lblNoImage->text();
        ctx.ini->WriteInteger(ctx.section, u"dbv.background.style"_s, none ? 0 : style);
        ctx.ini->WriteString(ctx.section, u"dbv.background.image"_s, none ? QString() : lblPathVisible->text());
    };
    b.page->Rules = [=] {
        clrBWOJ->setEnabled(chkBWOJ->isChecked());
        EnableAll({chkBAddedItalic, chkBAddedBrackets, clrBAdded, lblBAdded}, chkBAdded->isChecked());
        EnableAll({clrBOTQuotes, lblBOTQuotes}, chkBOTQuotes->isChecked());
        // The reverse of the other rules: the two default colours can be set only while the
        // colours do not come from the skin.
        EnableAll({clrDefFont, clrDefBack}, !chkFontBackSkin->isChecked());
        cmbBOthersFont->setEnabled(chkBOthersFont->isChecked());
    };
    // Every box that another control depends on reruns all the rules of the page. The page pointer
    // is copied into the handler because the builder is gone by the time a box is clicked.
    for (QCheckBox* c : {chkBWOJ, chkBAdded, chkBOTQuotes, chkFontBackSkin, chkBOthersFont})
        QObject::connect(c, &QCheckBox::toggled, b.page, [p = b.page] { p->ApplyRules(); });
    return b.page;
}

// ---- pgBibleGenBehavior ----

TOptionsPage* BuildPgGenBehavior(TfrmOptions* dlg)
{
    TBuilder b(dlg, u"pgBibleGenBehavior"_s);
    b.Chk(u"chkBUserHighlighting"_s, u"Show user formatting/highlighting on Bible text"_s, u"dbv.show.fmt"_s, true);
    b.Chk(u"chkBSHVerseNumbers"_s, u"Verse Numbers"_s, u"dbv.verse.numbers"_s, true);
    b.Chk(u"chkBMWheelMovesVerse"_s, u"Mouse wheel move to previous and next verse (instead of scrolling the view)"_s,
          u"dbv.mwheel.moves.verse"_s, false);
    // This box and the three options below share one stored number, so they have no keys of their
    // own and are handled in the page's own reading and writing.
    auto* chk = b.Chk(u"chkBVerseInView"_s, u"Bring selected/current verse into view"_s, QString(), true);
    const auto opts = b.Choice({{u"optBVerseCenter"_s, u"bring selected verse in the center of screen (vertically)"_s, 1},
                                {u"optBVerseTop"_s, u"bring selected verse at the top of screen (vertically)"_s, 2},
                                {u"optBVerseInView"_s, u"bring selected verse in view with minimum scrolling (up or down)"_s, 3}},
                               QString(), 1);
    b.Chk(u"chkGrabNoHighlight"_s, u"When in 'Grab' mode, do not highlight the current verse"_s,
          u"dbv.no.verse.highlight.in.grab.mode"_s, false);
    // "dbv.verse.in.view": the option's number, negated while the verse is
    // not to be brought into view.
    b.page->AfterRead = [=](const TOptionsContext& ctx) {
        bool ok = false;
        int v = ctx.ini->ReadString(ctx.section, u"dbv.verse.in.view"_s, u"1"_s).trimmed().toInt(&ok);
        // Text that is no number counts as 1: bring the verse into view, centred.
        if (!ok)
            v = 1;
        chk->setChecked(v > 0);
        // The sign goes to the box and the size to the option: -2 leaves the box unchecked and
        // marks the second option, so the choice is still there when the box is checked again. A
        // stored 0 marks no option.
        for (size_t i = 0; i < opts.size(); ++i) {
            // Qt does not let the checked button of an exclusive group be unchecked from code, so
            // the old choice would stay when no option matches. Exclusivity is lifted for the
            // change and then restored for the user's clicks.
            opts[i]->setAutoExclusive(false);
            opts[i]->setChecked(int(i) + 1 == std::abs(v));
            opts[i]->setAutoExclusive(true);
        }
    };
    b.page->Write = [=](const TOptionsContext& ctx) {
        int num = 0;
        for (size_t i = 0; i < opts.size(); ++i)
            if (opts[i]->isChecked())
                num = int(i) + 1;
        // With no option marked there is no number to negate, and the stored value is left as it
        // is.
        if (num == 0)
            return;
        // With the third option marked, 3 is written while the box is checked and -3 while it is
        // not.
        ctx.ini->WriteInteger(ctx.section, u"dbv.verse.in.view"_s, chk->isChecked() ? num : -num);
    };
    b.page->Rules = [=] {
        for (QRadioButton* r : opts)
            r->setEnabled(chk->isChecked());
    };
    QObject::connect(chk, &QCheckBox::toggled, b.page, [p = b.page] { p->ApplyRules(); });
    return b.page;
}

// ---- pgBibleHeadings ----

struct TAltList {
    QComboBox* cmb = nullptr;
    QString idKey;
};

// The list offers the user's own sets first, which the callback adds because headings and
// paragraphs come from different calls, and then the sets that come with the installed Bibles,
// their names in brackets. Every entry carries the id of its set as data, and this is what gets
// stored.
template <class GetSets>
void FillAltList(QComboBox* cmb, GetSets userSets, bool headings)
{
    cmb->clear();
    userSets(cmb);
    if (g_volMgr)
        for (TVolume* v : g_volMgr->allVolumes()) {
            // The data of a Bible is asked for only after it has said that it has some, and a null
            // result is still skipped below. The casts bring the two table classes to their common
            // base, as only the id is needed.
            TSQLTable* t = headings ? static_cast<TSQLTable*>(v->HasHeadings() ? v->GetHeadingsData() : nullptr)
                                    : static_cast<TSQLTable*>(v->HasParas() ? v->GetParasData() : nullptr);
            if (t)
                cmb->addItem(u"[%1]"_s.arg(v->Description), t->ID());
        }
    // Undoes the first entry that the combo box selected by itself, so the stored id alone
    // decides.
    cmb->setCurrentIndex(-1);
}

TOptionsPage* BuildPgHeadings(TfrmOptions* dlg)
{
    TBuilder b(dlg, u"pgBibleHeadings"_s);
    b.Label(u"lblBParagraphs"_s, u"Paragraphs"_s, true);
    // The button for false stands on top here: separate lines first, paragraph mode second, while
    // paragraph mode remains the true value and the default.
    b.Pair(u"optBParagraphMode"_s, u"group verses into paragraphs (paragraph mode)"_s, u"optBNormalMode"_s,
           u"display each verse in a separate line, with the verse number in front"_s, u"dbv.paragraph.mode"_s, true, 1,
           true);
    auto* chkBParas = b.Chk(u"chkBParas"_s, u"Show translator's paragraphs (line breaks)"_s, u"dbv.paras"_s, true);
    // The order of the three is fixed by the rules below, which take the second and third button
    // as the ones that use alternate paragraphs.
    const auto parasOpts = b.Choice({{u"optBParasNo"_s, u"no alternate paragraphs"_s, -1},
                                     {u"optBParasFrom"_s, u"alternate paragraphs when the Bible has none of its own"_s, 0},
                                     {u"optBParasAlways"_s, u"always use alternate paragraphs"_s, 1}},
                                    u"dbv.paras.alt"_s, 0);
    auto* chkBParasPara = b.Chk(u"chkBParasPara"_s, u"Display them only in paragraph mode"_s, u"dbv.paras.para"_s, true, false, 1);
    auto* cmbBParasFrom = b.List(u"cmbBParasFrom"_s, {});
    QLabel* lblParasFrom = nullptr;
    b.Line(u"lblBParasFrom"_s, u"Alternate paragraphs:"_s, {cmbBParasFrom}, 1, &lblParasFrom);
    b.Space();
    b.Label(u"lblBHeadingsTitle"_s, u"Headings"_s, true);
    auto* chkBHeadings = b.Chk(u"chkBHeadings"_s, u"Show passage headings"_s, u"dbv.chapter.headings"_s, true);
    const auto headOpts = b.Choice({{u"optBHeadingsNo"_s, u"no alternate headings"_s, -1},
                                    {u"optBHeadingsFrom"_s, u"alternate headings when the Bible has none of its own"_s, 0},
                                    {u"optBHeadingsAlways"_s, u"always use alternate headings"_s, 1}},
                                   u"dbv.chapter.headings.alt"_s, 0);
    auto* chkBHeadingsPara = b.Chk(u"chkBHeadingsPara"_s, u"Show passage headings only in paragraph mode"_s,
                                   u"dbv.chapter.headings.para"_s, false, false, 1);
    QLabel* lblClr = nullptr;
    auto* clrBHeadings = b.Clr(u"clrBHeadings"_s, u"Color:"_s, u"dbv.chapter.headings.color"_s, 4605510, 4605510, 1, &lblClr);
    auto* cmbBHeadingsFrom = b.List(u"cmbBHeadingsFrom"_s, {});
    QLabel* lblHeadFrom = nullptr;
    b.Line(u"lblBHeadingsFrom"_s, u"Alternate headings:"_s, {cmbBHeadingsFrom}, 1, &lblHeadFrom);

    // The lists are filled anew at each reading, before the stored ids are looked up in AfterRead,
    // because the user's sets and the installed Bibles may have changed since the last time.
    b.page->BeforeRead = [=](const TOptionsContext&) {
        FillAltList(cmbBHeadingsFrom, [](QComboBox* c) {
            if (g_UserDataManager)
                for (int i = 0; i < g_UserDataManager->GetHeadingsCount(); ++i)
                    c->addItem(g_UserDataManager->GetHeadings(i)->Description(), g_UserDataManager->GetHeadings(i)->ID());
        }, true);
        FillAltList(cmbBParasFrom, [](QComboBox* c) {
            if (g_UserDataManager)
                for (int i = 0; i < g_UserDataManager->GetParasCount(); ++i)
                    c->addItem(g_UserDataManager->GetParas(i)->Description(), g_UserDataManager->GetParas(i)->ID());
        }, false);
    };
    b.page->AfterRead = [=](const TOptionsContext& ctx) {
        const QString h = ctx.ini->ReadString(ctx.section, u"dbv.chapter.headings.alt.id"_s, QString());
        // An id whose set no longer exists gives -1 from findData, the same as no id at all. The
        // rule below then chooses the first entry if the list is in use.
        cmbBHeadingsFrom->setCurrentIndex(h.isEmpty() ? -1 : cmbBHeadingsFrom->findData(h));
        const QString p = ctx.ini->ReadString(ctx.section, u"dbv.paras.alt.id"_s, QString());
        cmbBParasFrom->setCurrentIndex(p.isEmpty() ? -1 : cmbBParasFrom->findData(p));
    };
    b.page->Write = [=](const TOptionsContext& ctx) {
        // With nothing selected the stored id is kept, so a set that is missing only for now is
        // not forgotten.
        if (cmbBHeadingsFrom->currentIndex() >= 0)
            ctx.ini->WriteString(ctx.section, u"dbv.chapter.headings.alt.id"_s, cmbBHeadingsFrom->currentData().toString());
        if (cmbBParasFrom->currentIndex() >= 0)
            ctx.ini->WriteString(ctx.section, u"dbv.paras.alt.id"_s, cmbBParasFrom->currentData().toString());
    };
    b.page->Rules = [=] {
        // Headings and paragraphs obey the same rule: the check box governs everything below it,
        // and the list of sets is in use only with one of the two options that take alternates.
        auto rule = [](QCheckBox* shown, const std::vector<QRadioButton*>& opts, std::initializer_list<QWidget*> more,
                       QComboBox* list, QLabel* listCaption) {
            const bool on = shown->isChecked();
            for (QRadioButton* r : opts)
                r->setEnabled(on);
            EnableAll(more, on);
            const bool listOn = on && (opts[1]->isChecked() || opts[2]->isChecked());
            EnableAll({list, listCaption}, listOn);
            // A list that is in use should not be left without a choice, as Write would then store
            // no id. The first set is taken in that case; a choice already made is not touched.
            if (listOn && list->currentIndex() < 0 && list->count() > 0)
                list->setCurrentIndex(0);
        };
        rule(chkBHeadings, headOpts, {chkBHeadingsPara, clrBHeadings, lblClr}, cmbBHeadingsFrom, lblHeadFrom);
        rule(chkBParas, parasOpts, {chkBParasPara}, cmbBParasFrom, lblParasFrom);
    };
    // The option buttons are connected as well as the boxes, because the list of sets depends on
    // which of them is chosen.
    for (QAbstractButton* c : std::initializer_list<QAbstractButton*>{chkBHeadings, chkBParas, headOpts[0], headOpts[1],
                                                                      headOpts[2], parasOpts[0], parasOpts[1], parasOpts[2]})
        QObject::connect(c, &QAbstractButton::toggled, b.page, [p = b.page] { p->ApplyRules(); });
    return b.page;
}

// ---- pgInterlinear ----

TOptionsPage* BuildPgInterlinear(TfrmOptions* dlg)
{
    TBuilder b(dlg, u"pgInterlinear"_s);
    auto* chkBChapterView = b.Chk(u"chkBChapterView"_s, u"Column Text Chapter (slower) / Verse View"_s, u"dbv.interl.chapter"_s, false);
    auto* chkBWordWrap = b.Chk(u"chkBWordWrap"_s, u"Word Wrap"_s, u"dbv.interl.wordwrap"_s, false, false, 1);
    // The field takes one digit. It has no binding because the stored text can be longer than the
    // field allows, as the default "00" is.
    auto* edit = b.Edit(u"editBInterLVerRng"_s, QString(), QString(), 1);
    edit->setValidator(new QIntValidator(0, 9, edit));
    QLabel* lbl = nullptr;
    b.Line(u"lblBInterLVerRng"_s, u"Verse Range before/after:"_s, {edit}, 1, &lbl);
    b.page->AfterRead = [=](const TOptionsContext& ctx) {
        // Stored as typed ("00" by default); shown as one digit.
        bool ok = false;
        const int v = ctx.ini->ReadString(ctx.section, u"dbv.interl.rng"_s, u"00"_s).trimmed().toInt(&ok);
        // "00" is shown as "0" and "3" as "3". Text that is no number, or a number outside 0 to 9,
        // is shown as "0".
        edit->setText(QString::number(ok && v >= 0 && v <= 9 ? v : 0));
    };
    b.page->Write = [=](const TOptionsContext& ctx) {
        // The digit is stored as it stands in the field. A cleared field stores an empty text,
        // which reads back as 0.
        ctx.ini->WriteString(ctx.section, u"dbv.interl.rng"_s, edit->text());
    };
    // Word wrap and the verse range belong to the verse view, so they are usable while the chapter
    // view is off.
    b.page->Rules = [=] { EnableAll({chkBWordWrap, edit, lbl}, !chkBChapterView->isChecked()); };
    QObject::connect(chkBChapterView, &QCheckBox::toggled, b.page, [p = b.page] { p->ApplyRules(); });
    return b.page;
}

// ---- pgBibleCompare ----

TOptionsPage* BuildPgCompare(TfrmOptions* dlg)
{
    TBuilder b(dlg, u"pgBibleCompare"_s);
    // Columns stand first on the page although they are the false value, which is also the
    // default.
    b.Pair(u"optBParVer"_s, u"in rows, one verse below the other, for each translation"_s, u"optBParHor"_s,
           u"in columns, one verse beside the other, for each translation"_s, u"dbv.par.vertical"_s, false, 0, true);
    b.Chk(u"chkBParHeader"_s, u"Show floating header in Compare View "_s, u"dbv.par.header"_s, true);
    auto* alt = b.Chk(u"chkBParAltClr"_s, u"Use alternate color every second line:"_s, u"dbv.par.alt.clr.use"_s, true);
    b.Clr(u"clrBParAlt"_s, QString(), u"dbv.par.alt.clr"_s, 14351610, 14351610, 1);
    Q_UNUSED(alt);
    b.Chk(u"chkBParHideVol"_s, u"Hide Bible modules that do not contain the chapter currently visible"_s, u"dbv.par.hide.vols"_s, false);
    b.Clr(u"clrBParBase"_s, u"Primary Color:"_s, u"dbv.par.base.clr"_s, 15780518, 15780518);
    b.Clr(u"clrBParSec"_s, u"Secondary Color:"_s, u"dbv.par.sec.clr"_s, 12639424, 12639424);
    auto* perc = b.Clr(u"clrBParPerc"_s, u"% | c"_s, u"dbv.par.perc.clr"_s, 8388608, 8388608);
    perc->setToolTip(u"Percent and Character Count Difference Color"_s);
    // The three boxes stand side by side in one row, and Chk would give each a line of its own.
    // They are therefore made plain, placed in the row and bound by hand below; only the one for
    // punctuation is on by default.
    auto* d = new QCheckBox(u"Ignore diacritics"_s, b.page);
    d->setObjectName(u"chkBParIgnoreDiacritics"_s);
    auto* c = new QCheckBox(u"Ignore case"_s, b.page);
    c->setObjectName(u"chkBParIgnoreCase"_s);
    auto* p = new QCheckBox(u"Ignore punctuation"_s, b.page);
    p->setObjectName(u"chkBParIgnorePunctuation"_s);
    auto* row = b.Row();
    row->setSpacing(20);
    row->addWidget(d);
    row->addWidget(c);
    row->addWidget(p);
    row->addStretch(1);
    b.Bind({TOptBinding::Bool, d, nullptr, u"dbv.par.ignore.diacritics"_s, false, false});
    b.Bind({TOptBinding::Bool, c, nullptr, u"dbv.par.ignore.case"_s, false, false});
    b.Bind({TOptBinding::Bool, p, nullptr, u"dbv.par.ignore.punctuation"_s, false, true});
    return b.page;
}

// ---- Original-language pages ----

QLabel* ModeCaption(TBuilder& b, const QString& name, const QString& text) { return b.Label(name, text, true); }

TOptionsPage* BuildPgOrigWord(TfrmOptions* dlg)
{
    TBuilder b(dlg, u"pgOrigWord"_s);
    auto* chkBOrigWord = b.Chk(u"chkBOrigWord"_s, u"Show Original Word in Popup"_s, u"dbv.origword.popup"_s, true, true);
    auto* ctrl = b.Chk(u"chkBOrigWordCTRL"_s, u"Show Original Word on a popup window only when CTRL is pressed"_s, u"dbv.origword.ctrl"_s, false, false, 1);
    b.Space();
    ModeCaption(b, u"lblBOrigWordTransl"_s, u"Original Word Transliteration"_s);
    auto* chkBOrigTransl = b.Chk(u"chkBOrigTransl"_s, u"Show Original Word Transliteration"_s, u"dbv.origtransl"_s, true, true);
    auto* tctrl = b.Chk(u"chkBOrigTranslCTRL"_s, u"Show Original Word Transliteration on a popup window only when CTRL is pressed"_s,
                        u"dbv.origtransl.ctrl"_s, false, false, 1);
    auto* tpop = b.Chk(u"chkBOrigTranslWordPopup"_s,
                       u"show no link, just show in a popup the Original Word transliteration when mouse hovers over each word (if supported by module)"_s,
                       u"dbv.origtransl.instead.popup"_s, false, true, 1);
    QLabel* lbl = nullptr;
    // The pair that comes back is the colour button and the size list, which the rule below
    // switches together with their caption.
    auto [clr, size] = b.ClrSize(u"clrBOrigTransl"_s, u"Color and Relative font size of text for Original Word transliteration:"_s,
                                 u"dbv.origtransl.color"_s, 755384, 32896, u"cmbBOrigTranslFontSize"_s,
                                 u"dbv.origtransl.font.size"_s, 1, &lbl);
    auto* font = b.Chk(u"chkOrigtranslUseNonBiblicalFont"_s, u"Use Non-Biblical elements font"_s,
                       u"dbv.origtransl.use.non-biblical.font"_s, false, false, 1);
    // The two names from the structured binding are copied into the closure by name, since not
    // every compiler lets a lambda capture such names directly. The rule has two independent
    // parts, one for the original word and one for its transliteration.
    b.page->Rules = [=, clr = clr, size = size] {
        ctrl->setEnabled(chkBOrigWord->isChecked());
        EnableAll({tctrl, tpop, clr, lbl, size, font}, chkBOrigTransl->isChecked());
    };
    for (QCheckBox* c : {chkBOrigWord, chkBOrigTransl})
        QObject::connect(c, &QCheckBox::toggled, b.page, [p = b.page] { p->ApplyRules(); });
    return b.page;
}

// Rebuilds the dictionary lists of a page, then (after the bindings) makes
// their choices; writes them into the section and "general".
void AttachDctChoices(TOptionsPage* page, std::vector<TDctChoice> choices)
{
    // The three hooks below work on the same choices, and a std::function copies its closure
    // whenever it is copied. The shared pointer lets all copies see one vector, which lives as
    // long as a hook of the page does.
    auto shared = std::make_shared<std::vector<TDctChoice>>(std::move(choices));
    // The hooks a page has already set are wrapped, not replaced. The order of the calls matters:
    // a page that assigned BeforeRead, AfterRead or Write after this call would drop the handling
    // of its dictionaries.
    auto prevBefore = page->BeforeRead;
    page->BeforeRead = [shared, prevBefore](const TOptionsContext& ctx) {
        for (TDctChoice& d : *shared)
            FillDctChoice(d);
        if (prevBefore)
            prevBefore(ctx);
    };
    auto prevAfter = page->AfterRead;
    // The choices come last, after the page's own step, and need the lists that BeforeRead has
    // filled; without entries no stored id could be found.
    page->AfterRead = [shared, prevAfter](const TOptionsContext& ctx) {
        if (prevAfter)
            prevAfter(ctx);
        for (TDctChoice& d : *shared)
            ChooseDct(d, ctx);
    };
    auto prevWrite = page->Write;
    page->Write = [shared, prevWrite](const TOptionsContext& ctx) {
        for (const TDctChoice& d : *shared)
            WriteDct(d, ctx);
        if (prevWrite)
            prevWrite(ctx);
    };
}

QComboBox* DctLine(TBuilder& b, const QString& name, const QString& caption, int indent, QLabel** lbl)
{
    auto* cmb = b.List(name, {});
    // The list fills its line and may be narrower than its longest title
    // in a narrow window.
    cmb->setSizeAdjustPolicy(QComboBox::AdjustToMinimumContentsLengthWithIcon);
    // The list asks for room for 16 characters only, whatever its titles are, and grows with the
    // page through the stretch that Add gives it.
    cmb->setMinimumContentsLength(16);
    // The caption's name is made from the list's by exchanging the first three letters:
    // "cmbBGlossHDct" gives "lblBGlossHDct". The name passed in must therefore begin with a prefix
    // of three letters.
    auto* l = b.Label(u"lbl"_s + name.mid(3), caption);
    l->setContentsMargins(indent * 20, 0, 0, 0);
    b.Add(cmb, indent);
    *lbl = l;
    return cmb;
}

TOptionsPage* BuildPgGloss(TfrmOptions* dlg)
{
    TBuilder b(dlg, u"pgGloss"_s);
    auto* lblBGloss = b.Label(u"lblBGloss"_s, u"Glosses for Hebrew/Greek:"_s, true);
    auto* chkBGloss = b.Chk(u"chkBGloss"_s, u"Show Glosses (possible glosses, please examine context)"_s, u"dbv.origgloss"_s, true, true);
    QLabel *lh = nullptr, *lg = nullptr, *lclr = nullptr;
    auto* cmbH = DctLine(b, u"cmbBGlossHDct"_s, u"Use the following Glosses module for Hebrew:"_s, 1, &lh);
    auto* cmbG = DctLine(b, u"cmbBGlossGDct"_s, u"Use the following Glosses module for Greek:"_s, 1, &lg);
    auto* pop = b.Chk(u"chkBGlossWordPopup"_s,
                      u"Show no link, just show in a popup the Gloss entry when mouse hovers over each word (if supported by module, else standard options apply)"_s,
                      u"dbv.origgloss.instead.popup"_s, true, true, 1);
    auto* first = b.Chk(u"chkBGlossFirstOnly"_s, u"First gloss only in Bible view for Lemma/Strongs (less expanded but faster)."_s,
                        u"dbv.origgloss.first.only"_s, true, true, 1);
    auto* ctrl = b.Chk(u"chkBGlossCTRL"_s, u"Show Gloss on a popup window only when CTRL is pressed"_s, u"dbv.origgloss.ctrl"_s, false, false, 1);
    auto [clr, size] = b.ClrSize(u"clrBGloss"_s, u"Color and Relative font size of text for glosses:"_s, u"dbv.origgloss.color"_s,
                                 0, 0, u"cmbBGlossFontSize"_s, u"dbv.origgloss.font.size"_s, 1, &lclr);
    // These three are found out in CanRead and used in Rules. They are shared because both
    // closures outlive this function and must see the same values; until CanRead has run, the page
    // counts as not ready.
    auto ready = std::make_shared<bool>(false);
    auto lowMem = std::make_shared<bool>(false);
    auto interl = std::make_shared<bool>(false);
    // The page can be used only when "general" says that glosses are there for Hebrew or for
    // Greek; one of the two is enough. The heading changes with the answer, so that a page with
    // everything disabled also says what has to be installed.
    b.page->CanRead = [=](const TOptionsContext& ctx) {
        *ready = ctx.ini->ReadBool(u"general"_s, u"gloss.hebrew"_s, false) || ctx.ini->ReadBool(u"general"_s, u"gloss.greek"_s, false);
        *interl = ctx.interlinear;
        *lowMem = (g_Hebrew && g_Hebrew->LowMemory()) || (g_Greek && g_Greek->LowMemory());
        lblBGloss->setText(*ready ? RcOr(u"rc_bibleview_opts_pgBibleGloss_lblBGloss_caption"_s, u"Glosses for Hebrew/Greek:"_s)
                                  : RcOr(u"rc_bibleview_opts_pgBibleGloss_lblGlossAddTitles_caption"_s,
                                          u"Get Hebrew/Greek Database.qvdb from Add Titles to enable Glosses"_s));
        return *ready;
    };
    // Each list takes the glosses of its own language and those for both, and only modules of the
    // dictionary type. There is no shared key for glosses, so an unset choice goes on to the
    // program's default module.
    AttachDctChoices(b.page, {{cmbH, u"dbv.origgloss.h.dct"_s, QString(),
                               [](const TqVDictionary* d) { return d->IsGlossH() || d->IsGloss(); },
                               [] { return gModules->GetAGlossHModule(u"general"_s); }, true},
                              {cmbG, u"dbv.origgloss.g.dct"_s, QString(),
                               [](const TqVDictionary* d) { return d->IsGlossG() || d->IsGloss(); },
                               [] { return gModules->GetAGlossGModule(u"general"_s); }, true}});
    b.page->Rules = [=, clr = clr, size = size] {
        // Without gloss data even the main box is disabled. The early return keeps the rules below
        // from enabling parts of the page again.
        if (!*ready) {
            EnableAll({chkBGloss, cmbH, cmbG, lh, lg, pop, first, ctrl, clr, lclr, size}, false);
            return;
        }
        // Enabled explicitly, because a pass made while the data was missing may have disabled it
        // and nothing else here would bring it back.
        chkBGloss->setEnabled(true);
        size->setEnabled(true);
        const bool on = chkBGloss->isChecked();
        EnableAll({cmbH, cmbG, lh, lg, clr, lclr, ctrl, first}, on);
        // The popup choice needs more than the main box: with a language database in low memory
        // mode it is offered only for the interlinear view.
        pop->setEnabled(on && (*interl || !*lowMem));
    };
    QObject::connect(chkBGloss, &QCheckBox::toggled, b.page, [p = b.page] { p->ApplyRules(); });
    return b.page;
}

TOptionsPage* BuildPgStrong(TfrmOptions* dlg)
{
    TBuilder b(dlg, u"pgBibleStrong"_s);
    ModeCaption(b, u"lblBStrongs"_s, u"Strong's numbers"_s);
    auto* chkBStrongs = b.Chk(u"chkBStrongs"_s, u"Show Strong's numbers"_s, u"dbv.strongs"_s, true, true);
    QLabel *lh = nullptr, *lg = nullptr, *lclr = nullptr;
    auto* cmbH = DctLine(b, u"cmbBStrongsHDct"_s, u"Use the following dictionary module to lookup Strong's [H]ebrew numbers:"_s, 1, &lh);
    auto* cmbG = DctLine(b, u"cmbBStrongsGDct"_s, u"Use the following dictionary module to lookup Strong's [G]reek numbers:"_s, 1, &lg);
    auto [clr, size] = b.ClrSize(u"clrBStrongs"_s, u"Color and Relative font size of text for Strong's numbers:"_s,
                                 u"dbv.strongs.color"_s, 4099657, 4099657, u"cmbBStrongsFontSize"_s, u"dbv.strongs.font.size"_s, 1, &lclr);
    auto* instead = b.Chk(u"chkBStrongsInstead"_s, u"Instead of showing the Strong's number, show:"_s, u"dbv.strongs.instead"_s, false, false, 1);
    // The two options and the text field form a small grid, so that the field stands beside the
    // option it belongs to. The box is also the common parent that makes the two buttons exclude
    // each other.
    auto* box = new QWidget(b.page);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    auto* optText = b.Opt(u"optBStrongsInsteadText"_s, u"the following letter/text:"_s, 0, box);
    auto* optOrig = b.Opt(u"optBStrongsInsteadOrig"_s, u"original word (only if supported by Strong's dictionary module)"_s, 0, box);
    // Edit binds the field but does not place it, so it can be moved into the box and the grid.
    auto* txt = b.Edit(u"txtBStrongsInstead"_s, u"dbv.strongs.instead.text"_s, u"S"_s, 10);
    txt->setParent(box);
    grid->addWidget(optText, 0, 0);
    grid->addWidget(txt, 0, 1, Qt::AlignLeft);
    grid->addWidget(optOrig, 1, 0, 1, 2);
    grid->setColumnStretch(1, 1);
    b.Add(box, 2);
    // The original word is the true value although its button stands second; the letter or text is
    // false and the default.
    b.Bind({TOptBinding::BoolPair, optOrig, optText, u"dbv.strongs.instead.orig"_s, false, false});
    auto* origFont = b.Chk(u"chkUseOrigFont"_s, u"Use Greek/Hebrew font for original word"_s, u"dbv.strongs.use.orig.font"_s, true, false, 3);
    auto* pop = b.Chk(u"chkBStrongWordPopup"_s,
                      u"Show no link, just show in a popup the Strong's entry when mouse hovers over each word (if supported by module, else standard options apply) - SHIFT+S to toggle"_s,
                      u"dbv.strongs.instead.popup"_s, false, true, 1);
    auto* ctrl = b.Chk(u"chkBStrongsCTRL"_s, u"Show Strong's definitions on a popup window only when CTRL is pressed"_s, u"dbv.strongs.ctrl"_s, false, false, 1);
    AdvancedLink(b, u"lblBStrongMorphAdvanced"_s, u"Global override for each Bible: Set separate Strong's dictionaries..."_s);
    // Both lists fall back on "dbv.strongs.dct" while their own key is unset, so one stored
    // dictionary can serve Hebrew and Greek until each has a choice of its own.
    AttachDctChoices(b.page, {{cmbH, u"dbv.strongs.h.dct"_s, u"dbv.strongs.dct"_s,
                               [](const TqVDictionary* d) { return d->IsStrongsH(); },
                               [] { return gModules->GetAStrongsHModule(u"general"_s); }, false},
                              {cmbG, u"dbv.strongs.g.dct"_s, u"dbv.strongs.dct"_s,
                               [](const TqVDictionary* d) { return d->IsStrongsG(); },
                               [] { return gModules->GetAStrongsGModule(u"general"_s); }, false}});
    // The order follows the dependence: the main box sets the state of "instead", On(instead) then
    // sets that of the two options, and On(optOrig) that of the font box. Switching Strong's
    // numbers off thus disables the whole chain in one pass, with all the check marks kept.
    b.page->Rules = [=, clr = clr] {
        const bool on = chkBStrongs->isChecked();
        EnableAll({cmbH, cmbG, lh, lg, clr, lclr, instead, ctrl, pop}, on);
        EnableAll({optText, optOrig, txt}, On(instead));
        origFont->setEnabled(On(optOrig));
    };
    for (QAbstractButton* c : std::initializer_list<QAbstractButton*>{chkBStrongs, instead, optOrig, optText})
        QObject::connect(c, &QAbstractButton::toggled, b.page, [p = b.page] { p->ApplyRules(); });
    return b.page;
}

TOptionsPage* BuildPgMorph(TfrmOptions* dlg)
{
    TBuilder b(dlg, u"pgBibleMorph"_s);
    ModeCaption(b, u"lblBMorph"_s, u"Morphology"_s);
    auto* chkBMorph = b.Chk(u"chkBMorph"_s, u"Show morphology codes"_s, u"dbv.morph"_s, true, true);
    QLabel *l = nullptr, *lclr = nullptr;
    auto* cmb = DctLine(b, u"cmbBMorphDct"_s, u"Use the following dictionary module to lookup morphological codes:"_s, 1, &l);
    auto [clr, size] = b.ClrSize(u"clrBMorph"_s, u"Color and Relative font size of text for morphology codes:"_s,
                                 u"dbv.morph.color"_s, 11501569, 11501569, u"cmbBMorphFontSize"_s, u"dbv.morph.font.size"_s, 1, &lclr);
    auto* instead = b.Chk(u"chkBMorphInstead"_s, u"Instead of showing morphological codes, show the following:"_s, u"dbv.morph.instead"_s, false, false, 1);
    auto* txt = b.Edit(u"txtBMorphInstead"_s, u"dbv.morph.instead.text"_s, u"M"_s, 10);
    b.Add(txt, 2);
    auto* pop = b.Chk(u"chkBMorphWordPopup"_s,
                      u"Show no link, just show in a popup the morphological data when mouse hovers over each word (if supported by module, else standard fall back to other options) - SHIFT+M to toggle"_s,
                      u"dbv.morph.instead.popup"_s, false, true, 1);
    auto* ctrl = b.Chk(u"chkBMorphCTRL"_s, u"Show morphological  code descriptions on a popup window only when CTRL is pressed"_s,
                       u"dbv.morph.ctrl"_s, false, false, 1);
    AdvancedLink(b, u"lblBStrongMorphAdvanced2"_s, u"Global override for each Bible: Set separate Morph dictionaries..."_s);
    // Morphology has one list for both languages and no shared key, so an unset choice goes
    // straight on to the program's default module.
    AttachDctChoices(b.page, {{cmb, u"dbv.morph.dct"_s, QString(), [](const TqVDictionary* d) { return d->IsMorphs(); },
                               [] { return gModules->GetAMorphModule(u"general"_s); }, false}});
    // "instead" gets its state from the main box first, as On reads it in the next line to decide
    // about the text field.
    b.page->Rules = [=, clr = clr, size = size] {
        EnableAll({cmb, l, clr, lclr, size, instead, ctrl, pop}, chkBMorph->isChecked());
        txt->setEnabled(On(instead));
    };
    for (QCheckBox* c : {chkBMorph, instead})
        QObject::connect(c, &QCheckBox::toggled, b.page, [p = b.page] { p->ApplyRules(); });
    return b.page;
}

TOptionsPage* BuildPgLemma(TfrmOptions* dlg)
{
    TBuilder b(dlg, u"pgLemma"_s);
    ModeCaption(b, u"lblBLemma"_s, u"Lemma"_s);
    auto* chkBLemma = b.Chk(u"chkBLemma"_s, u"Show Lemma"_s, u"dbv.lemma"_s, true, true);
    // One caption pointer for each of the two lists and one for each of the two colour rows; the
    // rules switch the captions together with their controls.
    QLabel *lh = nullptr, *lg = nullptr, *lclr = nullptr, *ltclr = nullptr;
    auto* cmbH = DctLine(b, u"cmbBLemmaHDct"_s, u"Use the following dictionary module to lookup Hebrew Lemma:"_s, 1, &lh);
    auto* cmbG = DctLine(b, u"cmbBLemmaGDct"_s, u"Use the following dictionary module to lookup Greek Lemma:"_s, 1, &lg);
    auto [clr, size] = b.ClrSize(u"clrBLemma"_s, u"Color and Relative font size of text for Lemma:"_s, u"dbv.lemma.color"_s,
                                 12214161, 8388736, u"cmbBLemmaFontSize"_s, u"dbv.lemma.font.size"_s, 1, &lclr);
    auto* instead = b.Chk(u"chkBLemmaInstead"_s, u"Instead of showing the Lemma, show:"_s, u"dbv.lemma.instead"_s, false, false, 1);
    auto* txt = b.Edit(u"txtBLemmaInstead"_s, u"dbv.lemma.instead.text"_s, u"L"_s, 10);
    b.Add(txt, 2);
    auto* pop = b.Chk(u"chkBLemmaWordPopup"_s,
                      u"Show no link, just show in a popup the Lemma entry when mouse hovers over each word (if supported by module, else standard options apply) - SHIFT+L to toggle"_s,
                      u"dbv.lemma.instead.popup"_s, false, true, 1);
    auto* ctrl = b.Chk(u"chkBLemmaCTRL"_s, u"Show Lemma definitions on a popup window only when CTRL is pressed"_s, u"dbv.lemma.ctrl"_s, false, false, 1);
    auto* origFont = b.Chk(u"chklemmaUseOrigFont"_s, u"Use Hebrew/Greek font instead of Bible font."_s, u"dbv.lemma.use.orig.font"_s, false, false, 1);
    b.Space();
    ModeCaption(b, u"lblBLemTransl"_s, u"Lemma Transliteration"_s);
    auto* chkT = b.Chk(u"chkBLemTransl"_s, u"Show Lemma Transliteration"_s, u"dbv.lemtransl"_s, true, true);
    auto [tclr, tsize] = b.ClrSize(u"clrBLemTransl"_s, u"Color and Relative font size of text for lemma transliteration:"_s,
                                   u"dbv.lemtransl.color"_s, 3107669, 32896, u"cmbBLemTranslFontSize"_s, u"dbv.lemtransl.font.size"_s, 1, &ltclr);
    auto* tpop = b.Chk(u"chkBLemTranslWordPopup"_s,
                       u"show no link, just show in a popup the Lemma entry when mouse hovers over each word (if supported by module)"_s,
                       u"dbv.lemtransl.instead.popup"_s, false, true, 1);
    auto* tctrl = b.Chk(u"chkBLemTranslCTRL"_s, u"Show Lemma Transliteration definitions on a popup window only when CTRL is pressed"_s,
                        u"dbv.lemtransl.ctrl"_s, false, false, 1);
    auto* tfont = b.Chk(u"chkLemtranslUseNonBiblicalFont"_s, u"Use Non-Biblical elements font"_s, u"dbv.lemtransl.use.non-biblical.font"_s, false, false, 1);
    AdvancedLink(b, u"lblBStrongMorphAdvanced3"_s, u"Global override for each Bible: Set separate Lemma dictionaries..."_s);
    // Dictionaries of Strong's numbers are offered beside the lemma dictionaries proper, so each
    // list here can be longer than the one on the Strong's page.
    AttachDctChoices(b.page, {{cmbH, u"dbv.lemma.h.dct"_s, u"dbv.lemma.dct"_s,
                               [](const TqVDictionary* d) { return d->IsStrongsH() || d->IsLemmaH(); },
                               [] { return gModules->GetALemmaHModule(u"general"_s); }, false},
                              {cmbG, u"dbv.lemma.g.dct"_s, u"dbv.lemma.dct"_s,
                               [](const TqVDictionary* d) { return d->IsStrongsG() || d->IsLemmaG(); },
                               [] { return gModules->GetALemmaGModule(u"general"_s); }, false}});
    // The page has two independent halves, lemma and lemma transliteration. Only the text field
    // depends on two boxes, the lemma box and "instead", and so it is asked for after "instead"
    // has been set.
    b.page->Rules = [=, clr = clr, size = size, tclr = tclr, tsize = tsize] {
        EnableAll({cmbH, cmbG, lh, lg, clr, lclr, size, ctrl, instead, pop, origFont}, chkBLemma->isChecked());
        txt->setEnabled(On(instead));
        EnableAll({tclr, ltclr, tsize, tpop, tctrl, tfont}, chkT->isChecked());
    };
    for (QCheckBox* c : {chkBLemma, instead, chkT})
        QObject::connect(c, &QCheckBox::toggled, b.page, [p = b.page] { p->ApplyRules(); });
    return b.page;
}

// ---- pgBibleXRefsFootnotes ----

void FillXrefsList(QListWidget* lst, const QStringList& userIds, const QStringList& titles)
{
    lst->clear();
    // Each row carries an id and a kind. The kind is "u" for a user's set, known by its id, and
    // "b" for the set inside a Bible, known by the Bible's title. Both stand in one list but are
    // stored under two keys, and CheckedOfKind sorts them out again.
    auto add = [&](const QString& text, const QString& kind, const QString& id, bool checked) {
        auto* it = new QListWidgetItem(text, lst);
        it->setData(Qt::UserRole, id);
        it->setData(Qt::UserRole + 1, kind);
        it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
        it->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    };
    if (g_UserDataManager)
        for (int i = 0; i < g_UserDataManager->GetXRefsCount(); ++i) {
            TBXrefs* x = g_UserDataManager->GetXRefs(i);
            add(x->Description(), u"u"_s, x->ID(), userIds.contains(x->ID()));
        }
    // A Bible is recognised by its title without regard to case, while the ids of the user's sets
    // above have to match exactly.
    if (g_volMgr)
        for (TVolume* v : g_volMgr->allVolumes())
            if (v->HasXRefs())
                add(v->Description, u"b"_s, v->Title,
                    std::any_of(titles.begin(), titles.end(), [&](const QString& t) { return t.compare(v->Title, Qt::CaseInsensitive) == 0; }));
}

QStringList CheckedOfKind(const QListWidget* lst, const QString& kind)
{
    // Picks the checked rows of one kind, in row order; the other kind is left for a second call.
    QStringList out;
    for (int i = 0; i < lst->count(); ++i)
        if (lst->item(i)->checkState() == Qt::Checked && lst->item(i)->data(Qt::UserRole + 1).toString() == kind)
            out << lst->item(i)->data(Qt::UserRole).toString();
    return out;
}

QStringList BarList(const QString& v)
{
    // Splits with the same call and flag as ReadDctSets, so the lists between bars are taken apart
    // in one way throughout.
    QStringList l;
    GlobalUtils::SplitStringW(v, u'|', l, true);
    return l;
}

TOptionsPage* BuildPgXrefs(TfrmOptions* dlg)
{
    TBuilder b(dlg, u"pgBibleXRefsFootnotes"_s);
    b.Label(u"lblBFootnotesTitle"_s, u"Footnotes"_s, true);
    auto* chkF = b.Chk(u"chkBFootnotes"_s, u"Show translator's footnotes/inline notes"_s, u"dbv.footnotes"_s, true);
    // The stored value is the position of the entry, so the order of these five texts is part of
    // the format.
    auto* cmbF = b.IndexList(u"cmbBFootnotes"_s, {u"As links (when mouse moves over the links, the note appears)"_s, u"Inline with the text"_s,
                                                  u"After each verse"_s, u"After each verse in a new line"_s, u"At the end of the chapter"_s},
                             u"dbv.footnotes.pos"_s, 0);
    QLabel* lposF = nullptr;
    b.Line(u"lblBFootnotesPos"_s, u"Position:"_s, {cmbF}, 1, &lposF);
    QLabel* lclrF = nullptr;
    auto* clrF = b.Clr(u"clrBFootnotes"_s, u"Text color for footnotes:"_s, u"dbv.footnotes.color"_s, 4227327, 4227327, 1, &lclrF);
    b.Space();
    b.Label(u"lblBXrefsTitle"_s, u"Cross-references"_s, true);
    auto* chkX = b.Chk(u"chkBXrefs"_s, u"Show cross-references"_s, u"dbv.xrefs"_s, true);
    auto* cmbX = b.IndexList(u"cmbBXRefs"_s, {u"As links marked with a star, inline the verse"_s,
                                              u"As links with the full verse reference, inline the verse (if supported by module)"_s,
                                              u"At the end of each verse (using a numeric index in the verse)"_s,
                                              u"At the end of each verse with no index in the verse"_s},
                             u"dbv.xrefs.pos"_s, 0);
    QLabel* lposX = nullptr;
    b.Line(u"lblBXRefsPos"_s, u"Position:"_s, {cmbX}, 1, &lposX);
    QLabel* lclrX = nullptr;
    auto* clrX = b.Clr(u"clrBXrefs"_s, u"Text color for cross-references:"_s, u"dbv.xrefs.color"_s, 16744448, 16744448, 1, &lclrX);
    auto* merge = b.Chk(u"chkBXRefsMerge"_s, u"Merge original cross-references when displaying inline as links"_s, u"dbv.xrefs.merge"_s, true, false, 1);
    auto* bidi = b.Chk(u"chkBXRefsBidi"_s, u"Cross-references are bi-directional "_s, u"dbv.xrefs.bidi"_s, true, false, 1);
    auto* back = b.Edit(u"txtBXrefsBackChar"_s, u"dbv.xrefs.back.pattern"_s, u"[%s]"_s, 12);
    QLabel* lback = nullptr;
    b.Line(u"lblBXrefsBackChar"_s, u"Format of back-referencing cross-references:"_s, {back}, 2, &lback);
    auto* ctrl = b.Chk(u"chkBXrefsCTRL"_s, u"Show cross-references on a popup window only when CTRL is pressed"_s, u"dbv.xrefs.ctrl"_s, false, false, 1);
    auto* overlay = b.Chk(u"chkBXrefsOverlay"_s, u"Overlay the following set(s) of cross-references:"_s, u"dbv.xrefs.overlay"_s, true, false, 1);
    auto [always, only] = b.Pair(u"optBXrefsOverlayAlways"_s, u"overlay always"_s, u"optBXrefsOverlayOnly"_s,
                                 u"overlay only if the module does not have xrefs of its own"_s, u"dbv.xrefs.overlay.always"_s, true, 2);
    auto* hide = b.Chk(u"chkBXrefsHideOriginal"_s, u"hide original xrefs (if any)"_s, u"dbv.xrefs.overlay.hide.original"_s, false, false, 3);
    auto* lblSets = b.Label(u"lblBXrefsSets"_s, u"Select xrefs sets:"_s);
    // Two indent steps given as a margin, to line the caption up with the list below, which Add
    // indents by two.
    lblSets->setContentsMargins(40, 0, 0, 0);
    auto* lst = ModuleList(b.page, u"lstBXrefs"_s, false);
    b.Add(lst, 2);
    auto* organize = new QPushButton(u"Organize..."_s, b.page);
    organize->setObjectName(u"cmdOrganizeXrefs"_s);
    b.Line(QString(), QString(), {organize}, 2);
    auto readLists = [=](const TOptionsContext& ctx) {
        FillXrefsList(lst, BarList(ctx.ini->ReadString(ctx.section, u"dbv.xrefs.overlay.userlist"_s, QString())),
                      BarList(ctx.ini->ReadString(ctx.section, u"dbv.xrefs.overlay.list"_s, QString())));
    };
    b.page->AfterRead = readLists;
    // The check marks are collected before the organiser opens, because filling the list again
    // builds new rows. A set deleted meanwhile simply gets no row, and a new one appears
    // unchecked.
    QObject::connect(organize, &QPushButton::clicked, b.page, [=] {
        const QStringList users = CheckedOfKind(lst, u"u"_s);
        const QStringList bibles = CheckedOfKind(lst, u"b"_s);
        if (TfrmOptions::OnOrganizeXrefs)
            TfrmOptions::OnOrganizeXrefs();
        // The sets may have changed: list them again, keeping the checks.
        FillXrefsList(lst, users, bibles);
    });
    b.page->Write = [=](const TOptionsContext& ctx) {
        ctx.ini->WriteString(ctx.section, u"dbv.xrefs.overlay.userlist"_s, CheckedOfKind(lst, u"u"_s).join(u'|'));
        ctx.ini->WriteString(ctx.section, u"dbv.xrefs.overlay.list"_s, CheckedOfKind(lst, u"b"_s).join(u'|'));
    };
    b.page->Rules = [=, always = always, only = only] {
        EnableAll({cmbF, lposF, clrF, lclrF}, chkF->isChecked());
        const bool x = chkX->isChecked();
        EnableAll({cmbX, lposX, clrX, lclrX, bidi, ctrl, overlay}, x);
        // Merging applies only to links marked with a star, the first position in the list. This
        // is why the rules must run again when the position changes, not only when a box is
        // toggled.
        merge->setEnabled(x && cmbX->currentIndex() == 0);
        EnableAll({back, lback}, On(bidi));
        // Asked after the overlay box has been enabled or disabled above, so switching all
        // cross-references off also disables the sets.
        const bool ov = On(overlay);
        EnableAll({lst, lblSets, always, only}, ov);
        // Without an organiser bound by the main window the button would do
        // nothing: it stays disabled then.
        organize->setEnabled(ov && bool(TfrmOptions::OnOrganizeXrefs));
        // Hiding the original references makes sense only when the sets are laid over a Bible that
        // has its own, that is, with "overlay always".
        hide->setEnabled(ov && always->isChecked());
    };
    for (QAbstractButton* c : std::initializer_list<QAbstractButton*>{chkF, chkX, bidi, overlay, always, only})
        QObject::connect(c, &QAbstractButton::toggled, b.page, [p = b.page] { p->ApplyRules(); });
    // This list is no button and so is missing from the loop above; without the connection the
    // merge box would keep the state of the previous position.
    QObject::connect(cmbX, &QComboBox::currentIndexChanged, b.page, [p = b.page] { p->ApplyRules(); });
    return b.page;
}

// ---- pgCmtLinks, pgBibleInlineCmts ----

TOptionsPage* BuildPgCmtLinks(TfrmOptions* dlg)
{
    TBuilder b(dlg, u"pgCmtLinks"_s);
    auto* chk = b.Chk(u"chkBCmtLinks"_s, u"Show commentary links after each verse"_s, u"dbv.cmt.links"_s, true);
    auto* cmb = b.IndexList(u"cmbBCmtLinksPopup"_s, {u"Never"_s, u"when the mouse moves over the commentary link"_s,
                                                     u"when the mouse moves over the commentary link and CTRL is pressed"_s},
                            u"dbv.cmt.links.popup"_s, 2);
    // The caption is made after the list but before the list is placed, so it stands above it. The
    // indent is one step, as for the list.
    auto* lcmb = b.Label(u"lblBCmtLinksPopup"_s, u"Show the content of the commentary in a popup window:"_s);
    lcmb->setContentsMargins(20, 0, 0, 0);
    b.Add(cmb, 1);
    QLabel* lclr = nullptr;
    auto* clr = b.Clr(u"clrBCmtLinks"_s, u"Color of text for commentary links:"_s, u"dbv.cmt.links.color"_s, 32896, 32896, 1, &lclr);
    auto [all, given] = b.Pair(u"optBAllCmtLinks"_s, u"Lookup all available commentaries"_s, u"optBGivenCmtLinks"_s,
                               u"Lookup only specific commentaries"_s, u"dbv.cmt.links.all"_s, true, 1);
    auto* llst = b.Label(u"lblBCmtLinksList"_s, u"Check the commentaries that you want to lookup (drag with the mouse to rearrange):"_s);
    llst->setContentsMargins(40, 0, 0, 0);
    auto* lst = ModuleList(b.page, u"lstBCmtLinks"_s, true);
    b.Add(lst, 2);
    b.page->AfterRead = [=](const TOptionsContext& ctx) {
        // Only modules that can follow a verse are offered. The stored ids come first and in their
        // stored order, which here is the order the user has dragged them into.
        FillModuleCheckList(lst, gModules ? gModules->GetModulesWithVerseSync() : TModules(),
                            FromCommaText(ctx.ini->ReadString(ctx.section, u"dbv.cmt.links.list"_s, QString())));
    };
    b.page->Write = [=](const TOptionsContext& ctx) {
        ctx.ini->WriteString(ctx.section, u"dbv.cmt.links.list"_s, ToCommaText(CheckedIds(lst)));
    };
    b.page->Rules = [=, all = all, given = given] {
        const bool on = chk->isChecked();
        EnableAll({cmb, lcmb, clr, lclr, all, given}, on);
        // The list is in use only for the choice of specific commentaries; its check marks are
        // kept and still written while all are looked up.
        EnableAll({lst, llst}, on && given->isChecked());
    };
    for (QAbstractButton* c : std::initializer_list<QAbstractButton*>{chk, all, given})
        QObject::connect(c, &QAbstractButton::toggled, b.page, [p = b.page] { p->ApplyRules(); });
    return b.page;
}

TOptionsPage* BuildPgInlineCmts(TfrmOptions* dlg)
{
    TBuilder b(dlg, u"pgBibleInlineCmts"_s);
    auto* chk = b.Chk(u"chkBCmts"_s, u"Show inline commentaries"_s, u"dbv.inline.cmts"_s, false);
    auto [after, beside] = b.Pair(u"optBCmtsAfter"_s, u"After each verse"_s, u"optBCmtsBeside"_s,
                                  u"at the right of each verse (table)"_s, u"dbv.inline.cmts.after"_s, false, 1);
    auto* merge = b.Chk(u"chkBCmtMerge"_s, u"merge empty cells for Bible text"_s, u"dbv.inline.cmts.merge"_s, false, false, 2);
    auto* indent = b.Edit(u"edtBCmtIdent"_s, u"dbv.inline.cmts.indent"_s, u"25"_s, 2);
    // Two digits at most, so the indent is between 0 and 99 pixels.
    indent->setValidator(new QIntValidator(0, 99, indent));
    QLabel* lind = nullptr;
    b.Line(u"lblBCmtIdent"_s, u"Left and right indent of commentary text (pixels):"_s, {indent}, 1, &lind);
    auto* useBack = b.Chk(u"chkBCmtBackcolor"_s, u"Use background/alternate color of commentary text:"_s, u"dbv.inline.cmts.use.backcolor"_s, true, false, 1);
    auto* clrBack = b.Clr(u"clrBCmtBack"_s, QString(), u"dbv.inline.cmts.backcolor"_s, 16776434, 16776434, 2);
    auto* title = b.Chk(u"chkBCmtsTitle"_s, u"Show title before each entry"_s, u"dbv.inline.cmts.title"_s, true, false, 1);
    QLabel *lbt = nullptr, *ltt = nullptr;
    auto* clrBT = b.Clr(u"clrBCmtBackTitle"_s, u"Background color of title:"_s, u"dbv.inline.cmts.backcolor.title"_s, 14543078, 14543078, 2, &lbt);
    auto* clrT = b.Clr(u"clrBCmtTitle"_s, u"Text color for title:"_s, u"dbv.inline.cmts.color.title"_s, 32768, 32768, 2, &ltt);
    auto* lighten = b.Chk(u"chkBCmtLighten"_s, u"Lighten color of commentary text:"_s, u"dbv.inline.cmts.lighten"_s, false, false, 1);
    // The binding stores the position, not the percentage: 0 stands for "10%" and 4 for "50%".
    QStringList perc;
    for (int i = 10; i <= 90; i += 10)
        perc << u"%1%"_s.arg(i);
    auto* cmbL = b.IndexList(u"cmbBCmtLighten"_s, perc, u"dbv.inline.cmts.lightenper"_s, 0);
    b.Add(cmbL, 2);
    auto* header = b.Chk(u"chkBCmtsHeader"_s, u"Show floating header "_s, u"dbv.inline.cmts.header"_s, true, false, 1);
    auto* llst = b.Label(u"lblBInlineCmts"_s, u"Show the following commentaries inline with the text (drag with the mouse to rearrange):"_s);
    llst->setContentsMargins(20, 0, 0, 0);
    auto* lst = ModuleList(b.page, u"lstBInlineCmts"_s, true);
    b.Add(lst, 1);
    b.page->AfterRead = [=](const TOptionsContext& ctx) {
        // All commentaries are offered here, by their type alone, whereas the page of commentary
        // links goes by verse synchronisation.
        TModules cmts;
        for (TModule* m : AllModules())
            if (m->GetModType() == mtCmt)
                cmts << m;
        FillModuleCheckList(lst, cmts, FromCommaText(ctx.ini->ReadString(ctx.section, u"dbv.inline.cmts.list"_s, QString())));
    };
    b.page->Write = [=](const TOptionsContext& ctx) {
        ctx.ini->WriteString(ctx.section, u"dbv.inline.cmts.list"_s, ToCommaText(CheckedIds(lst)));
    };
    b.page->Rules = [=, after = after, beside = beside] {
        const bool on = chk->isChecked();
        EnableAll({after, beside, lst, llst, indent, lind, useBack, title, lighten, header}, on);
        // Merging empty cells concerns the table that sets commentaries beside the verses; after
        // each verse there are no cells to merge.
        merge->setEnabled(on && beside->isChecked());
        // The three boxes asked here were enabled or disabled in the first step, so their
        // dependent controls follow the main box too.
        clrBack->setEnabled(On(useBack));
        EnableAll({clrBT, clrT, lbt, ltt}, On(title));
        cmbL->setEnabled(On(lighten));
    };
    for (QAbstractButton* c : std::initializer_list<QAbstractButton*>{chk, after, beside, useBack, title, lighten})
        QObject::connect(c, &QAbstractButton::toggled, b.page, [p = b.page] { p->ApplyRules(); });
    return b.page;
}

// ---- pgBibleDcts ----

TOptionsPage* BuildPgDcts(TfrmOptions* dlg)
{
    TBuilder b(dlg, u"pgBibleDcts"_s);
    auto* chk = b.Chk(u"chkBDcts"_s, u"Lookup words in dictionaries as mouse moves over Bible viewer"_s, u"dbv.lookup"_s, false);
    auto [same, separate] = b.Pair(u"optBDctsSame"_s, u"Use the same dictionaries set for all Bible modules"_s, u"optBDctsSeparate"_s,
                                   u"Use separate dictionaries sets for one or more Bible modules"_s, u"dbv.lookup.same"_s, true, 1);
    auto* lemma = b.Chk(u"chkBDctsUseLemma"_s, u"If there is a Lemma for the word, use it instead"_s, u"dbv.lookup.lemma"_s, true, false, 1);
    auto* ctrl = b.Chk(u"chkBDctsCtrl"_s, u"Show definitions only when CTRL is pressed"_s, u"dbv.lookup.ctrl"_s, false, false, 1);
    auto* all = b.Chk(u"chkBDctsAll"_s, u"If more than one dictionaries match, show all of them, not just the first one"_s, u"dbv.lookup.all"_s, false, false, 1);
    auto* books = b.Chk(u"chkBDctsBooksAlso"_s, u"Show non-dictionaries also"_s, u"dbv.non.dcts.also"_s, true, false, 1);
    auto* cmb = b.List(u"cmbBDcts"_s, {RcOr(u"rc_all_modules"_s, u"All modules"_s)});
    // The first entry stands for all modules and carries the reserved owner name as data, so
    // showSet and the handler of the check marks need no special case for it.
    cmb->setItemData(0, AllVolumes);
    QLabel* lcmb = nullptr;
    b.Line(u"lblBDcts"_s, u"For this module..."_s, {cmb}, 1, &lcmb);
    auto* llst = b.Label(u"lblBDcts2"_s, u"...lookup words in these dictionaries:"_s);
    llst->setContentsMargins(20, 0, 0, 0);
    auto* lst = ModuleList(b.page, u"lstBDcts"_s, false);
    b.Add(lst, 1);
    b.Bind({TOptBinding::Index, cmb, nullptr, u"dbv.lookup.modsidx"_s, false, 0});
    // Setting a check mark from code sends itemChanged just as a click does. While this is true
    // the handler ignores the signal; otherwise showing a set row by row would write the
    // half-filled list back into it.
    auto filling = std::make_shared<bool>(false);

    auto showSet = [=] {
        *filling = true;
        // The list shows the set of one owner at a time, while all the sets are held in the
        // dialog's FDctsLookup. An owner without a set leaves ids empty, so all rows are
        // unchecked.
        const QString owner = cmb->currentIndex() >= 0 ? cmb->currentData().toString() : AllVolumes;
        QStringList ids;
        for (const auto& [o, list] : dlg->FDctsLookup)
            if (o.compare(owner, Qt::CaseInsensitive) == 0)
                ids = BarList(list);
        for (int i = 0; i < lst->count(); ++i)
            lst->item(i)->setCheckState(ids.contains(lst->item(i)->data(Qt::UserRole).toString()) ? Qt::Checked : Qt::Unchecked);
        *filling = false;
    };
    auto rebuildList = [=] {
        // The check marks are saved first, since the rows are about to be deleted, and given back
        // by id to the dictionaries that are still listed.
        const QStringList keep = CheckedIds(lst);
        *filling = true;
        TModules mods;
        // With "non-dictionaries also" checked, modules of another type are listed too if their
        // class is a dictionary.
        for (TModule* m : AllModules())
            if (m->GetModType() == mtDct || (books->isChecked() && dynamic_cast<TqVDictionary*>(m)))
                mods << m;
        // Used with no modules only to empty the list. The rows are then added here in the module
        // manager's order, checked or not, because the order has no meaning on this page and a row
        // should not move when it is checked.
        FillModuleCheckList(lst, TModules(), {});
        for (TModule* m : mods) {
            auto* it = new QListWidgetItem(m->Abbrev(), lst);
            it->setData(Qt::UserRole, m->ModuleID());
            it->setToolTip(m->GetFriendlyTitle());
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            it->setCheckState(keep.contains(m->ModuleID()) ? Qt::Checked : Qt::Unchecked);
        }
        *filling = false;
    };
    // Handed to the dialog so that the list can be rebuilt from outside this function.
    dlg->RebuildDictionaryList = rebuildList;
    // Tied to clicked and not to toggled, so only the user's own click rebuilds the list, not a
    // change of the box made by code while the settings are read.
    QObject::connect(books, &QCheckBox::clicked, b.page, rebuildList);
    // A click on a row goes into the dialog's sets at once, under the owner shown. The user can
    // therefore move from one Bible to the next without losing anything, and the file is written
    // only in Write.
    QObject::connect(lst, &QListWidget::itemChanged, b.page, [=] {
        if (*filling || cmb->currentIndex() < 0)
            return;
        const QString owner = cmb->currentData().toString();
        const QString list = CheckedIds(lst).join(u'|');
        auto& sets = dlg->FDctsLookup;
        // The owner is compared without regard to case, as ReadDctSets does, so an existing set is
        // changed and no second one arises under another spelling.
        auto it = std::find_if(sets.begin(), sets.end(), [&](const auto& s) { return s.first.compare(owner, Qt::CaseInsensitive) == 0; });
        if (it != sets.end())
            it->second = list;
        else
            sets.emplace_back(owner, list);
    });
    QObject::connect(cmb, &QComboBox::currentIndexChanged, b.page, showSet);

    b.page->BeforeRead = [=](const TOptionsContext&) {
        rebuildList();
        // Removing and adding entries can change the current index, which would call showSet with
        // the sets of the previous reading. The signals stay blocked until the end of this step.
        QSignalBlocker block(cmb);
        // The first entry, all modules, stays; the Bibles after it are listed anew. This happens
        // before the bindings are read, because the stored position of this list needs the entries
        // to be there.
        while (cmb->count() > 1)
            cmb->removeItem(1);
        if (g_volMgr)
            for (TVolume* v : g_volMgr->allVolumes())
                cmb->addItem(v->Title + u" - "_s + v->Description, v->Title);
    };
    b.page->AfterRead = [=](const TOptionsContext& ctx) {
        // Sets of Bibles not installed now are kept and written back.
        dlg->FDctsLookup = ReadDctSets(*ctx.ini, ctx.section);
    };
    b.page->Write = [=](const TOptionsContext& ctx) {
        std::vector<std::pair<QString, QString>> sets;
        // A set whose last dictionary was unchecked stays in memory with an empty list and is left
        // out here. With "d1|d2" for all modules and an empty list for one Bible, only the first
        // is written, as number 1.
        for (const auto& s : dlg->FDctsLookup)
            if (!s.second.isEmpty())
                sets.push_back(s);
        WriteDctSets(*ctx.ini, ctx.section, sets);
    };
    b.page->Rules = [=, same = same, separate = separate] {
        const bool on = chk->isChecked();
        EnableAll({same, separate, lemma, ctrl, all, books, lst, llst}, on);
        EnableAll({cmb, lcmb}, on && separate->isChecked());
        // One set for all means the first entry, so a Bible chosen before is given up. The list is
        // disabled at the same time, and the entry shown then tells whose set is below.
        if (same->isChecked() && cmb->currentIndex() != 0)
            cmb->setCurrentIndex(0);
        // Called even when the index has not moved, because no signal comes then although the sets
        // may have just been read; this is how a fresh reading reaches the rows.
        showSet();
    };
    for (QAbstractButton* c : std::initializer_list<QAbstractButton*>{chk, same, separate})
        QObject::connect(c, &QAbstractButton::toggled, b.page, [p = b.page] { p->ApplyRules(); });
    return b.page;
}

// ---- Ordered lists ----

QListWidget* OrderList(TBuilder& b, const QString& name, QPushButton*& up, QPushButton*& down, const QString& upName,
                       const QString& downName)
{
    auto* lst = new QListWidget(b.page);
    lst->setObjectName(name);
    lst->setMinimumHeight(120);
    // The two buttons go back to the caller through the references, but moving and enabling are
    // fully set up here, so a page only has to fill the list.
    up = new QPushButton(u"move up"_s, b.page);
    up->setObjectName(upName);
    down = new QPushButton(u"move down"_s, b.page);
    down->setObjectName(downName);
    auto* row = b.Row(1);
    row->addWidget(lst, 1);
    auto* col = new QVBoxLayout;
    col->addWidget(up);
    col->addWidget(down);
    col->addStretch(1);
    row->addLayout(col);
    auto update = [lst, up, down] {
        // The current row is -1 when none is selected, and both buttons are disabled then. The
        // first row cannot go up and the last cannot go down.
        const int r = lst->currentRow();
        up->setEnabled(r > 0);
        down->setEnabled(r >= 0 && r < lst->count() - 1);
    };
    auto move = [lst, update](int delta) {
        const int r = lst->currentRow();
        const int to = r + delta;
        if (r < 0 || to < 0 || to >= lst->count())
            return;
        // The same item is taken out and put back, so its number and its check mark travel with
        // it. Moving row 1 down to 2 works with the plain target index: once the item is out, the
        // old row 2 is at 1, and inserting at 2 lands behind it.
        QListWidgetItem* it = lst->takeItem(r);
        lst->insertItem(to, it);
        // The selection follows the moved entry, so repeated clicks carry it on. The buttons are
        // updated explicitly afterwards, as the entry may just have reached an end of the list.
        lst->setCurrentRow(to);
        update();
    };
    QObject::connect(lst, &QListWidget::currentRowChanged, lst, update);
    QObject::connect(up, &QPushButton::clicked, lst, [move] { move(-1); });
    QObject::connect(down, &QPushButton::clicked, lst, [move] { move(1); });
    // The list is still empty here, so both buttons start out disabled.
    update();
    return lst;
}

QString ListOrder(const QListWidget* lst)
{
    // The numbers are written one after the other without a separator: rows numbered 3, 1, 4, 2
    // give "3142". This works only for single digits; NormalizeDigitOrder reads the text back one
    // character at a time.
    QString s;
    for (int i = 0; i < lst->count(); ++i)
        s += QString::number(lst->item(i)->data(Qt::UserRole).toInt());
    return s;
}

TOptionsPage* BuildPgLookupOptions(TfrmOptions* dlg)
{
    TBuilder b(dlg, u"pgLookupOptions"_s);
    b.Label(u"lblLU"_s, u"When clicking on the word, perform the lookup using:"_s);
    QPushButton *up = nullptr, *down = nullptr;
    auto* lst = OrderList(b, u"lstLU"_s, up, down, u"cmdLUMoveUp"_s, u"cmdLUMoveDown"_s);
    const QStringList captions{u"the Strong's number, if exists"_s, u"the Morphology tag, if exists"_s,
                               u"the associated Lemma, if exists"_s, u"the actual word being clicked on"_s};
    const QStringList names{u"lblLUStrong"_s, u"lblLUMorph"_s, u"lblLULemma"_s, u"lblLUWord"_s};
    QList<QLabel*> hidden;
    // The captions are kept in hidden labels so that they have control names a language file can
    // reach. The rows take their text from the labels at each reading and so show the translation.
    for (int i = 0; i < 4; ++i) {
        auto* l = new QLabel(captions[i], b.page);
        l->setObjectName(names[i]);
        l->hide();
        hidden << l;
    }
    b.Chk(u"chkLUAll"_s, u"Perform the lookup on all checked items (don't stop at the first one)"_s, u"dbv.lookupoptions.all"_s, true);
    b.page->AfterRead = [=](const TOptionsContext& ctx) {
        lst->clear();
        // A stored "42" gives the rows 4, 2, 1, 3. The order is normalised to 1 to 4 first, which
        // keeps the index n - 1 within the four labels.
        for (const QChar c : NormalizeDigitOrder(ctx.ini->ReadString(ctx.section, u"dbv.lookupoptions.order"_s, u"1234"_s), 4)) {
            const int n = c.digitValue();
            auto* it = new QListWidgetItem(hidden[n - 1]->text(), lst);
            it->setData(Qt::UserRole, n);
            it->setFlags(it->flags() | Qt::ItemIsUserCheckable);
            // The check mark is stored under the entry's number, not its row, so moving an entry
            // does not hand its mark to another. An entry without a stored mark counts as checked.
            it->setCheckState(ctx.ini->ReadBool(ctx.section, u"dbv.lookupoptions.checked."_s + QString::number(n), true)
                                  ? Qt::Checked : Qt::Unchecked);
        }
    };
    b.page->Write = [=](const TOptionsContext& ctx) {
        ctx.ini->WriteString(ctx.section, u"dbv.lookupoptions.order"_s, ListOrder(lst));
        for (int i = 0; i < lst->count(); ++i)
            ctx.ini->WriteBool(ctx.section, u"dbv.lookupoptions.checked."_s + QString::number(lst->item(i)->data(Qt::UserRole).toInt()),
                               lst->item(i)->checkState() == Qt::Checked);
    };
    return b.page;
}

TOptionsPage* BuildPgGeneral(TfrmOptions* dlg)
{
    TBuilder b(dlg, u"pgGeneral"_s);
    auto* delay = b.Edit(u"editBDctsDelay"_s, u"dbv.lookup.delay"_s, u"300"_s, 3);
    // Together with the limit of three characters this allows 0 to 999 milliseconds.
    delay->setValidator(new QIntValidator(0, 999, delay));
    QLabel* ldelay = nullptr;
    b.Line(u"lblBDctsDelay"_s, u"Delay popup with definition (in milliseconds):"_s, {delay}, 0, &ldelay);
    delay->setToolTip(ldelay->text());
    b.Chk(u"chkWordStudy"_s, u"Use Word Study View instead of Popup for words"_s, u"dbv.word.study"_s, false);
    b.Label(u"lblPO"_s, u"Word Popup Order (Does not affect Bibles internal order):"_s);
    QPushButton *up = nullptr, *down = nullptr;
    auto* lst = OrderList(b, u"lstPO"_s, up, down, u"cmdPOMoveUp"_s, u"cmdPOMoveDown"_s);
    auto* stats = b.Chk(u"chkStats"_s, u"Include statistics if Strongs or Lemma is available."_s, u"dbv.word.popup.stats"_s, true);
    const auto sort = b.Choice({{u"optNum"_s, u"Number"_s, 1}, {u"optText"_s, u"Text"_s, 2}, {u"optOrg"_s, u"Original"_s, 3}},
                               u"dbv.stats.sortmethod"_s, 1);
    b.Chk(u"chkAutoSplitWords"_s, u"Auto Split Words of Bible without Word Groups"_s, u"dbv.auto.split.words"_s, true);
    b.page->AfterRead = [=](const TOptionsContext& ctx) {
        // The two tables run in step: number n takes its translation key and its English text from
        // position n - 1. The numbers are stored in the order text, so new entries belong at the
        // end, and the count of 7 and the default below have to grow with them.
        static const char* const keys[] = {"word", "translit", "gloss", "morph", "strongs", "lemma", "lemtranslit"};
        static const char* const english[] = {"Word%s", "Transliteration%s", "Gloss%s", "Morphology%s", "Strong's number%s",
                                               "Lemma%s", "Lemma transliteration%s"};
        const QString suffix = RcOr(u"rc_bibleview_word_popup_order_if"_s, u", if in popup or Word-study"_s);
        lst->clear();
        for (const QChar c : NormalizeDigitOrder(ctx.ini->ReadString(ctx.section, u"dbv.word.popup.order"_s, u"1234567"_s), 7)) {
            const int n = c.digitValue();
            QString cap = RcOr(u"rc_bibleview_word_popup_order_"_s + QLatin1String(keys[n - 1]), QString::fromUtf8(english[n - 1]));
            // The "%s" in a caption marks where the condition goes, in a translation as well:
            // "Gloss%s" becomes "Gloss, if in popup or Word-study".
            cap.replace(u"%s"_s, suffix);
            auto* it = new QListWidgetItem(cap, lst);
            it->setData(Qt::UserRole, n);
        }
    };
    b.page->Write = [=](const TOptionsContext& ctx) {
        ctx.ini->WriteString(ctx.section, u"dbv.word.popup.order"_s, ListOrder(lst));
    };
    b.page->Rules = [=] {
        // The sorting concerns the statistics alone and can be chosen only while they are shown.
        for (QRadioButton* r : sort)
            r->setEnabled(stats->isChecked());
    };
    QObject::connect(stats, &QCheckBox::toggled, b.page, [p = b.page] { p->ApplyRules(); });
    return b.page;
}

// ---- pgUserToggles ----

const QString ToggleLetters = u"abegikrvyz"_s;

TOptionsPage* BuildPgUserToggles(TfrmOptions* dlg)
{
    TBuilder b(dlg, u"pgUserToggles"_s);
    b.Label(u"lblUserToggles"_s, u"User toggles"_s, true);
    QList<QCheckBox*> boxes;
    // The boxes are made in the order of the letters, and reading and writing find the letter of a
    // box by its index. They are not bound, because their state belongs to a module and not to one
    // fixed key.
    for (const QChar c : ToggleLetters)
        boxes << b.Chk(u"chkB"_s + c + u"Toggle"_s, u"\""_s + c + u"\" Toggle"_s, QString(), false);
    b.page->AfterRead = [=](const TOptionsContext& ctx) {
        // Two ids are in play: the state of a toggle is read under the id worked out for the view
        // mode, while the module itself is asked whether it has the toggle at all. A letter it
        // lacks leaves a disabled box.
        const QString id = SwitchAbleKeysModuleID(ctx.interlinear, ctx.moduleID);
        for (int i = 0; i < boxes.size(); ++i) {
            const QString letter = ToggleLetters.mid(i, 1);
            boxes[i]->setChecked(TfrmOptions::SwitchableKeysFromId(ctx.ini, ctx.section, id, letter));
            boxes[i]->setEnabled(TfrmOptions::SwitchableKeysInModule(ctx.ini, ctx.section, ctx.moduleID, letter));
        }
    };
    b.page->Write = [=](const TOptionsContext& ctx) {
        const QString id = SwitchAbleKeysModuleID(ctx.interlinear, ctx.moduleID);
        // Without an id there is nothing to store the toggles under, so nothing is written.
        if (id.isEmpty())
            return;
        // All boxes are written, the disabled ones too, with the state that was read for them.
        for (int i = 0; i < boxes.size(); ++i)
            TfrmOptions::WriteSwitchableKeysToId(ctx.ini, ctx.section, id, ToggleLetters.mid(i, 1), boxes[i]->isChecked());
    };
    return b.page;
}

}  // namespace

void BuildOptionsPages(TfrmOptions* dlg, const std::function<void(TOptionsPage*, const QString&, const QString&)>& add)
{
    // Each page is handed over with the key of its translated caption and the English text for it,
    // in the order of the calls below. The keys do not all follow the page names: pgOrigWord has
    // "pgBibleOriginalWord_caption" and pgGloss "pgBibleGloss_caption", so they cannot be derived
    // from the names.
    const QString p = u"rc_bibleview_opts_"_s;
    add(BuildPgBible(dlg), p + u"pgBible_caption"_s, u"Fonts colors and styles"_s);
    add(BuildPgGenBehavior(dlg), p + u"pgBibleGenBehavior_caption"_s, u"General behavior"_s);
    add(BuildPgHeadings(dlg), p + u"pgBibleHeadings_caption"_s, u"Paragraphs\nHeadings"_s);
    add(BuildPgInterlinear(dlg), p + u"pgInterlinear_caption"_s, u"Column Text Mode"_s);
    add(BuildPgCompare(dlg), p + u"pgBibleCompare_caption"_s, u"Compare view options"_s);
    add(BuildPgOrigWord(dlg), p + u"pgBibleOriginalWord_caption"_s, u"Original Word\nOriginal Transliteration"_s);
    add(BuildPgGloss(dlg), p + u"pgBibleGloss_caption"_s, u"Glosses for Hebrew/Greek"_s);
    add(BuildPgStrong(dlg), p + u"pgBibleStrong_caption"_s, u"Strong's numbers"_s);
    add(BuildPgMorph(dlg), p + u"pgBibleMorph_caption"_s, u"Morphology"_s);
    add(BuildPgLemma(dlg), p + u"pgLemma_caption"_s, u"Lemma"_s);
    add(BuildPgXrefs(dlg), p + u"pgBibleXRefsFootnotes_caption"_s, u"Footnotes\nCross-references "_s);
    add(BuildPgCmtLinks(dlg), p + u"pgCmtLinks_caption"_s, u"Commentary links"_s);
    add(BuildPgInlineCmts(dlg), p + u"pgBibleInlineCmts_caption"_s, u"Inline commentaries"_s);
    add(BuildPgDcts(dlg), p + u"pgBibleDcts_caption"_s, u"Word lookup dictionaries"_s);
    add(BuildPgLookupOptions(dlg), p + u"pgLookupOptions_caption"_s, u"Word click options"_s);
    add(BuildPgGeneral(dlg), p + u"pgGeneral_caption"_s, u"General options"_s);
    add(BuildPgUserToggles(dlg), p + u"pgUserToggles_caption"_s, u"User Toggles"_s);
}
