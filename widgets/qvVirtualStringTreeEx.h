#pragma once
// The tree and list control of the program's lists: a QTreeView over any
// item model (lazy models included) that takes its colours from the current
// skin or from a background and font colour its view chooses, paints its
// column header in the skin's header colours and expands or collapses a
// whole tree in one go.
//
// Every living instance is registered, so that one call after a skin change
// (UpdateAllInstances) recolours all trees, also those of hidden dialogs.
// Every derived colour (border, grid, tree lines, selections, hot and
// unfocused text) comes from the two base colours by fixed brightness steps
// and half-and-half blends; the full set is kept in Colors() for views that
// paint their own rows. User-interface thread only.

#include "qvColors.h"

#include <QModelIndex>
#include <QTreeView>

#include <functional>

// The colour slots of a tree, as the skin or the custom colours give them.
struct TVTColors {
    TColor DisabledColor = clGrayText;
    TColor BorderColor = clBtnShadow;
    TColor GridLineColor = clBtnFace;
    TColor TreeLineColor = clBtnShadow;
    TColor FocusedSelectionColor = clHighlight;
    TColor FocusedSelectionBorderColor = clHighlight;
    TColor SelectionRectangleBlendColor = clHighlight;
    TColor SelectionRectangleBorderColor = clHighlight;
    TColor UnfocusedSelectionColor = clBtnFace;
    TColor UnfocusedSelectionBorderColor = clBtnFace;
    TColor DropMarkColor = clHighlight;
    TColor DropTargetColor = clHighlight;
    TColor HotColor = clWindowText;
    TColor SelectionTextColor = clHighlightText;
    TColor UnfocusedColor = clGrayText;
};

class TVirtualStringTreeEx : public QTreeView {
    Q_OBJECT

public:
    explicit TVirtualStringTreeEx(QWidget* parent = nullptr);
    ~TVirtualStringTreeEx() override;

    // Recolours every living tree from the skin colours; the main window
    // calls it after applying a skin.
    static void UpdateAllInstances();
    // The living trees (tests, diagnostics).
    static qsizetype InstanceCount();

    virtual void SkinChanged();
    // Recomputes every colour from the custom or the skin colours; repaints
    // when forceInvalidate.
    void CustomColorsUpdate(bool forceInvalidate);

    bool CustomColorBool() const { return FCustomColorBool; }
    TColor CustomColor() const { return FCustomColor; }
    TColor CustomFontColor() const { return FCustomFontColor; }
    // Each stores a differing value and recolours the tree.
    void SetCustomColorBool(bool value);
    void SetCustomColor(TColor value);
    void SetCustomFontColor(TColor value);

    // The background set by the last skin-coloured update, and the font
    // colour the tree had just before it.
    TColor SkinColor() const { return FSkinColor; }
    TColor FontSkinColor() const { return FFontSkinColor; }

    // The colours in use: background, font and the derived slots.
    TColor Color() const { return FColor; }
    TColor FontColor() const { return FFontColor; }
    const TVTColors& Colors() const { return FColors; }

    // Expands (collapses) the whole subtree of node, the whole tree for an
    // invalid node, without animation and inside one repaint; lazy children
    // are fetched on the way. Afterwards rows have a uniform height and the
    // animation setting is as before.
    void OptimizedFullExpand(const QModelIndex& node = {});
    void OptimizedFullCollapse(const QModelIndex& node = {});

    // After the view's own handling of a change of selection: the tree and
    // its current index.
    std::function<void(TVirtualStringTreeEx* sender, const QModelIndex& node)> OnChange;

protected:
    void showEvent(QShowEvent* e) override;
    void selectionChanged(const QItemSelection& selected, const QItemSelection& deselected) override;
    void drawBranches(QPainter* painter, const QRect& rect, const QModelIndex& index) const override;

private:
    // Sets the background so that the view always repaints, also when the
    // colour does not change.
    void ApplyColors();

    bool FCustomColorBool = false;
    TColor FCustomColor;
    TColor FCustomFontColor;
    TColor FSkinColor;
    TColor FFontSkinColor;
    TColor FColor = clWindow;
    TColor FFontColor = clWindowText;
    TVTColors FColors;
};

// The contrast ratio of two colours as the web's accessibility guidelines
// measure it (relative luminance, 1 to 21); system colours are resolved.
double ContrastRatio(TColor a, TColor b);
// text when it reads at least 4.5:1 on back, else whichever of black and
// white reads better: selected and hot rows are drawn in colours the skin
// chose for other uses, and their text must stay readable.
TColor ReadableTextColor(TColor text, TColor back);

// The geometry of a header caption inside its cell: left-aligned captions
// start 5 pixels in, right-aligned ones end 20 pixels in (room for the sort
// glyph); the top is raised by 2 pixels and a pressed cell's caption sits
// 1 pixel lower and to the right.
QRect HeaderCaptionRect(const QRect& cell, bool rightAligned, bool pressed);
