#pragma once
// The "Repository details" dialog: the description and address of one
// repository of the reader's own. OK is enabled only while both fields hold
// more than blanks; what it gives back is trimmed.
//
// Made for one use by the repository list dialog and freed after it.

#include "qvDownloadModules.h"

#include <QDialog>

class QLineEdit;
class QPushButton;

class TfrmNewDownloadRepository : public QDialog {
    Q_OBJECT
public:
    explicit TfrmNewDownloadRepository(QWidget* parent = nullptr);

    // Puts the repository's address and description into the fields.
    void SetReporisoty(const TDLRepository& repository);
    // The fields, trimmed; never official or main, version 0.
    TDLRepository GetRepository() const;
    // OK exactly when both trimmed fields are not empty.
    void Validate();

    // Blanks and control characters cut from both ends.
    static QString TrimField(const QString& text);

    QLineEdit* txtDescr = nullptr;
    QLineEdit* txtUrl = nullptr;
    QPushButton* cmdOK = nullptr;
    QPushButton* cmdCancel = nullptr;
};
