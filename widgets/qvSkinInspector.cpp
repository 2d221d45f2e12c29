/*
 * Builds a small frameless window with four text labels on one background widget, and refills and
 * moves it for the control it is given. InspectControl turns a control into texts, hands them to
 * UpdateInfo and then places the window. The background reads the current skin at paint time, so a
 * skin change needs only a repaint.
 */
#include "qvSkinInspector.h"

#include "qvSkin.h"
#include "qvSkinStyle.h"

#include <QLabel>
#include <QPainter>

using namespace Qt::StringLiterals;

namespace {

// The inspector's background: the skin's panel when a skin is in force,
// else the tip colour of the window beneath.
class TSkinInspectorPanel : public QWidget {
public:
    TSkinInspectorPanel(const TSkinManager* skins, QWidget* parent) : QWidget(parent), FSkins(skins) {}

protected:
    // PaintSkinElement gives false when the panel has neither body nor borders; the tip colour
    // then fills the rectangle, as it does without a skin.
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        if (FSkins && FSkins->IsSkinActive() &&
            PaintSkinElement(&p, rect(), FSkins->CurrentSkin(), skncPanel, sknsNormal))
            return;
        p.fillRect(rect(), palette().color(QPalette::ToolTipBase));
    }

private:
    // Becomes null when the manager is destroyed, after which painting falls back to the tip
    // colour.
    QPointer<const TSkinManager> FSkins;
};

}  // namespace

TfrmSkinInspector::TfrmSkinInspector(const TSkinManager* skins, QWidget* owner)
    : QWidget(owner, Qt::Tool | Qt::FramelessWindowHint | Qt::WindowStaysOnTopHint | Qt::WindowDoesNotAcceptFocus),
      FSkins(skins)
{
    setObjectName(u"frmSkinInspector"_s);
    setAttribute(Qt::WA_ShowWithoutActivating);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    setBackgroundRole(QPalette::ToolTipBase);
    // Must come before the children are placed: rect() and width() below rely on it, giving labels
    // 250 - 10 = 240 pixels wide.
    setFixedSize(250, 120);

    pnlBackground = new TSkinInspectorPanel(skins, this);
    pnlBackground->setObjectName(u"pnlBackground"_s);
    pnlBackground->setGeometry(rect());

    const auto label = [&](const char* name, int top) {
        auto* l = new QLabel(pnlBackground);
        l->setObjectName(QString::fromLatin1(name));
        l->setGeometry(5, top, width() - 10, 20);
        l->setForegroundRole(QPalette::ToolTipText);
        return l;
    };
    lblHeading = label("lblHeading", 5);
    QFont bold = lblHeading->font();
    bold.setBold(true);
    lblHeading->setFont(bold);
    lblHeading->setText(u"Skin Inspector"_s);
    lblComponentName = label("lblComponentName", 25);
    lblComponentType = label("lblComponentType", 45);
    lblInfo = label("lblInfo", 75);
    QFont italic = lblInfo->font();
    italic.setItalic(true);
    lblInfo->setFont(italic);

    // With the panel as receiver the connection ends when either object is destroyed.
    if (skins)
        connect(skins, &TSkinManager::SkinChanged, pnlBackground, qOverload<>(&QWidget::update));
}

void TfrmSkinInspector::UpdateInfo(const QString& Heading, const QString& Info, const QString& ComponentName,
                                   const QString& ComponentType)
{
    lblHeading->setText(Heading);
    lblComponentName->setText(ComponentName);
    lblComponentType->setText(ComponentType);
    lblInfo->setText(Info);
}

void TfrmSkinInspector::InspectControl(const QWidget* control, const QPoint& globalCursor, const QString& heading,
                                       const QString& info, const QString& typePrefix)
{
    // A null control is accepted: the name becomes "<unnamed>" and the type line holds typePrefix
    // alone.
    QString name = control ? control->objectName() : QString();
    if (name.isEmpty())
        name = u"<unnamed>"_s;
    const QString type = control ? QString::fromLatin1(control->metaObject()->className()) : QString();
    UpdateInfo(heading, info, name, typePrefix + type);
    // The offset keeps the window from lying under the pointer.
    move(globalCursor + QPoint(20, 20));
    // Always on top through its window flags; raising would ask the window
    // manager for the focus on some desktops.
    if (isHidden())
        show();
}
