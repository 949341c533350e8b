/*
 * Records the paint calls a report makes on its canvas, page by page, and replays them into a PDF
 * whose pages are each cut to the content drawn on them. A Recorder holds the calls of the current
 * page as closures and tracks the lowest dot any drawing reaches. Measuring calls are answered by
 * a real Qt canvas on a one-dot bitmap, so text sizes match the printer. The calls must come in
 * order: beginDoc, drawing on canvas() with newPage between pages, then endDoc. Only endDoc opens
 * the file, sets each page's length from its recorded bottom and replays that page's calls.
 */
#include "ui/platform/receipt_pdf.h"

#include <QImage>
#include <QMarginsF>
#include <QPageLayout>
#include <QPageSize>
#include <QPainter>
#include <QPrinter>

#include <algorithm>
#include <cmath>
#include <utility>

#include "core/platform/files.h"
#include "ui/platform/qt_paint_canvas.h"

namespace velmaro {

namespace {

// Millimetres to printer dots, rounded to the nearest dot: 25.4 mm gives exactly kDotsPerInch
// dots, and 12.7 mm gives half of that.
int dotsOf(double mm) { return static_cast<int>(std::lround(mm / 25.4 * ReceiptPdfDevice::kDotsPerInch)); }
// The inverse of dotsOf, without rounding, so a page length in millimetres follows the recorded
// bottom exactly.
double mmOf(int dots) { return dots * 25.4 / ReceiptPdfDevice::kDotsPerInch; }

// The paper is the fixed receipt width and as long as the content plus the top and bottom margins.
// With the margins applied, the painter's origin sits inside them, so dot 0 of the recording lands
// just below the top margin.
QPageLayout receiptPage(int bottomDots) {
    const double length = mmOf(bottomDots) + 2 * ReceiptPdfDevice::kEndMarginMm;
    return QPageLayout(QPageSize(QSizeF(ReceiptPdfDevice::kPageWidthMm, length), QPageSize::Millimeter),
                       QPageLayout::Portrait,
                       QMarginsF(ReceiptPdfDevice::kSideMarginMm, ReceiptPdfDevice::kEndMarginMm,
                                 ReceiptPdfDevice::kSideMarginMm, ReceiptPdfDevice::kEndMarginMm),
                       QPageLayout::Millimeter);
}

} // namespace

// Keeps every call of one page for the replay and answers the measuring calls from a
// canvas on a one-dot bitmap of the printer's resolution.
class ReceiptPdfDevice::Recorder final : public PaintCanvas {
public:
    Recorder() : bitmap_(1, 1, QImage::Format_RGB32) {
        // QImage stores resolution per metre, so the printer's dots per inch are divided by
        // 0.0254. With this, a font set in points has the same pixel height here as on the
        // printer.
        const int dotsPerMetre = static_cast<int>(std::lround(kDotsPerInch / 0.0254));
        bitmap_.setDotsPerMeterX(dotsPerMetre);
        bitmap_.setDotsPerMeterY(dotsPerMetre);
        // The painter stays active on the bitmap for the Recorder's whole life, so every measuring
        // call can use it.
        painter_.begin(&bitmap_);
        measure_ = std::make_unique<QtPaintCanvas>(painter_);
    }
    // The canvas refers to painter_, so it is destroyed before the painter is ended.
    ~Recorder() override {
        measure_.reset();
        painter_.end();
    }

    // Hands over the finished page and starts a fresh default Page, bottom included.
    Page takePage() { return std::exchange(page_, Page{}); }

    void setPen(PaintColor color, int width) override {
        // Only the bottom estimate uses this clamped width; the recorded call keeps the width as
        // given.
        penWidth_ = std::max(1, width);
        // Each lambda captures its arguments by value, so it stays valid for the replay after the
        // caller's data is gone.
        keep([=](PaintCanvas& c) { c.setPen(color, width); });
    }
    void setBrush(PaintColor color, bool clear) override {
        keep([=](PaintCanvas& c) { c.setBrush(color, clear); });
    }
    void setFontSize(int points) override {
        keep([=](PaintCanvas& c) { c.setFontSize(points); });
    }
    void setFontPixelHeight(int pixels) override {
        keep([=](PaintCanvas& c) { c.setFontPixelHeight(pixels); });
    }
    void setFontColor(PaintColor color) override {
        keep([=](PaintCanvas& c) { c.setFontColor(color); });
    }
    void setFontBold(bool bold) override {
        keep([=](PaintCanvas& c) { c.setFontBold(bold); });
    }
    void rectangle(const PaintRect& rect) override {
        reach(rect.bottom);
        draw([=](PaintCanvas& c) { c.rectangle(rect); });
    }
    void fillRect(const PaintRect& rect) override {
        reach(rect.bottom);
        draw([=](PaintCanvas& c) { c.fillRect(rect); });
    }
    void line(int x1, int y1, int x2, int y2) override {
        // A line reaches its lower end plus the pen width: from y 10 to y 40 with pen 3, the
        // bottom becomes 43.
        reach(std::max(y1, y2) + penWidth_);
        draw([=](PaintCanvas& c) { c.line(x1, y1, x2, y2); });
    }
    void textOut(int x, int y, const std::string& text) override {
        // The height is measured with the font state the measuring canvas has received so far.
        reach(y + measure_->textHeight(text));
        draw([=](PaintCanvas& c) { c.textOut(x, y, text); });
    }
    void textRect(const PaintRect& clip, int x, int y, const std::string& text) override {
        // Clipped text reaches no further than the clip: y 100, text height 30 and clip bottom 120
        // give 120.
        reach(std::min(clip.bottom, y + measure_->textHeight(text)));
        draw([=](PaintCanvas& c) { c.textRect(clip, x, y, text); });
    }
    int textWidth(const std::string& text) override { return measure_->textWidth(text); }
    int textHeight(const std::string& text) override { return measure_->textHeight(text); }
    bool drawImage(const PaintRect& rect, const std::string& path) override {
        // The image is loaded now only to check it. One that cannot be loaded records nothing and
        // does not lengthen the page; the replay loads it again from the path.
        if (!QImage(QString::fromStdString(path)).isNull()) {
            reach(rect.bottom);
            draw([=](PaintCanvas& c) { c.drawImage(rect, path); });
            return true;
        }
        return false;
    }

private:
    // Pen, brush and font calls reach the measuring canvas too; drawing calls are only kept.
    template <class Call>
    void keep(Call call) {
        // The call is applied before it is moved into the page, because it cannot be used after
        // the move.
        call(*measure_);
        page_.calls.emplace_back(std::move(call));
    }
    template <class Call>
    void draw(Call call) {
        page_.calls.emplace_back(std::move(call));
    }
    // The bottom only grows, so the page always covers its lowest drawing.
    void reach(int y) { page_.bottom = std::max(page_.bottom, y); }

    QImage bitmap_;
    QPainter painter_;
    std::unique_ptr<QtPaintCanvas> measure_;
    Page page_;
    int penWidth_ = 1;
};

ReceiptPdfDevice::ReceiptPdfDevice(std::filesystem::path path) : path_(std::move(path)) {}

ReceiptPdfDevice::~ReceiptPdfDevice() = default;

// Usable width in dots is the paper width less both side margins.
int ReceiptPdfDevice::pageWidth() const { return dotsOf(kPageWidthMm - 2 * kSideMarginMm); }
// Callers get the longest allowed page as their height; the pages actually written are shortened
// to their content.
int ReceiptPdfDevice::pageHeight() const { return dotsOf(kLongestPageMm); }

// Drops any pages of an earlier document. canvas() may only be used after this call, because the
// recorder exists only from here until endDoc.
Status ReceiptPdfDevice::beginDoc(const std::string& title) {
    title_ = title;
    pages_.clear();
    recorder_ = std::make_unique<Recorder>();
    return Status::Ok();
}

PaintCanvas& ReceiptPdfDevice::canvas() { return *recorder_; }

// Closes the current page into pages_; the recorder goes on with an empty one.
Status ReceiptPdfDevice::newPage() {
    if (!recorder_) return Status::Error("Печать не была начата");
    pages_.push_back(recorder_->takePage());
    return Status::Ok();
}

Status ReceiptPdfDevice::endDoc() {
    if (!recorder_) return Status::Error("Печать не была начата");
    // The open page is always closed here, so pages_ holds at least one page and front() below is
    // valid.
    pages_.push_back(recorder_->takePage());
    recorder_.reset();
    const Status failed = Status::Error("Не удалось создать файл " + path_.string());

    // The resolution is set to kDotsPerInch, so recorded dot coordinates map one to one onto the
    // printer's.
    QPrinter printer(QPrinter::HighResolution);
    printer.setOutputFormat(QPrinter::PdfFormat);
    printer.setOutputFileName(QString::fromStdString(path_.string()));
    printer.setResolution(kDotsPerInch);
    printer.setDocName(QString::fromStdString(title_));
    printer.setFullPage(false); // the painter starts inside the margins
    // The first page's size must be set before painter.begin, because begin starts that page.
    if (!printer.setPageLayout(receiptPage(pages_.front().bottom))) return failed;
    if (notAFile(path_)) return failed; // a pipe in its place would hold the write
    QPainter painter;
    if (!painter.begin(&printer)) return failed;
    QtPaintCanvas canvas(painter);
    for (std::size_t i = 0; i < pages_.size(); ++i) {
        // For each later page, the layout is changed before newPage, so the new page takes its own
        // length.
        if (i > 0 && (!printer.setPageLayout(receiptPage(pages_[i].bottom)) || !printer.newPage())) {
            painter.end();
            return Status::Error("Принтер не начал новую страницу");
        }
        for (const auto& call : pages_[i].calls) call(canvas);
    }
    pages_.clear();
    // The file is only complete once the painter ends, so its result decides the status.
    return painter.end() ? Status::Ok() : failed;
}

} // namespace velmaro
