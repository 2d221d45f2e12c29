#include "qvNoticeBar.h"

#include "qvLang.h"
#include "qvPrompt.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QStyle>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

constexpr int kMinTextWidth = 40;

// The text with a break allowed between any two characters of a word, so
// that it wraps anywhere, not only at spaces.
QString BreakableAnywhere(const QString& text)
{
    QString out;
    out.reserve(text.size() * 2);
    for (qsizetype i = 0; i < text.size(); ++i) {
        out += text[i];
        const bool inPair = text[i].isHighSurrogate();
        if (!inPair && !text[i].isSpace() && i + 1 < text.size() && !text[i + 1].isSpace())
            out += QChar(0x200B);  // zero width space
    }
    return out;
}

}  // namespace

TNoticeBar::TNoticeBar(QWidget* parent) : QFrame(parent)
{
    setObjectName(u"noticeBar"_s);
    setFrameShape(QFrame::StyledPanel);
    setFocusPolicy(Qt::NoFocus);
    setAutoFillBackground(true);
    // The tips' colours: a notice, set apart from the views below it.
    QPalette pal = palette();
    pal.setColor(QPalette::Window, pal.color(QPalette::ToolTipBase));
    pal.setColor(QPalette::WindowText, pal.color(QPalette::ToolTipText));
    setPalette(pal);

    FIcon = new QLabel(this);
    FIcon->setObjectName(u"imgNotice"_s);
    FText = new QLabel(this);
    FText->setObjectName(u"lblNotice"_s);
    FText->setTextFormat(Qt::PlainText);
    FText->setWordWrap(true);
    // A notice never widens the window: a file's path is one long word, and
    // a label wraps only between words, so it took its whole width.
    FText->setMinimumWidth(kMinTextWidth);
    FText->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    // Selectable with the mouse (to copy a file's name), never with keys.
    FText->setTextInteractionFlags(Qt::TextSelectableByMouse);
    FText->setFocusPolicy(Qt::NoFocus);
    FClose = new QToolButton(this);
    FClose->setObjectName(u"btnNoticeClose"_s);
    FClose->setAutoRaise(true);
    FClose->setFocusPolicy(Qt::NoFocus);
    FClose->setIcon(style()->standardIcon(QStyle::SP_TitleBarCloseButton));
    FClose->setToolTip(_rcw_key(u"Messages"_s, u"rc_notice_close"_s, u"Close this notice"_s));
    connect(FClose, &QToolButton::clicked, this, [this] { CloseNotice(); });

    auto* lay = new QHBoxLayout(this);
    lay->setContentsMargins(6, 3, 3, 3);
    lay->addWidget(FIcon, 0, Qt::AlignTop);
    lay->addWidget(FText, 1);
    lay->addWidget(FClose, 0, Qt::AlignTop);
    hide();
}

void TNoticeBar::ShowNotice(const QString& text, unsigned type)
{
    QStyle::StandardPixmap icon = QStyle::SP_MessageBoxInformation;
    switch (type & 0xF0) {
    case MB_ICONERROR:
        icon = QStyle::SP_MessageBoxCritical;
        break;
    case MB_ICONWARNING:
        icon = QStyle::SP_MessageBoxWarning;
        break;
    default:
        break;
    }
    const int size = style()->pixelMetric(QStyle::PM_SmallIconSize, nullptr, this);
    FIcon->setPixmap(style()->standardIcon(icon).pixmap(size, size));
    FPlainText = text;
    FText->setText(BreakableAnywhere(text));
    show();
}

QString TNoticeBar::Text() const
{
    return isVisible() ? FPlainText : QString();
}

void TNoticeBar::CloseNotice()
{
    hide();
    FText->clear();
    FPlainText.clear();
}
