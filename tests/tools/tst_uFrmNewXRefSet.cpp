/*
 * Checks the window that asks for a new cross-reference set: the name it proposes, the files and
 * source sets it lists, when OK may be pressed, and how a browsed file is taken. Each test first
 * puts files, and where needed a Bible, in place through the fixture, then constructs the window
 * and calls FormShow, which fills the lists from g_UserDataManager. The window is not run as a
 * modal dialog; the tests drive its widgets and FileChosen, then read the outcome from GetPath,
 * GetCopyFromXrefsSet and the enabled state of the widgets.
 */
#include "uFrmNewXRefSet.h"

#include "qvXrefSetsFixture.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>

using namespace Qt::StringLiterals;

namespace {

class NewXRefSet : public qvtest::XrefSetsTest {};

QStringList NxsRows(const QListWidget* l)
{
    QStringList rows;
    for (int r = 0; r < l->count(); ++r)
        rows += l->item(r)->text();
    return rows;
}

QStringList NxsItems(const QComboBox* c)
{
    QStringList items;
    for (int i = 0; i < c->count(); ++i)
        items += c->itemText(i);
    return items;
}

}  // namespace

// The proposal takes the lowest number from 2 upwards whose full name is not in the list, so gaps
// are filled: a lone 3 still gives 2, while 2 and 3 give 4. The unnumbered name plays no part,
// since an empty list gives 2 as well.
TEST_F(NewXRefSet, ProposesTheFirstFreeNumberFromTwo)
{
    const struct {
        QStringList present;
        QString proposed;
    } cases[] = {
        {{}, u"My cross-references 2"_s},
        {{u"My cross-references"_s}, u"My cross-references 2"_s},
        {{u"My cross-references 2"_s, u"My cross-references 3"_s}, u"My cross-references 4"_s},
        {{u"My cross-references 3"_s}, u"My cross-references 2"_s},
        // Only an exact description takes a number.
        {{u"my cross-references 2"_s, u"My cross-references 2 "_s}, u"My cross-references 2"_s},
    };
    for (const auto& c : cases)
        EXPECT_EQ(TfrmNewXRefSet::ProposeName(c.present), c.proposed) << c.present.join(u',').toStdString();
}

// Each file once, in the manager's order; the sources are the sets and then
// the Bibles that bring their own.
TEST_F(NewXRefSet, ListsEachFileOnceAndTheSetsAndBiblesAsSources)
{
    StartBibleWithXrefs();
    bible->Description = u"Xrefs Bible"_s;
    g_UserDataManager->CreateDefaultXRefFile();
    g_UserDataManager->CreateNewXRefsFile(u"My cross-references 2"_s, data + u"my.xrefs.qvm"_s);
    // A file made elsewhere and taken into use; its set brings its own description, "set xrefs",
    // which turns up among the sources below.
    const QString other = OutsideFile(u"o.xrefs.qvm"_s);
    g_UserDataManager->AddXRefsFile(other, false);

    TfrmNewXRefSet w;
    w.FormShow();
    EXPECT_EQ(w.txtName->text(), u"My cross-references 3"_s);
    // Three sets but two rows, because the default set and "My cross-references 2" share
    // my.xrefs.qvm.
    EXPECT_EQ(NxsRows(w.lstPaths), (QStringList{data + u"my.xrefs.qvm"_s, other}));
    EXPECT_EQ(NxsItems(w.cmbSets),
              (QStringList{u"My cross-references"_s, u"My cross-references 2"_s, u"set xrefs"_s, u"Xrefs Bible"_s}));
    // By default: an empty set beside the others.
    EXPECT_TRUE(w.optExisting->isChecked());
    EXPECT_TRUE(w.optNewSet->isChecked());
    EXPECT_EQ(w.GetPath(), data + u"my.xrefs.qvm"_s);
    // Null is the answer for "start empty"; a caller must expect it.
    EXPECT_EQ(w.GetCopyFromXrefsSet(), nullptr);
    EXPECT_TRUE(w.cmdOK->isEnabled());

    w.optCopySet->setChecked(true);
    // The list's index runs through the manager's sets first, so with three sets index 3 is the
    // first Bible, and index 1 below is the manager's own set 1.
    w.cmbSets->setCurrentIndex(3);
    EXPECT_EQ(w.GetCopyFromXrefsSet(), bible->GetXRefData());
    w.cmbSets->setCurrentIndex(1);
    EXPECT_EQ(w.GetCopyFromXrefsSet(), g_UserDataManager->GetXRefs(1));
}

TEST_F(NewXRefSet, OkNeedsANameAFileAndForACopyASource)
{
    g_UserDataManager->CreateDefaultXRefFile();
    const struct {
        const char* label;
        QString name;
        bool existing, pathSelected, newFileGiven, copy, sourceSelected;
        bool ok;
    } cases[] = {
        {"existing file, empty set", u"A"_s, true, true, false, false, false, true},
        {"no name", QString(), true, true, false, false, false, false},
        {"blank name", u"  "_s, true, true, false, false, false, false},
        {"existing file, none selected", u"A"_s, true, false, false, false, false, false},
        {"new file without a name", u"A"_s, false, false, false, false, false, false},
        {"new file", u"A"_s, false, false, true, false, false, true},
        {"copy without a source", u"A"_s, true, true, false, true, false, false},
        {"copy of a source", u"A"_s, true, true, false, true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.label);
        TfrmNewXRefSet w;
        w.FormShow();
        // Goes before the radio buttons are set, since FileChosen switches them itself and would
        // undo the case's choice.
        if (c.newFileGiven)
            w.FileChosen(outside + u"/new.xrefs.qvm"_s);
        w.optExisting->setChecked(c.existing);
        // A checked button of an exclusive group cannot be unchecked directly, so for a new file
        // it is this call that makes the switch.
        w.optNew->setChecked(!c.existing);
        if (!c.pathSelected)
            w.lstPaths->setCurrentRow(-1);
        w.optCopySet->setChecked(c.copy);
        w.cmbSets->setCurrentIndex(c.sourceSelected ? 0 : -1);
        // Replaces the name FormShow proposed, without which the two nameless cases would see a
        // valid name.
        w.txtName->setText(c.name);
        EXPECT_EQ(w.cmdOK->isEnabled(), c.ok);
        // The file parts follow the choice of file.
        EXPECT_EQ(w.lstPaths->isEnabled(), c.existing);
        EXPECT_EQ(w.cmdBrowse->isEnabled(), !c.existing);
        EXPECT_EQ(w.cmbSets->isEnabled(), c.copy);
    }
}

// "Browse..." onto a file that is listed already (however spelt) chooses it
// as existing; any other file becomes the new file.
TEST_F(NewXRefSet, BrowsingOntoAListedFileChoosesItAsExisting)
{
    g_UserDataManager->CreateDefaultXRefFile();
    g_UserDataManager->AddXRefsFile(OutsideFile(u"o.xrefs.qvm"_s), false);
    TfrmNewXRefSet w;
    w.FormShow();
    ASSERT_EQ(w.lstPaths->count(), 2);

    w.FileChosen(outside + u"/./o.xrefs.qvm"_s);
    EXPECT_TRUE(w.optExisting->isChecked());
    EXPECT_EQ(w.lstPaths->currentRow(), 1);
    // The path comes back as listed, without the "/./" it was chosen with.
    EXPECT_EQ(w.GetPath(), outside + u"/o.xrefs.qvm"_s);

    w.FileChosen(outside + u"/fresh.xrefs.qvm"_s);
    EXPECT_TRUE(w.optNew->isChecked());
    EXPECT_EQ(w.GetPath(), outside + u"/fresh.xrefs.qvm"_s);
    EXPECT_EQ(w.lblFilename->text(), outside + u"/fresh.xrefs.qvm"_s);
    EXPECT_TRUE(w.cmdOK->isEnabled());

    // A file in a folder that does not exist is not taken.
    w.FileChosen(outside + u"/no/such/folder/x.xrefs.qvm"_s);
    // The refused choice leaves the earlier one standing instead of clearing it.
    EXPECT_EQ(w.GetPath(), outside + u"/fresh.xrefs.qvm"_s);
}
