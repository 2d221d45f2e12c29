#include "uFrmSnippets.h"

#include "qvBookEditing.h"
#include "qvBookView.h"
#include "qvMemIniFile.h"
#include "qvGlobalsSkin.h"
#include "qvMessages.h"
#include "qvQtColors.h"
#include "qvToolsFixture.h"

#include <QLineEdit>
#include <QPushButton>
#include <QHeaderView>
#include <QTableWidget>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace {

const QLocale kEnglish(QLocale::English, QLocale::UnitedStates);
// A Monday afternoon.
const QDateTime kNow(QDate(2026, 12, 14), QTime(15, 4, 9, 7));

}  // namespace

TEST(Snippets, DateTimeFormats)
{
    const struct {
        const char* format;
        QString text;
    } cases[] = {
        {"d", u"14"_s},
        {"dd", u"14"_s},
        {"ddd", u"Mon"_s},
        {"dddd", u"Monday"_s},
        {"ddddd", kEnglish.toString(kNow.date(), QLocale::ShortFormat)},
        {"dddddd", kEnglish.toString(kNow.date(), QLocale::LongFormat)},
        {"m", u"12"_s},
        {"mmm", u"Dec"_s},
        {"mmmm", u"December"_s},
        {"yy", u"26"_s},
        {"yyyy", u"2026"_s},
        {"h", u"15"_s},
        {"n", u"4"_s},
        {"nn", u"04"_s},
        {"s", u"9"_s},
        {"ss", u"09"_s},
        {"zzz", u"007"_s},
        {"hh:mm", u"15:04"_s},  // m after h: minutes
        {"h:nn am/pm", u"3:04 pm"_s},
        {"hh AM/PM", u"03 PM"_s},
        {"a/p", u"p"_s},
        {"ampm", kEnglish.pmText()},
        {"t", kEnglish.toString(kNow.time(), QLocale::ShortFormat)},
        {"d/m/yy", u"14/12/26"_s},
        {"'dd' dd \"mm\"", u"dd 14 mm"_s},
        {"Week", u"Week"_s},  // letters that are no specifier stay
    };
    for (const auto& c : cases)
        EXPECT_EQ(FormatDateTimeText(QString::fromUtf8(c.format), kNow, kEnglish), c.text) << c.format;
    // Before noon, and a single-digit day and month.
    const QDateTime morning(QDate(2026, 3, 5), QTime(0, 30));
    EXPECT_EQ(FormatDateTimeText(u"d.m h:nn a/p dd.mm"_s, morning, kEnglish), u"5.3 12:30 a 05.03"_s);
}

// What the reader's menu and the manager insert: the built-in names as the
// moment, a stored snippet with its escapes and placeholders expanded.
TEST(Snippets, ExpansionOfNamesAndEscapes)
{
    TMemIniFile ini{QString()};
    const struct {
        const char* name;
        const char* stored;
        QString inserted;
    } cases[] = {
        {"Letter", "Dear %dddd%,\\nGreetings", u"Dear Monday,\r\nGreetings"_s},
        {"Feeds", "a\\rb\\tc", u"a\nb\tc"_s},
        {"Upper", "a\\N\\T", u"a\\N\\T"_s},  // the escapes are lower case
        {"Twice", "%dd%.%mm%.%yyyy% %dd%", u"14.12.2026 14"_s},
        {"Percent", "100% sure", u"100% sure"_s},
        {"Empty", "a %% b", u"a %% b"_s},  // no format between the signs
        {"Pattern", "%(dd)%", u"(14)"_s},  // a format is no pattern
        {"Lines", "50% off\\nthen 20%", u"50% off\r\nthen 20%"_s},  // no placeholder across lines
        {"Feed", "%dd\\r%", u"%dd\n%"_s},
        {"Plain", "no placeholders", u"no placeholders"_s},
        {"Current_Date", "stored", QLocale::system().toString(kNow.date(), QLocale::ShortFormat)},
        {"Current_Time", "stored", QLocale::system().toString(kNow.time(), QLocale::ShortFormat)},
        {"Current_DateTime", "stored", QLocale::system().toString(kNow, QLocale::ShortFormat)},
    };
    for (const auto& c : cases)
        ini.WriteString(u"Snippets"_s, QString::fromUtf8(c.name), QString::fromUtf8(c.stored));
    for (const auto& c : cases) {
        const QString text = TFmBookView::SnippetText(QString::fromUtf8(c.name), &ini, kNow);
        EXPECT_EQ(ExpandSnippet(text, kNow, kEnglish), c.inserted) << c.name;
    }
}

namespace {

class SnippetsTest : public qvtest::ToolsTest {
protected:
    void SetUp() override
    {
        ToolsTest::SetUp();
        ini = iniFile.get();
        dlg = new TfrmSnippets(ini);
    }
    void TearDown() override
    {
        delete dlg;
        ToolsTest::TearDown();
    }
    QStringList Mru() const
    {
        QStringList out;
        for (int i = 1; i <= 3; ++i)
            out.append(ini->ReadString(u"Snippets"_s, u"MRU.%1"_s.arg(i), u"-"_s));
        return out;
    }
    int RowOf(const QString& name) const
    {
        for (int r = 1; r <= TfrmSnippets::kMaxSnippets; ++r)
            if (dlg->RowName(r) == name)
                return r;
        return 0;
    }
    // The manager shown, run doing what the reader does there, then closed.
    void Manage(QTextEdit* target, const std::function<void()>& run)
    {
        TScopedEditDialogRunner runner([&](QDialog&) {
            run();
            dlg->cmdClose->click();
            return dlg->result();
        });
        dlg->ShowManager(target);
    }

    TMemIniFile* ini = nullptr;
    TfrmSnippets* dlg = nullptr;
    QStringList messages;
    int answer = IDYES;
    TScopedMessageBoxHook boxes{[this](const QString& text, const QString&, unsigned) {
        messages.append(text);
        return answer;
    }};
};

}  // namespace

// Bookkeeping keys are never snippets; the rest sorted, ignoring case, by
// their whole line.
TEST_F(SnippetsTest, ListsSnippetsWithoutBookkeepingKeys)
{
    for (const QString& key : {u"Pos.Left"_s, u"pos.ws"_s, u"MRU.1"_s, u"mru.x"_s, u"zeta"_s, u"Alpha"_s, u"beta"_s})
        ini->WriteString(u"Snippets"_s, key, key + u" text"_s);
    dlg->LoadSnippets(ini, false);
    EXPECT_EQ((QStringList{dlg->RowName(1), dlg->RowName(2), dlg->RowName(3), dlg->RowName(4)}),
              (QStringList{u"Alpha"_s, u"beta"_s, u"zeta"_s, QString()}));
    EXPECT_EQ(dlg->RowValue(1), u"Alpha text"_s);
    EXPECT_TRUE(messages.isEmpty());

    // Fifty snippets: the limit is told at every load, and nothing can be added.
    for (int i = 0; i < 47; ++i)
        ini->WriteString(u"Snippets"_s, u"s%1"_s.arg(i, 2, 10, QChar(u'0')), u"v"_s);
    dlg->LoadSnippets(ini, false);
    dlg->LoadSnippets(ini, false);
    ASSERT_EQ(messages.size(), 2);
    EXPECT_TRUE(messages[0].contains(u"(50)"_s));
    dlg->SelectRow(50);
    dlg->edtDescr->setText(u"new"_s);
    EXPECT_FALSE(dlg->cmdAdd->isEnabled());
}

// Add, update and delete (after Yes) through the window's buttons.
TEST_F(SnippetsTest, AddUpdateAndDelete)
{
    dlg->LoadSnippets(ini, false);
    dlg->SelectRow(1);
    EXPECT_FALSE(dlg->cmdAdd->isEnabled());
    dlg->edtDescr->setText(u"Sig"_s);
    dlg->edtValue->setText(u"Yours"_s);
    EXPECT_TRUE(dlg->cmdAdd->isEnabled());
    EXPECT_FALSE(dlg->cmdUpdate->isEnabled());
    dlg->cmdAdd->click();
    EXPECT_EQ(ini->ReadString(u"Snippets"_s, u"Sig"_s, {}), u"Yours"_s);
    ASSERT_EQ(RowOf(u"Sig"_s), 1);

    dlg->SelectRow(1);
    EXPECT_TRUE(dlg->cmdUpdate->isEnabled());
    dlg->edtDescr->setText(u"Signature"_s);
    dlg->edtValue->setText(u"Yours,\\nJo"_s);
    dlg->cmdUpdate->click();
    EXPECT_FALSE(ini->ValueExists(u"Snippets"_s, u"Sig"_s));
    EXPECT_EQ(ini->ReadString(u"Snippets"_s, u"Signature"_s, {}), u"Yours,\\nJo"_s);

    dlg->SelectRow(RowOf(u"Signature"_s));
    answer = IDNO;
    dlg->cmdDelete->click();
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages[0].contains(u"'Signature'"_s));
    EXPECT_TRUE(ini->ValueExists(u"Snippets"_s, u"Signature"_s));
    answer = IDYES;
    dlg->cmdDelete->click();
    EXPECT_FALSE(ini->ValueExists(u"Snippets"_s, u"Signature"_s));
    EXPECT_EQ(RowOf(u"Signature"_s), 0);
}

// A name or value that would break the lines of the configuration file is
// not written: Add and Update stay disabled, and a click does nothing.
TEST_F(SnippetsTest, NamesAndValuesThatBreakTheFileAreRefused)
{
    ini->WriteString(u"Snippets"_s, u"Held"_s, u"kept"_s);
    const struct {
        const char* name;
        const char* value;
        bool storable;
    } cases[] = {
        {"Sig", "Yours", true},
        {"a;b[c]", "x = y", true},
        {"a=b", "v", false},
        {"line\nbreak", "v", false},
        {"cr\rname", "v", false},
        {"[Section]", "v", false},
        {";comment", "v", false},
        {"MRU.1", "v", false},
        {"pos.Left", "v", false},
        {"Sig", "two\nlines", false},
        {"Sig", "two\rlines", false},
        {"", "v", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const QString name = QString::fromUtf8(c.name);
        const QString value = QString::fromUtf8(c.value);
        EXPECT_EQ(TfrmSnippets::IsSnippetNameValid(name) && TfrmSnippets::IsSnippetValueValid(value), c.storable);
        dlg->LoadSnippets(ini, false);

        // Add, into an empty row.
        dlg->SelectRow(2);
        dlg->edtDescr->setText(name);
        dlg->edtValue->setText(value);
        EXPECT_EQ(dlg->cmdAdd->isEnabled(), c.storable);
        dlg->cmdAddClick();
        if (!name.isEmpty()) {
            EXPECT_EQ(RowOf(name) > 0, c.storable);
        }
        if (c.storable)
            ini->DeleteKey(u"Snippets"_s, name);

        // Update of the held row.
        dlg->LoadSnippets(ini, false);
        dlg->SelectRow(RowOf(u"Held"_s));
        dlg->edtDescr->setText(name);
        dlg->edtValue->setText(value);
        EXPECT_EQ(dlg->cmdUpdate->isEnabled(), c.storable);
        dlg->cmdUpdateClick();
        EXPECT_EQ(ini->ValueExists(u"Snippets"_s, u"Held"_s), !c.storable);
        if (c.storable) {
            EXPECT_EQ(ini->ReadString(u"Snippets"_s, name, {}), value);
            ini->DeleteKey(u"Snippets"_s, name);
            ini->WriteString(u"Snippets"_s, u"Held"_s, u"kept"_s);
        }
    }
    // Nothing else came into the section.
    EXPECT_EQ(ini->ReadSection(u"Snippets"_s), QStringList{u"Held"_s});
}

// Insertions from the manager make the snippet the newest of the last
// used; the view's own insertions do not. A line break is one paragraph.
TEST_F(SnippetsTest, LastUsedOrderAndInsertion)
{
    for (const QString& name : {u"A"_s, u"B"_s, u"C"_s})
        ini->WriteString(u"Snippets"_s, name, name + u"\\n"_s);
    QTextEdit edit;
    Manage(&edit, [&] {
        for (const QString& name : {u"A"_s, u"B"_s, u"C"_s, u"A"_s}) {
            dlg->SelectRow(RowOf(name));
            dlg->cmdInsert->click();
        }
    });
    EXPECT_EQ(Mru(), (QStringList{u"A"_s, u"C"_s, u"B"_s}));
    EXPECT_EQ(edit.toPlainText(), u"A\nB\nC\nA\n"_s);
    EXPECT_EQ(edit.document()->blockCount(), 5);

    // The view's menu inserts without touching the list.
    dlg->SnippetInject(&edit, u"C"_s);
    EXPECT_EQ(Mru(), (QStringList{u"A"_s, u"C"_s, u"B"_s}));
    EXPECT_TRUE(edit.toPlainText().endsWith(u"C"_s));

    // A deleted snippet leaves the list when the manager closes.
    ini->DeleteKey(u"Snippets"_s, u"B"_s);
    Manage(&edit, [] {});
    EXPECT_EQ(Mru(), (QStringList{u"A"_s, u"C"_s, u"-"_s}));

    // A read-only editor takes nothing.
    edit.setReadOnly(true);
    const QString before = edit.toPlainText();
    dlg->SnippetInject(&edit, u"more"_s);
    EXPECT_EQ(edit.toPlainText(), before);
}

// The grid in the skin's colours: the list colour, the hot one on the
// chosen row, the "#" column a header running lighter downwards; rows the
// height of a line and 8 pixels.
TEST_F(SnippetsTest, GridDrawnInTheSkinsColours)
{
    g_clSknListNormal = 0x00E0F0FF;
    g_clSknListHot = 0x00603020;
    g_clSknHeaderNormal = 0x00404040;
    ini->WriteString(u"Snippets"_s, u"Alpha"_s, u"one"_s);
    dlg->resize(500, 500);
    dlg->show();
    dlg->LoadSnippets(ini, false);
    dlg->SelectRow(1);
    QTableWidget* grid = dlg->grdSnippets;
    EXPECT_EQ(grid->rowHeight(0), QFontMetrics(grid->font()).size(Qt::TextSingleLine, u"Wq"_s).height() + 8);
    const QImage image = grid->viewport()->grab().toImage();
    const auto at = [&](int row, int column, int x, int y) {
        const QRect r = grid->visualRect(grid->model()->index(row, column));
        return image.pixelColor(r.left() + x, r.top() + y);
    };
    const int mid = grid->rowHeight(0) / 2;
    EXPECT_EQ(at(2, 2, 20, mid), ToQColor(g_clSknListNormal));
    EXPECT_EQ(at(0, 2, grid->columnWidth(2) - 4, mid), ToQColor(g_clSknListHot));
    // The header column: the header colour at the top, lighter below.
    const QColor top = at(2, 0, 1, 0);
    const QColor bottom = at(2, 0, 1, grid->rowHeight(2) - 2);
    EXPECT_LE(qAbs(top.red() - 0x40), 8);
    EXPECT_GT(bottom.red(), top.red() + 40);
    dlg->hide();
    SetDefaultSkinColors();
}
