#pragma once
// A label whose text can always be read whole: each line is wrapped at word boundaries, and
// a word longer than the width (a long path) is broken wherever it has to be. Up to
// kMostLines lines it is as tall as its wrapped text at the width the layout gives it; a
// longer text keeps that height and scrolls (a scroll bar at its right, the mouse wheel), so
// the banner never makes its window taller than a few lines do, at whatever width it is
// first asked for its size. The text starts at the top.
#include <QLabel>

class QScrollBar;
class QTextLayout;

namespace velmaro::ui {

class WrappedBanner : public QLabel {
public:
    // The lines shown at once; a text that wraps to more scrolls.
    static constexpr int kMostLines = 5;

    explicit WrappedBanner(QWidget* parent = nullptr);
    // QLabel::setText, then the height the new text needs, scrolled to its top.
    void setText(const QString& text);

    bool hasHeightForWidth() const override { return true; }
    // The banner's height at `width`: its whole text, or kMostLines lines of it.
    int heightForWidth(int width) const override;
    // The height of the whole wrapped text at `width` (beside the scroll bar when it needs
    // one), margins included: what scrolling shows.
    int wholeHeightForWidth(int width) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    // Shown while the text is taller than the banner.
    QScrollBar* scrollBar() const { return bar_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void changeEvent(QEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;

private:
    // The text laid out in lines `lineWidth` wide; the height of the lines.
    qreal layOut(QTextLayout& layout, int lineWidth) const;
    // The wrapped text's height, its lines `lineWidth` wide.
    int textHeight(int lineWidth) const;
    int lineWidth(int width, bool besideBar) const;
    int frameHeight() const;
    int mostTextHeight() const;
    // The banner's heights at `width`, margins included, from one layout of the text (two
    // when it scrolls): as shown, and whole; and whether it is taller than kMostLines lines.
    struct Heights {
        int shown = 0;
        int whole = 0;
        bool scrolls = false;
    };
    Heights heights(int width) const;
    // The banner's height at its width as its minimum, and the scroll bar to match.
    void fitToWidth();

    QScrollBar* bar_ = nullptr;
};

} // namespace velmaro::ui
