#pragma once
// The fixture of view tests over a scratch program of text Bibles
// (MakeScratchBibleProgram): the program is made once per suite, since
// writing the Bibles is the slow part, and every test gets a fresh
// configuration and volume manager over it.
//
// A suite derives from ScratchProgramTest<itself> and names its Bibles in
// a static Bibles(). What it adds comes after the base's set-up and before
// the base's tear-down, so that the volume manager outlives the suite's
// views and windows.
#include "qvFolders.h"
#include "qvTestBibles.h"
#include "qvTestUtil.h"

#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qvtest {

template <class Suite>
class ScratchProgramTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        MakeScratchBibleProgram(root->path(), Suite::Bibles());
    }
    static void TearDownTestSuite()
    {
        ClearMemoryFigures();
        ResetFolderCache();
        delete root;
    }
    void SetUp() override { StartVolumeManager(root->path()); }
    void TearDown() override { StopVolumeManager(); }

    // The scratch program's folder, one for each suite: every Suite has an
    // instance of the template of its own.
    static inline QTemporaryDir* root = nullptr;
};

}  // namespace qvtest
