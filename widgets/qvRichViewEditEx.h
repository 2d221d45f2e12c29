#pragma once
// The program's rich-text editor: a QTextEdit that shows a rich-text
// document (qvRichDoc.h) the way the readers do, used for the book view's
// reader, the query boxes of the search views and hidden editors that read
// RTF for others.
//
// Beside QTextEdit it adds
//   * Clear, which empties the document and then raises OnClear, so that
//     helpers that hang drawing or state on an editor's content learn that
//     the content went. QTextEdit::clear() empties it without the event;
//     only this class's Clear raises it;
//   * LoadRTF, which appends RTF through the RTF reader (text and paragraph
//     styles the sheet lacks are added as needed) and hands every link it
//     read to OnReadHyperlink, so that an owner decides how links read from
//     outside look and what their tags hold;
//   * the link cursor of all rich-text views (qvRvForceHyperText.h).
//
// The editor owns the document it made; a document given later with
// setDocument is the caller's, as with QTextEdit.
//
// User-interface thread only.

#include "qvRichDoc.h"
#include "qvRtfReader.h"

#include <QTextEdit>

#include <functional>
#include <memory>

// Where links read into a document came from.
enum class TRVLoadFormat {
    RTF,   // a HYPERLINK field of RTF
    HTML,  // an "a" element of HTML
    URL,   // a bare address (dropped or pasted), shown as a link
};

class TRichViewEditEx : public QTextEdit {
    Q_OBJECT
public:
    // Without a style sheet the document makes its own.
    explicit TRichViewEditEx(QWidget* parent = nullptr, std::shared_ptr<TRichStyleSheet> styles = nullptr);
    ~TRichViewEditEx() override;

    // The document shown, when it is a rich-text document; else null.
    TRichDoc* Document() const;

    // Empties the document (its pictures go with it), then raises OnClear.
    void Clear();
    // Appends the RTF at the end of the document, then raises
    // OnReadHyperlink for each link it read, in document order (table cells
    // included), with the link's target (which the reader made its tag).
    // Nothing happens without a rich-text document.
    TRtfReadReport LoadRTF(const QByteArray& rtf, const TRtfReadOptions& options = {});

    // Raised by Clear after the document was emptied.
    std::function<void(TRichViewEditEx* sender)> OnClear;
    // Raised for each link read into the document. The item is valid for
    // the call; the handler may change its style and tag.
    std::function<void(TRichDoc& doc, const TRichItem& link, const QString& target, TRVLoadFormat format)>
        OnReadHyperlink;
};
