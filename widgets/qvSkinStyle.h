#pragma once
// Painting with a skin (qvSkin.h): the skin's elements drawn with QPainter,
// and the application style that draws the main controls from them.
//
// TSkinStyle is a QProxyStyle over a platform style (Fusion unless told
// otherwise). It paints the fills and borders of push buttons, tool
// buttons, menus and menu bars, tool bars, status bars, tabs and tab
// frames, headers, list items, progress bars, splitters and group boxes from the skin where
// the skin defines that element in that state, and sets the text colours
// through the palette; everything else, and every element the skin leaves
// empty, is the platform style's. The style holds its own copy of the skin,
// so applying never depends on the manager's later changes.

#include "qvSkin.h"

#include <QPalette>
#include <QProxyStyle>

class QPainter;
class QRect;
class QStyleOption;

// Draws a body entry and a borders entry over the rectangle; an empty entry
// draws nothing.
void PaintSkinEntry(QPainter* painter, const QRect& rect, const TSkinOptionEntry& body,
                    const TSkinOptionEntry& borders);
// Draws one element of a skin; false (nothing drawn) when the skin leaves
// its body and borders empty.
bool PaintSkinElement(QPainter* painter, const QRect& rect, const TSkinOptions& skin,
                      TSpTBXSkinComponentsType component, TSpTBXSkinStatesType state);
// The palette a skin gives: window, button, highlight and text colours from
// the skin's elements, the rest from base.
QPalette SkinPalette(const TSkinOptions& skin, const QPalette& base);

class TSkinStyle : public QProxyStyle {
public:
    // baseStyle: a QStyleFactory key; an unknown key means Fusion.
    explicit TSkinStyle(const TSkinOptions& skin, const QString& baseStyle = QStringLiteral("Fusion"));

    const TSkinOptions& Skin() const { return FSkin; }

    QPalette standardPalette() const override;
    void polish(QPalette& palette) override;
    using QProxyStyle::polish;

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    void drawControl(ControlElement element, const QStyleOption* option, QPainter* painter,
                     const QWidget* widget = nullptr) const override;

private:
    bool Paint(QPainter* painter, const QRect& rect, TSpTBXSkinComponentsType component,
               TSpTBXSkinStatesType state) const;
    void PaintBar(QPainter* painter, const QRect& rect, TSpTBXSkinComponentsType component) const;

    TSkinOptions FSkin;
};

// Puts the manager's choice in force for the whole application: a skin
// through a new TSkinStyle and its palette, NoSkinName through the style
// the application started with, a platform style through QStyleFactory.
// The application palette becomes the new style's standard palette. Every
// widget is polished again once; nothing else is waited for.
void ApplyCurrentSkin(const TSkinManager& manager);
