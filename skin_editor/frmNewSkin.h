#pragma once
// The "New Skin" dialog: name, author and versions of the new skin, and the
// template it starts from (else the editor's neutral colours). OK makes the
// skin manager's current skin the new one before the dialog closes.

#include "qvEditorSkins.h"

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QSpinBox;
class TSkinManager;

class TNewSkinForm : public QDialog {
    Q_OBJECT
public:
    explicit TNewSkinForm(TSkinManager& skins, QWidget* parent = nullptr);
    ~TNewSkinForm() override;

    TNewSkinFields Fields() const;

public Q_SLOTS:
    // Runs CreateNewSkin with the fields, then closes with OK.
    void accept() override;

protected:
    // Centred on the window it belongs to.
    void showEvent(QShowEvent* e) override;

private:
    TSkinManager& FSkins;
    QLineEdit* FName = nullptr;
    QLineEdit* FAuthor = nullptr;
    QSpinBox* FVerMaj = nullptr;
    QSpinBox* FVerMin = nullptr;
    QCheckBox* FUseTemplate = nullptr;
    QComboBox* FTemplates = nullptr;
};
