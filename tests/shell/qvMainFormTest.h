#pragma once
// A main window over a scratch program folder of one Bible ("AAA"): the
// fixture makes the window (form) as its tests need it; it is freed, with
// what it left for deletion, before the folder goes.

#include "qvMainReaderForm.h"
#include "qvScratchProgramTest.h"

#include <QCoreApplication>
#include <QEvent>
#include <QStringList>

#include <memory>

namespace qvtest {

template <class Suite>
class MainFormTest : public ScratchProgramTest<Suite> {
public:
    static QStringList Bibles() { return {QStringLiteral("AAA")}; }

protected:
    void TearDown() override
    {
        form.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        ScratchProgramTest<Suite>::TearDown();
    }
    std::unique_ptr<TMainReaderForm> form;
};

}  // namespace qvtest
