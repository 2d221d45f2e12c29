#pragma once
// Clicking on the text of a reader the way a reader does, and catching what
// the click asks the desktop to open.

#include "qvReaderLinks.h"

#include <QStringList>
#include <QTest>
#include <QTextEdit>
#include <QUrl>

#include <optional>

#include <gtest/gtest.h>

namespace qvtest {

// Binds the link services for the life of the object; every address handed
// to the desktop is kept in opened.
struct TOpenedUrls {
    QStringList opened;
    TReaderLinkServices links;
    std::optional<TScopedReaderLinkServices> binding;
    TOpenedUrls()
    {
        links.OpenUrl = [this](const QUrl& url) {
            opened << url.toString();
            return true;
        };
        binding.emplace(links);
    }
};

// A left click two characters into the first occurrence of text.
inline void ClickOnText(QTextEdit* reader, const QString& text)
{
    const QTextCursor found = reader->document()->find(text);
    ASSERT_FALSE(found.isNull()) << text.toStdString();
    QTextCursor at(reader->document());
    at.setPosition(found.selectionStart() + 2);
    reader->setTextCursor(at);
    reader->ensureCursorVisible();
    QTest::mouseClick(reader->viewport(), Qt::LeftButton, {}, reader->cursorRect(at).center());
}

}  // namespace qvtest
