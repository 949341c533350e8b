/*
 * Draws a plain-text label wrapped to its own width, caps its height at kMostLines lines, and
 * scrolls any text beyond that with a child vertical scroll bar. heights() measures the text one
 * paragraph at a time through textHeight and layOut: first at the full line width, then again at
 * the narrower width beside the bar when the text is taller than the cap. fitToWidth turns those
 * heights into the minimum height and the bar's range, page and step. It runs after each change of
 * text, size, font or style. paintEvent lays out the same paragraphs again and draws them shifted
 * up by the bar's value.
 */
#include "ui/controls/wrapped_banner.h"

#include <QCoreApplication>
#include <QEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStyle>
#include <QStyleOption>
#include <QTextLayout>
#include <QTextOption>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

namespace velmaro::ui {

WrappedBanner::WrappedBanner(QWidget* parent) : QLabel(parent), bar_(new QScrollBar(Qt::Vertical, this)) {
    setTextFormat(Qt::PlainText);
    setWordWrap(true);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Height-for-width lets layouts ask heightForWidth, and a Minimum vertical policy keeps the
    // banner from being squeezed below it.
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Minimum);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    // A white handle on whatever the banner's own sheet paints behind it (the banner's sheet
    // would otherwise style the bar as it styles the label).
    bar_->setStyleSheet("QScrollBar:vertical { background: rgba(255, 255, 255, 60); width: 12px; margin: 0; }"
                        "QScrollBar::handle:vertical { background: white; min-height: 16px; border-radius: 4px; }"
                        "QScrollBar::add-line:vertical, QScrollBar::sub-line:vertical { height: 0; }");
    bar_->hide();
    // Any scroll, whether from the bar itself or from a wheel event forwarded to it, repaints the
    // text at the new offset.
    connect(bar_, &QScrollBar::valueChanged, this, [this] { update(); });
}

void WrappedBanner::setText(const QString& text) {
    QLabel::setText(text);
    // The value is reset before fitToWidth so the new text shows from its top, and the new range
    // then fits the new text.
    bar_->setValue(0);
    fitToWidth();
    update();
}

int WrappedBanner::lineWidth(int width, bool besideBar) const {
    const QMargins m = contentsMargins();
    const int bar = besideBar ? bar_->sizeHint().width() : 0;
    // The result is at least 1, so a banner narrower than its margins still lays out lines. For
    // example, width 200, margins 4+4, margin() 2 and a 12-px bar give 200-8-4-12 = 176.
    return std::max(1, width - m.left() - m.right() - 2 * margin() - bar);
}

int WrappedBanner::frameHeight() const {
    const QMargins m = contentsMargins();
    return m.top() + m.bottom() + 2 * margin();
}

// This is the height cap in pixels: with a line spacing of 16, five lines give 80.
int WrappedBanner::mostTextHeight() const { return kMostLines * QFontMetrics(font()).lineSpacing(); }

qreal WrappedBanner::layOut(QTextLayout& layout, int lineWidth) const {
    QTextOption option;
    // Words wrap first, and a word wider than the line is broken anywhere, so no line exceeds
    // lineWidth.
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.setFont(font());
    layout.beginLayout();
    qreal y = 0;
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(lineWidth);
        line.setPosition(QPointF(0, y));
        y += line.height();
    }
    layout.endLayout();
    return y;
}

int WrappedBanner::textHeight(int lineWidth) const {
    int height = 0;
    // Each '\n' starts its own layout, and each paragraph's height is rounded up before it is
    // added.
    for (const QString& paragraph : text().split('\n')) {
        QTextLayout layout(paragraph);
        height += static_cast<int>(std::ceil(layOut(layout, lineWidth)));
    }
    return height;
}

WrappedBanner::Heights WrappedBanner::heights(int width) const {
    const int full = textHeight(lineWidth(width, false));
    const int most = mostTextHeight();
    Heights h;
    // The comparison uses the full-width height: with full 96 and most 80 the text scrolls, whole
    // is relaid at the narrower width, and shown is 80 plus the frame.
    h.scrolls = full > most;
    // A scrolling text is laid out again beside the bar, which narrows its lines.
    h.whole = (h.scrolls ? textHeight(lineWidth(width, true)) : full) + frameHeight();
    h.shown = std::min(full, most) + frameHeight();
    return h;
}

int WrappedBanner::wholeHeightForWidth(int width) const { return heights(width).whole; }

int WrappedBanner::heightForWidth(int width) const { return heights(width).shown; }

QSize WrappedBanner::sizeHint() const {
    // Any width the layout gives: the text wraps to it (a long line never widens the window).
    constexpr int width = 100;
    // Before the first resize, width() is 0, so the height is measured at 100 pixels.
    return QSize(width, heightForWidth(this->width() > 0 ? this->width() : width));
}

// A width of 0 lets the layout narrow the banner freely, while the height stays the capped one.
QSize WrappedBanner::minimumSizeHint() const { return QSize(0, sizeHint().height()); }

void WrappedBanner::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    // The frame and background the style sheet gives the label, then the wrapped text,
    // scrolled as far as the bar says.
    QStyleOption option;
    option.initFrom(this);
    // This override replaces QLabel's own painting, so the style-sheet background and frame are
    // drawn here.
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    drawFrame(&painter);
    const QRect area = contentsRect().adjusted(margin(), margin(), -margin(), -margin());
    painter.setClipRect(area);
    painter.setPen(palette().color(foregroundRole()));
    // The wrap width must match the one heights() chose, which is narrowed while the bar is shown.
    const int lines = lineWidth(width(), bar_->isVisible());
    // A bar value of 32 starts drawing 32 px above the area, so the clip hides two 16-px lines.
    qreal y = area.top() - bar_->value();
    for (const QString& paragraph : text().split('\n')) {
        QTextLayout layout(paragraph);
        const qreal height = layOut(layout, lines);
        layout.draw(&painter, QPointF(area.left(), y));
        y += height;
    }
}

void WrappedBanner::resizeEvent(QResizeEvent* event) {
    QLabel::resizeEvent(event);
    fitToWidth();
}

void WrappedBanner::changeEvent(QEvent* event) {
    QLabel::changeEvent(event);
    // A font or style change alters line spacing or margins, so the heights and the bar are
    // recomputed.
    if (event->type() == QEvent::FontChange || event->type() == QEvent::StyleChange) fitToWidth();
}

void WrappedBanner::wheelEvent(QWheelEvent* event) {
    if (!bar_->isVisible()) {
        QLabel::wheelEvent(event);
        return;
    }
    // The bar scrolls the event by its single step, one line each, and valueChanged then repaints.
    QCoreApplication::sendEvent(bar_, event);
}

void WrappedBanner::fitToWidth() {
    const Heights h = heights(width());
    // The minimum is set only when it changes, so an unchanged value does not push another
    // geometry update.
    if (minimumHeight() != h.shown) setMinimumHeight(h.shown);
    const QRect area = contentsRect();
    const int shown = std::max(0, area.height() - 2 * margin());
    bar_->setGeometry(area.right() + 1 - bar_->sizeHint().width(), area.top(), bar_->sizeHint().width(),
                      area.height());
    // With a whole text height of 120 and 80 px shown, the range is 0..40; text that does not
    // scroll gets 0..0.
    bar_->setRange(0, h.scrolls ? std::max(0, h.whole - frameHeight() - shown) : 0);
    bar_->setPageStep(std::max(1, shown));
    bar_->setSingleStep(QFontMetrics(font()).lineSpacing());
    bar_->setVisible(h.scrolls);
}

} // namespace velmaro::ui
