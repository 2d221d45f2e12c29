#include "bsPolyglotUn.h"

#include "qvExceptions.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QDockWidget>
#include <QFileInfo>
#include <QFontMetrics>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMetaProperty>
#include <QPlainTextEdit>
#include <QTabBar>
#include <QTabWidget>
#include <QTextEdit>
#include <QWidget>

#include <cstdio>

TbsPolyglotManager* g_polMgr = nullptr;

namespace {
TbsCorePolyglot* FCorePolyglot = nullptr;

QString Fold(const QString& s)
{
    return s.toCaseFolded();
}

QString WithSlash(const QString& p)
{
    return p.isEmpty() || p.endsWith(QLatin1Char('/')) ? p : p + QLatin1Char('/');
}

TbsCorePolyglot* CoreOrThrow()
{
    if (!FCorePolyglot)
        throw EQvException(QStringLiteral("Core polyglot is not assigned."));
    return FCorePolyglot;
}
}  // namespace

// ---- value literals ----

QString ConvertDFMStringToString(const QString& value)
{
    const QString& v = value;
    if (v.size() < 2)
        return {};
    // Plain text: a value written without quotes is taken as it stands, so
    // an apostrophe inside it is just an apostrophe.
    if (v[0] != QLatin1Char('\'') && v[0] != QLatin1Char('#'))
        return v;
    QString out;
    qsizetype i = 0;
    while (i < v.size()) {
        const QChar c = v[i];
        if (c == QLatin1Char('#')) {
            qsizetype j = i + 1;
            while (j < v.size() && v[j] >= QLatin1Char('0') && v[j] <= QLatin1Char('9'))
                ++j;
            bool ok = false;
            const uint code = v.mid(i + 1, j - i - 1).toUInt(&ok);
            if (!ok || code > 255)
                throw EConvertError(QStringLiteral("Invalid character code"));
            out += QChar(char16_t(code));
            i = j;
        } else if (c == QLatin1Char('\'')) {
            ++i;
            bool closed = false;
            while (i < v.size()) {
                if (v[i] == QLatin1Char('\'')) {
                    if (i + 1 < v.size() && v[i + 1] == QLatin1Char('\'')) {
                        out += QLatin1Char('\'');
                        i += 2;
                        continue;
                    }
                    ++i;
                    closed = true;
                    break;
                }
                out += v[i++];
            }
            // A piece must close, and a closed piece must be followed by a
            // character code or the end of the value.
            if (!closed || (i < v.size() && v[i] != QLatin1Char('#')))
                return {};
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

QString WrapString(const QString& text, int widthPx)
{
    const QFontMetrics fm(QApplication::font());
    QStringList out;
    for (const QString& para : text.split(QLatin1Char('\r'))) {
        QString line;
        for (const QString& word : para.split(QLatin1Char(' '))) {
            const QString candidate = line.isEmpty() ? word : line + QLatin1Char(' ') + word;
            if (!line.isEmpty() && fm.horizontalAdvance(candidate) > widthPx) {
                out << line;
                line = word;
            } else {
                line = candidate;
            }
        }
        out << line;
    }
    return out.join(QLatin1Char('\n'));
}

// ---- the property table ----

namespace {

// A list written as comma-separated items, each optionally in single quotes
// (an unquoted item also ends at a blank). Items are not decoded.
QStringList ParseItemList(const QString& v)
{
    QStringList items;
    qsizetype i = 0;
    while (i < v.size()) {
        while (i < v.size() && (v[i] == QLatin1Char(',') || v[i].isSpace()))
            ++i;
        if (i >= v.size())
            break;
        QString item;
        if (v[i] == QLatin1Char('\'')) {
            ++i;
            while (i < v.size()) {
                if (v[i] == QLatin1Char('\'')) {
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
            while (i < v.size() && v[i] != QLatin1Char(',') && !v[i].isSpace())
                item += v[i++];
        }
        items << item;
    }
    return items;
}

struct TApplyContext {
    TbsPolyglotTranslator* translator;
    QString fullKey;
    QString rawValue;
    QString Text() const
    {
        QString s = ConvertDFMStringToString(rawValue);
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
    const QString value = c.Text();
    QPointer<QObject> guard(obj);
    const QString old = (obj->*get)();
    c.translator->RememberOriginal(c.fullKey, [guard, old, set] {
        if (guard)
            (static_cast<T*>(guard.data())->*set)(old);
    });
    (obj->*set)(value);
    return true;
}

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
    if (auto* m = qobject_cast<QMenu*>(o))
        return SetText(m, c, &QMenu::title, &QMenu::setTitle);
    if (auto* w = qobject_cast<QWidget*>(o)) {
        // A page of a tab widget: its caption is the tab's text.
        if (auto* stack = w->parentWidget())
            if (auto* tabs = qobject_cast<QTabWidget*>(stack->parentWidget())) {
                const int i = tabs->indexOf(w);
                if (i >= 0) {
                    const QString old = tabs->tabText(i);
                    QPointer<QTabWidget> g(tabs);
                    QPointer<QWidget> page(w);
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
    if (auto* a = qobject_cast<QAction*>(o))
        return SetText(a, c, &QAction::toolTip, &QAction::setToolTip);
    if (auto* w = qobject_cast<QWidget*>(o))
        return SetText(w, c, &QWidget::toolTip, &QWidget::setToolTip);
    return false;
}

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
    const QString text = c.Items().join(QLatin1Char('\n'));
    TApplyContext joined = c;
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
    bool (*apply)(QObject*, const TApplyContext&);
};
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
        if (QString::fromLatin1(p.name()).compare(name, Qt::CaseInsensitive) != 0 || !p.isWritable())
            continue;
        QVariant v;
        if (p.isEnumType()) {
            bool ok = false;
            const int e = p.enumerator().keyToValue(c.rawValue.trimmed().toLatin1().constData(), &ok);
            if (!ok)
                return false;
            v = e;
        } else {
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
    const int index = rest.mid(9, close - 9).toInt(&ok);
    const QString prop = rest.mid(close + 2);
    if (!ok || (prop.compare(QLatin1String("Text"), Qt::CaseInsensitive) != 0 &&
                prop.compare(QLatin1String("Caption"), Qt::CaseInsensitive) != 0))
        return false;
    QAbstractItemModel* model = view->model();
    if (index < 0 || index >= model->columnCount())
        return true;  // no such column: nothing to do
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
    QList<QObject*> queue = root->children();
    while (!queue.isEmpty()) {
        QObject* o = queue.takeFirst();
        if (o->objectName().compare(name, Qt::CaseInsensitive) == 0)
            return o;
        queue += o->children();
    }
    return nullptr;
}

void ProcessKey(QObject* obj, const QString& key, const TApplyContext& c)
{
    const qsizetype dot = key.indexOf(QLatin1Char('.'));
    const QString child = dot < 0 ? key : key.left(dot);
    const QString rest = dot < 0 ? QString() : key.mid(dot + 1);

    if (rest.isEmpty()) {
        for (const TPropertyMap& m : kPropertyMap)
            if (child.compare(QLatin1String(m.name), Qt::CaseInsensitive) == 0) {
                if (!m.apply(obj, c))
                    c.translator->AddProblem(QStringLiteral("Property %1 not found in %2").arg(child, QString::fromLatin1(obj->metaObject()->className())));
                return;
            }
        if (!ApplyQtProperty(obj, child, c))
            c.translator->AddProblem(QStringLiteral("Property %1 not found in %2").arg(child, QString::fromLatin1(obj->metaObject()->className())));
        return;
    }
    if (ApplyColumnText(obj, key, c))
        return;
    if (QObject* next = FindNamed(obj, child)) {
        ProcessKey(next, rest, c);
        return;
    }
    c.translator->AddProblem(QStringLiteral("Nothing named %1 in %2").arg(child, QString::fromLatin1(obj->metaObject()->className())));
}

}  // namespace

// ---- core ----

TbsCorePolyglot::TbsCorePolyglot() = default;

TbsCorePolyglot* TbsCorePolyglot::GetCorePolyglot()
{
    return FCorePolyglot;
}

void TbsCorePolyglot::CreateCore()
{
    if (FCorePolyglot)
        throw EQvException(QStringLiteral("Core Multi Lang is single instance class. Please use GetCorePolyglot class function to obtain an instance."));
    FCorePolyglot = new TbsCorePolyglot();
}

void TbsCorePolyglot::FreeCore()
{
    delete FCorePolyglot;
    FCorePolyglot = nullptr;
}

QString TbsCorePolyglot::LangsDir() const
{
    QMutexLocker lock(&FFileLock);
    return FLangsDir;
}

void TbsCorePolyglot::SetLangsDir(const QString& folder)
{
    const QString dir = WithSlash(folder);
    QString previous;
    {
        QMutexLocker lock(&FFileLock);
        if (!dir.isEmpty() && dir.compare(FLangsDir, Qt::CaseInsensitive) == 0)
            return;
        previous = FCurrentLang;
        FCurrentLang.clear();
        FFile.reset();
        FLangsDir = dir;
        FLangs.clear();
        FLangFiles.clear();
        if (!dir.isEmpty()) {
            // "*.lng" without regard to case: "English.LNG" is a language too.
            const QFileInfoList files = QDir(dir).entryInfoList(QDir::Files, QDir::Name);
            for (const QFileInfo& f : files) {
                if (f.suffix().compare(QLatin1String("lng"), Qt::CaseInsensitive) != 0)
                    continue;
                const QString name = f.completeBaseName();
                if (FLangFiles.contains(Fold(name)))
                    continue;
                FLangs << name;
                FLangFiles.insert(Fold(name), f.absoluteFilePath());
            }
        }
    }
    InitializeLang(previous);
}

QString TbsCorePolyglot::CurrentLang() const
{
    QMutexLocker lock(&FFileLock);
    return FCurrentLang;
}

QStringList TbsCorePolyglot::Langs() const
{
    QMutexLocker lock(&FFileLock);
    return FLangs;
}

QString TbsCorePolyglot::LangFilePath(const QString& name) const
{
    QMutexLocker lock(&FFileLock);
    return FLangFiles.value(Fold(name));
}

void TbsCorePolyglot::SetCurrentLang(const QString& name)
{
    {
        QMutexLocker lock(&FFileLock);
        if (name == FCurrentLang)
            return;
        if (!name.isEmpty() && !FLangFiles.contains(Fold(name)))
            return;
        FFile.reset();
        FCurrentLang = name;
        const QString path = FLangFiles.value(Fold(name));
        if (!path.isEmpty()) {
            try {
                FFile = std::make_unique<TMemIniFile>(path);
            } catch (const EQvException& e) {
                std::fprintf(stderr, "quorvel: language file %s: %s\n", qPrintable(path), e.what());
            }
        }
    }
    DoLangChanged();
}

void TbsCorePolyglot::InitializeLang(const QString& name)
{
    SetCurrentLang(name);
    QString first;
    {
        QMutexLocker lock(&FFileLock);
        if (!FCurrentLang.isEmpty() || FLangs.isEmpty())
            return;
        first = FLangs.first();
    }
    SetCurrentLang(first);
}

QString TbsCorePolyglot::GetString(const QString& section, const QString& key, const QString& def) const
{
    QMutexLocker lock(&FFileLock);
    if (!FFile || !FFile->ValueExists(section, key))
        return def;
    try {
        return ConvertDFMStringToString(FFile->ReadString(section, key, QString()));
    } catch (const EQvException&) {
        return def;
    }
}

QString TbsCorePolyglot::GetSectionAsString(const QString& section, const QString& def) const
{
    QMutexLocker lock(&FFileLock);
    if (!FFile)
        return def;
    const QStringList lines = FFile->ReadSectionValues(section);
    return lines.isEmpty() ? def : lines.join(QStringLiteral("\r\n"));
}

QStringList TbsCorePolyglot::GetSectionLines(const QString& section) const
{
    QMutexLocker lock(&FFileLock);
    if (!FFile)
        return {};
    return FFile->ReadSectionValues(section);
}

void TbsCorePolyglot::RegisterManager(TbsPolyglotManager* m)
{
    QMutexLocker lock(&FManagerLock);
    if (!FManagers.contains(m))
        FManagers << m;
}

void TbsCorePolyglot::UnRegisterManager(TbsPolyglotManager* m)
{
    QMutexLocker lock(&FManagerLock);
    FManagers.removeAll(m);
}

void TbsCorePolyglot::DoLangChanged()
{
    QMutexLocker lock(&FManagerLock);
    const QList<TbsPolyglotManager*> managers = FManagers;
    for (TbsPolyglotManager* m : managers)
        m->NotifyLangChanged();
}

void TbsCorePolyglot::TranslateFromSection(QObject* root, TbsPolyglotTranslator* translator)
{
    QMutexLocker lock(&FFileLock);
    translator->RestoreOriginals();
    if (!FFile)
        return;
    const QString section = QString::fromLatin1(root->metaObject()->className());
    for (const QString& key : FFile->ReadSection(section)) {
        TApplyContext c{translator, key, FFile->ReadString(section, key, QString())};
        // One bad value must not keep the rest of the form in the old language.
        try {
            ProcessKey(root, key, c);
        } catch (const EQvException& e) {
            translator->AddProblem(QStringLiteral("%1.%2: %3").arg(section, key, e.Message()));
        }
    }
    for (const QString& p : translator->Problems())
        std::fprintf(stderr, "quorvel: language file %s: %s\n", qPrintable(FCurrentLang), qPrintable(p));
}

// ---- manager ----

TbsPolyglotManager::TbsPolyglotManager(QObject* parent) : QObject(parent)
{
    if (FCorePolyglot)
        FCorePolyglot->RegisterManager(this);
}

TbsPolyglotManager::~TbsPolyglotManager()
{
    for (const QPointer<TbsPolyglotTranslator>& t : FTranslators)
        if (t && t->Manager() == this)
            t->SetManager(nullptr);
    if (FCorePolyglot)
        FCorePolyglot->UnRegisterManager(this);
}

QString TbsPolyglotManager::CurrentLang() const
{
    return CoreOrThrow()->CurrentLang();
}

void TbsPolyglotManager::SetCurrentLang(const QString& name)
{
    TbsCorePolyglot* core = FCorePolyglot;
    if (!core)
        throw EQvException(QStringLiteral("Core multi lang is not assigned"));
    bool cancel = false;
    if (CurrentLangChanging)
        CurrentLangChanging(core->CurrentLang(), name, cancel);
    if (!cancel)
        core->SetCurrentLang(name);
}

QString TbsPolyglotManager::LangsDir() const
{
    return CoreOrThrow()->LangsDir();
}

void TbsPolyglotManager::SetLangsDir(const QString& folder)
{
    TbsCorePolyglot* core = FCorePolyglot;
    if (!core)
        throw EQvException(QStringLiteral("Core multi lang is not assigned"));
    bool cancel = false;
    if (LangsDirChanging)
        LangsDirChanging(core->LangsDir(), folder, cancel);
    if (!cancel)
        core->SetLangsDir(folder);
}

int TbsPolyglotManager::LangCount() const
{
    return int(CoreOrThrow()->Langs().size());
}

QString TbsPolyglotManager::Langs(int index) const
{
    const QStringList l = CoreOrThrow()->Langs();
    return index >= 0 && index < l.size() ? l[index] : QString();
}

void TbsPolyglotManager::RegisterTranslator(TbsPolyglotTranslator* t)
{
    if (!FTranslators.contains(t))
        FTranslators << t;
}

void TbsPolyglotManager::UnRegisterTranslator(TbsPolyglotTranslator* t)
{
    FTranslators.removeAll(t);
}

void TbsPolyglotManager::NotifyLangChanged()
{
    if (BeforeAllTranslate)
        BeforeAllTranslate();
    const auto translators = FTranslators;
    for (const QPointer<TbsPolyglotTranslator>& t : translators)
        if (t)
            t->Translate();
    if (AfterAllTranslate)
        AfterAllTranslate();
}

// ---- translator ----

TbsPolyglotTranslator::TbsPolyglotTranslator(QObject* form) : QObject(form)
{
    setObjectName(QStringLiteral("polTr"));
}

TbsPolyglotTranslator::~TbsPolyglotTranslator()
{
    if (FManager)
        FManager->UnRegisterTranslator(this);
}

void TbsPolyglotTranslator::SetManager(TbsPolyglotManager* manager)
{
    if (FManager == manager)
        return;
    if (FManager)
        FManager->UnRegisterTranslator(this);
    FManager = manager;
    if (FManager)
        FManager->RegisterTranslator(this);
}

void TbsPolyglotTranslator::Translate()
{
    if (BeforeTranslate)
        BeforeTranslate();
    FProblems.clear();
    if (parent() && FManager && FCorePolyglot)
        FCorePolyglot->TranslateFromSection(parent(), this);
    if (AfterTranslate)
        AfterTranslate();
}

void TbsPolyglotTranslator::RememberOriginal(const QString& fullKey, std::function<void()> restore)
{
    const QString k = Fold(fullKey);
    if (FOriginals.contains(k))
        return;
    FOriginals.insert(k, std::move(restore));
    FOriginalOrder << k;
}

void TbsPolyglotTranslator::RestoreOriginals()
{
    for (qsizetype i = FOriginalOrder.size() - 1; i >= 0; --i)
        FOriginals.value(FOriginalOrder[i])();
    FOriginals.clear();
    FOriginalOrder.clear();
}
