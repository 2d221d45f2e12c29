#pragma once
// The preview of the skin being edited: sample controls in a skinned
// window, the program's skinned tree on the third tab, and the picture of
// it all that is saved beside a skin file.

#include <QString>
#include <QWidget>

class TSkinManager;

class TPreviewFrame : public QWidget {
    Q_OBJECT
public:
    explicit TPreviewFrame(TSkinManager& skins, QWidget* parent = nullptr);
    ~TPreviewFrame() override;

    // Fills the shared skin colours from the current skin, refills the
    // sample tree and has every skinned tree repaint.
    void UpdateGlobalColors();
    void FillVirtualTreeSample();

    // Writes the PNG picture of the preview window with the sample popup
    // menu open in it; false with the reason when the file cannot be
    // written.
    bool SaveScreenshot(const QString& fileName, QString* error = nullptr);
};
