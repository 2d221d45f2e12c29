#include "qvMainBookFormatting.h"

#include "qvFolders.h"
#include "qvMainReaderForm.h"
#include "qvMemIniFile.h"
#include "qvTestBibles.h"

#include <QAction>
#include <QComboBox>
#include <QCoreApplication>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(BookFormattingRules, SizeBoxClampsWholeNumbers)
{
    struct Case {
        const char* text;
        std::optional<int> size;
    };
    const Case cases[] = {{"2000", 1638}, {"0", 1}, {"12", 12}, {" 72 ", 72}, {"-5", 1},
                          {"99999999999999", 1638}, {"abc", std::nullopt}, {"", std::nullopt}, {"12.5", std::nullopt}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TBookViewFormatting::SizeFromText(QString::fromLatin1(c.text)), c.size);
    }
}

TEST(BookFormattingRules, RecentColoursNewestFirstOnce)
{
    QStringList list;
    TBookViewFormatting::PushRecent(list, 255);
    TBookViewFormatting::PushRecent(list, 65535);
    TBookViewFormatting::PushRecent(list, 255);
    EXPECT_EQ(list, (QStringList{u"255"_s, u"65535"_s}));
}

class BookFormatting : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        qvtest::MakeScratchBibleProgram(root->path(), {u"AAA"_s});
    }
    static void TearDownTestSuite()
    {
        qvtest::ClearMemoryFigures();
        ResetFolderCache();
        delete root;
    }
    void SetUp() override { qvtest::StartVolumeManager(root->path()); }
    void TearDown() override
    {
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        qvtest::StopVolumeManager();
    }
    static inline QTemporaryDir* root = nullptr;
};

TEST_F(BookFormatting, StateComesFromTheKeysAndGoesBackAtTheEnd)
{
    TMemIniFile* ini = iniFile.get();
    ini->WriteString(u"general"_s, u"fmt.bkv.backcolor.recent"_s, u"1,2"_s);
    {
        auto form = std::make_unique<TMainReaderForm>();
        TBookViewFormatting* bf = form->BookFormatting();
        ASSERT_TRUE(bf);
        EXPECT_EQ(bf->BackColor(), 65535);
        EXPECT_EQ(bf->ForeColor(), 255);
        EXPECT_EQ(bf->BackRecent(), (QStringList{u"1"_s, u"2"_s}));
        EXPECT_EQ(bf->cmbFontsSize->count(), 16);
        // No book view: nothing is aimed at, and a font or size changes nothing.
        EXPECT_EQ(bf->Target(), nullptr);
        bf->cmbFontsFontChanged(u"Cardo"_s);
        EXPECT_FALSE(bf->ApplySizeText(u"20"_s));
        EXPECT_FALSE(ini->ValueExists(u"general"_s, u"default.bkv.user.font.name"_s));
        // Without a user module the editing commands hide.
        EXPECT_FALSE(bf->rvActionPaste2->isVisible());
        EXPECT_FALSE(bf->rvActionInsertHyperlink->isVisible());
        bf->ConfirmClear = [] { return true; };
        bf->cmdFmtColorClearBKVClick(true);
        EXPECT_TRUE(bf->BackRecent().isEmpty());
    }
    EXPECT_EQ(ini->ReadString(u"general"_s, u"fmt.bkv.backcolor.recent"_s, u"x"_s), QString());
    EXPECT_EQ(ini->ReadInteger(u"general"_s, u"fmt.bkv.forecolor.selected"_s, 0), 255);
}

}  // namespace
