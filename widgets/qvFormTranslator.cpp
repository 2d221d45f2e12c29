/*
 * Carries one translated value to one property in a live widget tree. The key is taken apart at
 * its dots: each leading part names an object further down, and the last part picks a setter from
 * a table or, failing that, a Qt property. The value stays undecoded in the context until a setter
 * asks it for text or items. Before a setter changes anything it hands the translator a closure
 * that puts the old value back; the closures hold guarded pointers, so an object deleted in the
 * meantime is skipped. A name that leads nowhere is added to the translator's problems.
 */
#include "qvFormTranslator.h"

#include "bsPolyglotUn.h"
#include "qvConst.h"
#include "qvExceptions.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDockWidget>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QPointer>
#include <QTabBar>
#include <QTabWidget>
#include <QTextLayout>
#include <QTextOption>
#include <QTextEdit>
#include <QWidget>

QString WrapString(const QString& text, int widthPx)
{
    // The lines, each without one pair of enclosing quotes as the language
    // files may give them. A line feed (alone or after a carriage return)
    // breaks a line too: hint texts come from files written on any system.
    QString source = text;
    // The pair has to be folded first: if line feeds were replaced before it, "a\r\nb" would
    // become "a\r\rb" and gain an empty line.
    source.replace(QLatin1String("\r\n"), QLatin1String("\r")).replace(QLatin1Char('\n'), QLatin1Char('\r'));
    QStringList lines;
    GlobalUtils::SplitStringW(source, QLatin1Char('\r'), lines, true);
    // Measuring text needs the widget application and its fonts. Without one the lines come back
    // split but not wrapped.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
        return lines.join(QLatin1Char('\n'));

    // Wrapped as a plain-text editor of that width wraps: at word
    // boundaries, a word wider than the line broken where it must be, in
    // the editor's default font.
    const QFont font = QApplication::font("QPlainTextEdit");
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    QStringList out;
    for (const QString& line : std::as_const(lines)) {
        // Empty lines go through untouched, so the gaps between paragraphs survive the wrapping.
        if (line.isEmpty()) {
            out << line;
            continue;
        }
        QTextLayout layout(line, font);
        layout.setTextOption(option);
        layout.beginLayout();
        // createLine returns an invalid line once the text is used up. The width must be set on
        // each line before its start and length are read and before the next line is made, because
        // the width decides how many characters the line takes.
        for (QTextLine tl = layout.createLine(); tl.isValid(); tl = layout.createLine()) {
            tl.setLineWidth(widthPx);
            // The blanks a line breaks at end the line before, as the
            // editor shows them; they are not carried to the next one.
            QString piece = line.mid(tl.textStart(), tl.textLength());
            while (!piece.isEmpty() && piece.back().isSpace())
                piece.chop(1);
            out << piece;
        }
        layout.endLayout();
    }
    return out.join(QLatin1Char('\n'));
}

namespace {

// A list written as comma-separated items, each optionally in single quotes
// (an unquoted item also ends at a blank). Items are not decoded.
QStringList ParseItemList(const QString& v)
{
    // For example, 'Don''t', 'b c', d gives the three items Don't, b c and d.
    QStringList items;
    qsizetype i = 0;
    while (i < v.size()) {
        // Commas and blanks are skipped as one run, so a,,b gives two items; an empty item has to
        // be written as a pair of quotes.
        while (i < v.size() && (v[i] == QLatin1Char(',') || v[i].isSpace()))
            ++i;
        if (i >= v.size())
            break;
        QString item;
        if (v[i] == QLatin1Char('\'')) {
            ++i;
            while (i < v.size()) {
                if (v[i] == QLatin1Char('\'')) {
                    // A doubled quote inside a quoted item stands for one quote and does not end
                    // the item. If the closing quote is absent, the item runs to the end of the
                    // value.
                    if (i + 1 < v.size() && v[i + 1] == QLatin1Char('\'')) {
                        item += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += v[i++];
            }
        } else {
            // Separators were skipped above, so this loop takes at least one character and the
            // outer loop cannot stall. A quote in the middle of an unquoted item is kept as it is.
            while (i < v.size() && v[i] != QLatin1Char(',') && !v[i].isSpace())
                item += v[i++];
        }
        items << item;
    }
    return items;
}

// What a setter needs besides the object. It is passed down unchanged while the key is shortened,
// so fullKey still holds the whole path, under which the old value is remembered.
struct TApplyContext {
    TbsPolyglotTranslator* translator;
    QString fullKey;
    QString rawValue;
    QString Text() const
    {
        QString s = ConvertDFMStringToString(rawValue);
        // Paths that end in .hint, in any case, are wrapped at 450 pixels. A key that is just
        // Hint, meaning the form's own tooltip, has no dot and stays unwrapped.
        if (fullKey.size() > 5 && fullKey.endsWith(QLatin1String(".hint"), Qt::CaseInsensitive))
            s = WrapString(s, 450);
        return s;
    }
    QStringList Items() const { return ParseItemList(rawValue); }
};

// Sets a text through a getter/setter pair, remembering the old one.
template <typename T, typename Get, typename Set>
bool SetText(T* obj, const TApplyContext& c, Get get, Set set)
{
    if (!obj)
        return false;
    // Decoded before anything is remembered or changed: if the conversion throws, the object keeps
    // its text and the translator gets no entry.
    const QString value = c.Text();
    QPointer<QObject> guard(obj);
    // This is whatever the object shows now, which may be an earlier translation. Keeping the
    // value from before the first change is the translator's part, not this function's.
    const QString old = (obj->*get)();
    c.translator->RememberOriginal(c.fullKey, [guard, old, set] {
        if (guard)
            (static_cast<T*>(guard.data())->*set)(old);
    });
    (obj->*set)(value);
    return true;
}

// The object's class decides which text counts as its caption. False means it has none, and
// ProcessKey then reports a problem.
bool ApplyCaption(QObject* o, const TApplyContext& c)
{
    if (auto* a = qobject_cast<QAction*>(o))
        return SetText(a, c, &QAction::text, &QAction::setText);
    if (auto* b = qobject_cast<QAbstractButton*>(o))
        return SetText(b, c, &QAbstractButton::text, &QAbstractButton::setText);
    if (auto* l = qobject_cast<QLabel*>(o))
        return SetText(l, c, &QLabel::text, &QLabel::setText);
    if (auto* g = qobject_cast<QGroupBox*>(o))
        return SetText(g, c, &QGroupBox::title, &QGroupBox::setTitle);
    // Menus must be tested before widgets in general: a QMenu is a popup window too, and would
    // otherwise have its window title set instead of its menu title.
    if (auto* m = qobject_cast<QMenu*>(o))
        return SetText(m, c, &QMenu::title, &QMenu::setTitle);
    // QTabWidget keeps its pages in a stacked widget of its own, so the tab widget is looked for
    // two parents up, not one.
    if (auto* w = qobject_cast<QWidget*>(o)) {
        // A page of a tab widget: its caption is the tab's text.
        if (auto* stack = w->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) {
                // The index is -1 for a widget that sits as deep in the tab widget without being a
                // page; it goes on to the window test below.
                const int i = tabs->indexOf(w);
                if (i >= 0) {
                    const QString old = tabs->tabText(i);
                    QPointer<QTabWidget> g(tabs);
                    QPointer<QWidget> page(w);
                    // The closure keeps the page and looks its index up again, because tabs may
                    // have been moved or removed by the time the old text is restored.
                    c.translator->RememberOriginal(c.fullKey, [g, page, old] {
                        if (g && page && g->indexOf(page) >= 0)
                            g->setTabText(g->indexOf(page), old);
                    });
                    tabs->setTabText(i, c.Text());
                    return true;
                }
            }
        if (w->isWindow() || qobject_cast<QDockWidget*>(w))
            return SetText(w, c, &QWidget::windowTitle, &QWidget::setWindowTitle);
    }
    return false;
}

bool ApplyHint(QObject* o, const TApplyContext& c)
{
    // QAction is not a QWidget, so it needs its own branch although both have a tooltip.
    if (auto* a = qobject_cast<QAction*>(o))
        return SetText(a, c, &QAction::toolTip, &QAction::setToolTip);
    if (auto* w = qobject_cast<QWidget*>(o))
        return SetText(w, c, &QWidget::toolTip, &QWidget::setToolTip);
    return false;
}

// For edits the text is their content. Any other object falls through to ApplyCaption, so Text and
// Caption mean the same on a button or a label.
bool ApplyText(QObject* o, const TApplyContext& c)
{
    if (auto* e = qobject_cast<QLineEdit*>(o))
        return SetText(e, c, &QLineEdit::text, &QLineEdit::setText);
    if (auto* e = qobject_cast<QPlainTextEdit*>(o))
        return SetText(e, c, &QPlainTextEdit::toPlainText, &QPlainTextEdit::setPlainText);
    if (auto* e = qobject_cast<QTextEdit*>(o))
        return SetText(e, c, &QTextEdit::toPlainText, &QTextEdit::setPlainText);
    return ApplyCaption(o, c);
}

// Each branch saves the current texts, then uses one setAll both for the new texts and, inside the
// closure, for the old ones. The lambdas capture nothing, so the closure can hold a copy.
bool ApplyItems(QObject* o, const TApplyContext& c)
{
    const QStringList items = c.Items();
    if (auto* cb = qobject_cast<QComboBox*>(o)) {
        QStringList old;
        for (int i = 0; i < cb->count(); ++i)
            old << cb->itemText(i);
        QPointer<QComboBox> g(cb);
        auto setAll = [](QComboBox* box, const QStringList& texts) {
            // Same count: rename in place, so item data and the choice stay.
            if (box->count() == texts.size()) {
                for (int i = 0; i < texts.size(); ++i)
                    box->setItemText(i, texts[i]);
                return;
            }
            // With a different count the box is refilled, which drops the item data. The chosen
            // index is kept as far as possible: index 4 with three new items becomes 2, and with
            // no items -1, which is no choice.
            const int cur = box->currentIndex();
            box->clear();
            box->addItems(texts);
            box->setCurrentIndex(std::min(cur, int(texts.size()) - 1));
        };
        c.translator->RememberOriginal(c.fullKey, [g, old, setAll] {
            if (g)
                setAll(g, old);
        });
        setAll(cb, items);
        return true;
    }
    if (auto* lw = qobject_cast<QListWidget*>(o)) {
        QStringList old;
        for (int i = 0; i < lw->count(); ++i)
            old << lw->item(i)->text();
        QPointer<QListWidget> g(lw);
        auto setAll = [](QListWidget* list, const QStringList& texts) {
            // Renaming in place keeps the items with their data and selection; clear() in the
            // other branch deletes the items and both with them.
            if (list->count() == texts.size()) {
                for (int i = 0; i < texts.size(); ++i)
                    list->item(i)->setText(texts[i]);
            } else {
                list->clear();
                list->addItems(texts);
            }
        };
        c.translator->RememberOriginal(c.fullKey, [g, old, setAll] {
            if (g)
                setAll(g, old);
        });
        setAll(lw, items);
        return true;
    }
    if (auto* tb = qobject_cast<QTabBar*>(o)) {
        QStringList old;
        for (int i = 0; i < tb->count(); ++i)
            old << tb->tabText(i);
        QPointer<QTabBar> g(tb);
        auto setAll = [](QTabBar* bar, const QStringList& texts) {
            // Tabs are neither added nor removed here. With four tabs and three texts the fourth
            // tab keeps its text, and surplus texts are ignored.
            for (int i = 0; i < bar->count() && i < texts.size(); ++i)
                bar->setTabText(i, texts[i]);
        };
        c.translator->RememberOriginal(c.fullKey, [g, old, setAll] {
            if (g)
                setAll(g, old);
        });
        setAll(tb, items);
        return true;
    }
    return false;
}

bool ApplyLines(QObject* o, const TApplyContext& c)
{
    // The items become one text with a line feed between them, so an edit can take them in a
    // single call.
    const QString text = c.Items().join(QLatin1Char('\n'));
    TApplyContext joined = c;
    // SetText decodes the raw value again, so the joined text is put back into quoted form: Don't
    // becomes 'Don''t' here and Don't once more in Text(). The copy is needed because replace
    // changes its string in place.
    joined.rawValue = QLatin1Char('\'') + QString(text).replace(QLatin1Char('\''), QLatin1String("''")) + QLatin1Char('\'');
    if (auto* e = qobject_cast<QPlainTextEdit*>(o))
        return SetText(e, joined, &QPlainTextEdit::toPlainText, &QPlainTextEdit::setPlainText);
    if (auto* e = qobject_cast<QTextEdit*>(o))
        return SetText(e, joined, &QTextEdit::toPlainText, &QTextEdit::setPlainText);
    return false;
}

// The property names of the language files and how each reaches Qt.
struct TPropertyMap {
    const char* name;
    // Returns false when the object has nothing this name could mean.
    bool (*apply)(QObject*, const TApplyContext&);
};
// Names are compared without case. Caption and Title share a function, as do Items and Tabs, since
// the object's class and not the name selects the setter. A name listed here is not tried as a Qt
// property, even when its function returns false.
const TPropertyMap kPropertyMap[] = {
    {"Caption", ApplyCaption},
    {"Hint", ApplyHint},
    {"Text", ApplyText},
    {"Title", ApplyCaption},
    {"Items", ApplyItems},
    {"Tabs", ApplyItems},
    {"Lines", ApplyLines},
};

// Any other name: a Qt property of the object, converted by its type.
bool ApplyQtProperty(QObject* o, const QString& name, const TApplyContext& c)
{
    const QMetaObject* mo = o->metaObject();
    for (int i = 0; i < mo->propertyCount(); ++i) {
        const QMetaProperty p = mo->property(i);
        // Read-only matches are passed over and the search goes on. Properties of base classes
        // have the lower indexes, so of several writable matches the one from the base comes
        // first.
        if (QString::fromLatin1(p.name()).compare(name, Qt::CaseInsensitive) != 0 || !p.isWritable())
            continue;
        QVariant v;
        // An enum value is written as its key, such as AlignLeft. An unknown key returns false
        // with the property unchanged and nothing remembered.
        if (p.isEnumType()) {
            bool ok = false;
            const int e = p.enumerator().keyToValue(c.rawValue.trimmed().toLatin1().constData(), &ok);
            if (!ok)
                return false;
            v = e;
        } else {
            // A number that does not parse counts as 0, and a boolean text other than "true" as
            // false. A type without a case here is refused before anything is remembered.
            switch (p.metaType().id()) {
            case QMetaType::QString: v = c.Text(); break;
            case QMetaType::QStringList: v = c.Items(); break;
            case QMetaType::Int: {
                bool ok = false;
                v = c.rawValue.trimmed().toInt(&ok);
                if (!ok)
                    v = 0;
                break;
            }
            case QMetaType::Double: {
                bool ok = false;
                v = c.rawValue.trimmed().toDouble(&ok);
                if (!ok)
                    v = 0.0;
                break;
            }
            case QMetaType::Bool: v = c.rawValue.trimmed().compare(QLatin1String("true"), Qt::CaseInsensitive) == 0; break;
            default: return false;
            }
        }
        // Read only after the conversion has succeeded, so a refused value leaves no closure
        // behind.
        const QVariant old = p.read(o);
        QPointer<QObject> g(o);
        c.translator->RememberOriginal(c.fullKey, [g, p, old] {
            if (g)
                p.write(g, old);
        });
        return p.write(o, v);
    }
    return false;
}

// "Header.Columns.(i).Text" or "Columns.(i).Text" on an item view: the text
// of header column i. An index outside the columns is ignored.
bool ApplyColumnText(QObject* o, const QString& path, const TApplyContext& c)
{
    QAbstractItemView* view = qobject_cast<QAbstractItemView*>(o);
    if (auto* h = qobject_cast<QHeaderView*>(o))
        view = h;
    // False here and below means that the path is not a column path, and ProcessKey then goes on
    // to look for a named object.
    if (!view || !view->model())
        return false;
    QString rest = path;
    if (rest.startsWith(QLatin1String("Header."), Qt::CaseInsensitive))
        rest = rest.mid(7);
    if (!rest.startsWith(QLatin1String("Columns.("), Qt::CaseInsensitive))
        return false;
    const qsizetype close = rest.indexOf(QLatin1Char(')'));
    if (close < 0)
        return false;
    bool ok = false;
    // In "Columns.(2).Text" the part before the number is 9 characters long and the bracket closes
    // at 10, so one character from 9 gives 2, and the text from 12, past the bracket and the dot,
    // gives Text.
    const int index = rest.mid(9, close - 9).toInt(&ok);
    const QString prop = rest.mid(close + 2);
    if (!ok || (prop.compare(QLatin1String("Text"), Qt::CaseInsensitive) != 0 &&
                prop.compare(QLatin1String("Caption"), Qt::CaseInsensitive) != 0))
        return false;
    QAbstractItemModel* model = view->model();
    if (index < 0 || index >= model->columnCount())
        return true;  // no such column: nothing to do
    // Header texts belong to the model, so all views on that model show the change, and the guard
    // watches the model instead of the view.
    const QVariant old = model->headerData(index, Qt::Horizontal);
    QPointer<QAbstractItemModel> g(model);
    c.translator->RememberOriginal(c.fullKey, [g, index, old] {
        if (g && index < g->columnCount())
            g->setHeaderData(index, Qt::Horizontal, old);
    });
    model->setHeaderData(index, Qt::Horizontal, c.Text());
    return true;
}

// The object named name inside root: a widget, action or other object,
// searched breadth-first, names compared without case.
QObject* FindNamed(QObject* root, const QString& name)
{
    // The search starts with the children, so root itself is not a candidate.
    QList<QObject*> queue = root->children();
    while (!queue.isEmpty()) {
        QObject* o = queue.takeFirst();
        if (o->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return o;
        // Children queue up behind everything already waiting, so the tree is searched level by
        // level. When a name occurs at several depths, the one nearest to root wins.
        queue += o->children();
    }
    return nullptr;
}

void ProcessKey(QObject* obj, const QString& key, const TApplyContext& c)
{
    // "Panel1.OkBtn.Caption" is split into Panel1 and "OkBtn.Caption". The call for Panel1 splits
    // again, and the call for OkBtn is left with Caption alone, which is a property name.
    const qsizetype dot = key.indexOf(QLatin1Char('.'));
    const QString child = dot < 0 ? key : key.left(dot);
    const QString rest = dot < 0 ? QString() : key.mid(dot + 1);

    if (rest.isEmpty()) {
        for (const TPropertyMap& m : kPropertyMap)
            if (child.compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0) {
                // A listed name ends the search whether or not it could be applied; a failure is
                // recorded and the caller can go on with its next key.
                if (!m.apply(obj, c))
                    c.translator->AddProblem(QStringLiteral("Property %1 not found in %2").arg(child, QString::fromLatin1(obj->metaObject()->className())));
                return;
            }
        if (!ApplyQtProperty(obj, child, c))
            c.translator->AddProblem(QStringLiteral("Property %1 not found in %2").arg(child, QString::fromLatin1(obj->metaObject()->className())));
        return;
    }
    // Tried before the lookup by name, because the Header, Columns and (i) parts of such a path
    // are not names of child objects.
    if (ApplyColumnText(obj, key, c))
        return;
    // FindNamed looks at all descendants, so a path may leave levels out: "OkBtn.Caption" also
    // reaches a button nested inside several frames.
    if (QObject* next = FindNamed(obj, child)) {
        ProcessKey(next, rest, c);
        return;
    }
    c.translator->AddProblem(QStringLiteral("Nothing named %1 in %2").arg(child, QString::fromLatin1(obj->metaObject()->className())));
}

}  // namespace

void TranslateFormKey(QObject* form, const QString& key, const QString& rawValue, TbsPolyglotTranslator* translator)
{
    // form must not be null, as it is used unchecked. The context lives only for this call; the
    // closures copy what they need from it.
    ProcessKey(form, key, TApplyContext{translator, key, rawValue});
}
