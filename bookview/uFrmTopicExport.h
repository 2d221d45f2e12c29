#pragma once
// The topic export dialog ("Export Topics"): topics of book modules written
// into one document, Word (".docx"), RTF (".rtf") or HTML (".html", ".htm").
//
// The topics are drawn one after another into a hidden document (reader2),
// each optionally under a heading made from its subject; the heading's
// paragraph style carries the topic's depth in its module's tree as its
// heading level (1 at the top, at most 10), which the DOCX writer turns into
// outline levels. Links are optionally taken out, and the document is
// written by the writer its file's extension names.
//
// The extension is checked first: a name with an extension that has no
// writer gets the format message and the file, when it exists, is not
// touched. The file is written through QSaveFile, so a write that fails
// leaves an existing file as it was.
//
// Esc while converting (the progress box's cancel) asks whether to abort;
// Yes writes what was converted up to there. The writer and the file run on
// another thread while the window answers; Esc while writing drops the
// file, and an existing one stays as it was.
//
// User-interface thread only.

#include "qvModule.h"
#include "qvRichDoc.h"

#include <QDialog>
#include <QList>
#include <QPointer>
#include <QProgressDialog>

#include <memory>

class QCheckBox;
class QLabel;

class QPushButton;
class QRadioButton;

// The writers of export files, chosen by the file's extension in lower
// case.
enum class TExportFormat { None, Rtf, Docx, Html };
TExportFormat ExportFormatOf(const QString& fileName);
// The document in that format (HTML as UTF-8). Raises on a writer's error;
// None gives nothing.
QByteArray WriteExportDocument(const TRichDoc& doc, TExportFormat format);
// Every link of the document (table cells included) loses its target; with
// resetStyle their text styles stop being link styles and become black
// without underline. Links without a target are written as plain text.
void RemoveHyperlinks(TRichDoc& doc, bool resetStyle);
// A document of its own that every writer writes as it writes doc: doc's
// items, formats, sheet (a copy) and pictures. Reads doc only, so it may be
// made on another thread while nothing changes doc.
std::unique_ptr<TRichDoc> ExportCopy(const TRichDoc& doc);

class TFrmExportTopics : public QDialog {
    Q_OBJECT
public:
    explicit TFrmExportTopics(QWidget* owner = nullptr);
    ~TFrmExportTopics() override;

    QLabel* lblTop2 = nullptr;
    QRadioButton* optAll = nullptr;
    QRadioButton* optSelected = nullptr;
    QLabel* lblExportOptions = nullptr;
    QCheckBox* chkHeadings = nullptr;
    QCheckBox* chkRemoveHyperlinks = nullptr;
    QCheckBox* chkResetHyperlinkStyle = nullptr;
    QPushButton* cmdExport = nullptr;
    QPushButton* cmdClose = nullptr;
    // The hidden document; it keeps the last export until the next one.
    TRichDoc* reader2 = nullptr;

    // Keeps the modules and their topic id lists (one list per module),
    // offers "Export all topics" only with AllowAll and counts the ids into
    // optSelected's caption.
    void Init(const TModules& Mods, const QList<QList<int>>& IDs, bool AllowAll);
    // Init, then the dialog modally.
    int InitAndShowModal(const TModules& Mods, const QList<QList<int>>& IDs, bool AllowAll);

    // The heading of a topic at the end of doc (whose sheet must be
    // Style's), with "[abbreviation] " in front when WithModuleName.
    void AppentTitle(TRichDoc& doc, TModule* md, int topicID, bool WithModuleName);
    // 1 for a top-level topic, one more per parent, at most 10.
    static int TopicLevel(const TModule* md, int topicID);
    // The heading text of a topic: a dictionary's, book's or media module's
    // subject, a commentary entry's verse range, else empty.
    static QString TopicHeading(TModule* md, int topicID);
    // The paragraph style of headings of a level (1..10).
    int HeadingParaStyle(int level) const;

    // The save dialog, the question before replacing a file, the export.
    void cmdExportClick();
    // Draws the topics and writes fileName; true when the file was written.
    bool Export(const QString& fileName);
    // The progress box while an export runs; null otherwise.
    QProgressDialog* Progress() const { return FProgress; }
    // Topics drawn by the last export (links to other topics not counted).
    int ConvertedCount() const { return FConverted; }
    // Topics of the last export whose content could not be read whole: only
    // what could be read of them is in the file. Named as their headings
    // are ("[abbreviation] " in front with several modules).
    const QStringList& NotReadWhole() const { return FNotReadWhole; }

Q_SIGNALS:
    // After each topic drawn, with the number drawn so far.
    void TopicConverted(int count);

private:
    // Steps of Export: the document, then the file.
    bool Convert();
    // After a written file: names the topics only part of which it holds.
    void TellNotReadWhole();
    // Esc was pressed after done topics: true to stop.
    bool AskAbort(int done);
    void WriteFile(const QString& fileName, TExportFormat format);

    std::shared_ptr<TRichStyleSheet> Style;
    int FSubjectStyle = 0, FSubjectBoldStyle = 0;
    int FHeadingParaStyles[10] = {};
    TModules FMods;
    QList<QList<int>> FIDs;
    QPointer<QProgressDialog> FProgress;
    int FConverted = 0;
    QStringList FNotReadWhole;
};
