#include "ui/controls/wrapped_banner.h"

#include <QEvent>
#include <QPainter>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>
#include <QTextOption>

#include <cmath>

namespace velmaro::ui {

WrappedBanner::WrappedBanner(QWidget* parent) : QLabel(parent) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
}

void WrappedBanner::setText(const QString& text) {
    QLabel::setText(text);
    keepWholeHeight();
    update();
}

int WrappedBanner::textWidth(int width) const {
    const QMargins m = contentsMargins();
    return std::max(1, width - m.left() - m.right() - 2 * margin());
}

qreal WrappedBanner::layOut(QTextLayout& layout, int width) const {
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFont(font());
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(textWidth(width));
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

int WrappedBanner::heightForWidth(int width) const {
    const QMargins m = contentsMargins();
    int lines = 0;
    for (const QString& paragraph : text().split('\n')) {
        QTextLayout layout(paragraph);
        lines += static_cast<int>(std::ceil(layOut(layout, width)));
    }
    return lines + m.top() + m.bottom() + 2 * margin();
}

QSize WrappedBanner::sizeHint() const {
    // Any width the layout gives: the text wraps to it (a long line never widens the window).
    constexpr int width = 100;
    return QSize(width, heightForWidth(this->width() > 0 ? this->width() : width));
}

QSize WrappedBanner::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void WrappedBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The frame and background the style sheet gives the label, then the wrapped text.
    QStyleOption option;
    option.initFrom(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    painter.setPen(palette().color(foregroundRole()));
    qreal y = area.top();
    for (const QString& paragraph : text().split('\n')) {
        QTextLayout layout(paragraph);
        const qreal height = layOut(layout, width());
        layout.draw(&painter, QPointF(area.left(), y));
        y += height;
    }
}

void WrappedBanner::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    keepWholeHeight();
}

void WrappedBanner::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) keepWholeHeight();
}

void WrappedBanner::keepWholeHeight() {
    const int whole = heightForWidth(width());
    if (minimumHeight() != whole) setMinimumHeight(whole);
}

} // namespace velmaro::ui
