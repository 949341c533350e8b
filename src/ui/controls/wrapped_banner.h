#pragma once
// A label whose text is always shown whole: each line is wrapped at word boundaries, and a
// word longer than the width (a long path) is broken wherever it has to be. Its height is
// that of the wrapped text at the width the layout gives it, and the text starts at the
// top: a narrow window makes it taller, never cuts it.
#include <QLabel>

class QTextLayout;

namespace velmaro::ui {

class WrappedBanner : public QLabel {
public:
    explicit WrappedBanner(QWidget* parent = nullptr);
    // QLabel::setText, then the height the new text needs.
    void setText(const QString& text);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    // The text laid out in lines at `width`; the height of the lines.
    qreal layOut(QTextLayout& layout, int width) const;
    int textWidth(int width) const;
    // The height the banner must have at its width, as its minimum.
    void keepWholeHeight();
};

} // namespace velmaro::ui
