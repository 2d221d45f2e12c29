#pragma once
// The "New Skin" dialog.

#include "qvEditorSkins.h"

#include <QDialog>

class TSkinManager;

class TNewSkinForm : public QDialog {
    Q_OBJECT
public:
    explicit TNewSkinForm(TSkinManager& skins, QWidget* parent = nullptr);
    ~TNewSkinForm() override;

    TNewSkinFields Fields() const;
};
