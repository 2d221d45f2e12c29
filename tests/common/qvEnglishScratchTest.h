#pragma once
// The fixture of window tests that need a program folder and the English
// texts of the language file, but no Bibles: a scratch program made once
// per suite.
//
// A suite derives from EnglishScratchTest<itself>; root is its folder.
#include "qvTestUtil.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace qvtest {

template <class Suite>
class EnglishScratchTest : public ::testing::Test {
protected:
    static void SetUpTestSuite()
    {
        root = new QTemporaryDir;
        UseScratchProgram(root->path());
        UseEnglishLocalization(root->filePath(QStringLiteral("langs")));
    }
    static void TearDownTestSuite()
    {
        delete root;
        root = nullptr;
    }
    // One for each suite: every Suite has an instance of the template of
    // its own.
    static inline QTemporaryDir* root = nullptr;
};

}  // namespace qvtest
