/*
 * Opens print targets: a named or default printer, or a PDF file on A4 when no printer is usable,
 * and tells the official where a PDF went. QtPrintDevice wraps a QPrinter: beginDoc makes the
 * painter and the canvas, newPage and endDoc follow, and canvas() is only usable between a
 * successful beginDoc and endDoc. openPosPrinter and openReceiptPrinter try a printer whose name
 * contains "POS", then the default printer, then a PDF in the given folder under a free,
 * time-stamped name. openDefaultPrinter starts at the default printer. Receipts fall back to a
 * ReceiptPdfDevice rather than a QtPrintDevice, and tellWherePrinted recognises both kinds of PDF.
 */
#include "ui/platform/printing.h"

#include <QDateTime>
#include <QPageLayout>
#include <QPageSize>
#include <QPrinterInfo>

#include "core/platform/files.h"
#include "core/platform/operator.h"
#include "ui/platform/receipt_pdf.h"

namespace velmaro {

std::unique_ptr<QtPrintDevice> QtPrintDevice::forPrinter(const QString& printerName) {
    std::unique_ptr<QtPrintDevice> d(new QtPrintDevice);
    // An empty name selects the system's default printer rather than a printer named "".
    const QPrinterInfo info =
        printerName.isEmpty() ? QPrinterInfo::defaultPrinter() : QPrinterInfo::printerInfo(printerName);
    d->printer_ = std::make_unique<QPrinter>(info, QPrinter::HighResolution);
    return d;
}

std::unique_ptr<QtPrintDevice> QtPrintDevice::forPdf(const std::filesystem::path& path, int dpi) {
    std::unique_ptr<QtPrintDevice> d(new QtPrintDevice);
    d->printer_ = std::make_unique<QPrinter>(QPrinter::HighResolution);
    d->printer_->setOutputFormat(QPrinter::PdfFormat);
    d->printer_->setOutputFileName(QString::fromStdString(path.string()));
    d->printer_->setPageSize(QPageSize(QPageSize::A4));
    // The dpi given here replaces the HighResolution setting, and pageWidth and pageHeight are
    // measured at this resolution.
    d->printer_->setResolution(dpi);
    d->pdfPath_ = path;
    return d;
}

QtPrintDevice::~QtPrintDevice() {
    // A document left open is ended here, so the painter is never destroyed while still active.
    if (painter_ && painter_->isActive()) painter_->end();
}

void QtPrintDevice::setLandscape(bool landscape) {
    printer_->setPageOrientation(landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
}

int QtPrintDevice::pixelsPerInchX() const { return printer_->logicalDpiX(); }
int QtPrintDevice::pixelsPerInchY() const { return printer_->logicalDpiY(); }

// This is the full page, margins included, in device pixels at the printer's resolution, which
// matches the full-page drawing that beginDoc sets up.
int QtPrintDevice::pageWidth() const { return printer_->pageLayout().fullRectPixels(printer_->resolution()).width(); }
int QtPrintDevice::pageHeight() const { return printer_->pageLayout().fullRectPixels(printer_->resolution()).height(); }

Status QtPrintDevice::beginDoc(const std::string& title) {
    printer_->setDocName(QString::fromStdString(title));
    // Draw in physical page coordinates: the page's own margins are ours to set.
    printer_->setFullPage(true);
    painter_ = std::make_unique<QPainter>();
    // A pipe in the document's place would hold the write.
    if ((isPdf() && notAFile(pdfPath_)) || !painter_->begin(printer_.get())) {
        painter_.reset();
        return Status::Error(isPdf() ? "Не удалось создать файл " + pdfPath_.string() : "Принтер не начал печать");
    }
    canvas_ = std::make_unique<QtPaintCanvas>(*painter_);
    return Status::Ok();
}

PaintCanvas& QtPrintDevice::canvas() { return *canvas_; }

Status QtPrintDevice::newPage() {
    if (!printer_->newPage()) return Status::Error("Принтер не начал новую страницу");
    return Status::Ok();
}

Status QtPrintDevice::endDoc() {
    // The canvas draws through the painter, so it goes before the painter is ended and freed.
    canvas_.reset();
    // An endDoc without a successful beginDoc returns an error instead of touching a null painter.
    if (!painter_) return Status::Error("Печать не была начата");
    const bool ok = painter_->end();
    painter_.reset();
    return ok ? Status::Ok() : Status::Error("Печать не завершена");
}

QStringList installedPrinterNames() { return QPrinterInfo::availablePrinterNames(); }

QString findPosPrinterName() {
    for (const QString& name : installedPrinterNames())
        if (name.contains("POS")) return name;
    return {};
}

bool anyPrinterInstalled() { return !installedPrinterNames().isEmpty(); }

std::filesystem::path pdfFallbackPath(const std::filesystem::path& folder, const std::string& stem) {
    const std::string stamp = QDateTime::currentDateTime().toString("yyyyMMdd_hhmmss").toStdString();
    std::filesystem::path path = folder / (stem + "_" + stamp + ".pdf");
    // A name already taken in the same second gets "_2", then "_3", and so on until one is free;
    // for example stem "protocol" may give protocol_<stamp>_2.pdf.
    for (int i = 2; std::filesystem::exists(path); ++i)
        path = folder / (stem + "_" + stamp + "_" + std::to_string(i) + ".pdf");
    return path;
}

namespace {

// A printer counts as usable only when some are installed and the default one is not null.
bool defaultPrinterAvailable() { return anyPrinterInstalled() && !QPrinterInfo::defaultPrinter().isNull(); }

// Where a PDF stand-in goes: a free name in `folder`, which is made when missing.
std::filesystem::path pdfStandInPath(const std::filesystem::path& folder, const std::string& stem) {
    std::error_code ec;
    // The error is ignored here, and the path is returned whether or not the folder could be made.
    std::filesystem::create_directories(folder, ec);
    return pdfFallbackPath(folder, stem);
}

} // namespace

std::unique_ptr<QtPrintDevice> openDefaultPrinter(const std::filesystem::path& pdfFolder, const std::string& stem) {
    if (!defaultPrinterAvailable()) return QtPrintDevice::forPdf(pdfStandInPath(pdfFolder, stem));
    return QtPrintDevice::forPrinter({});
}

std::unique_ptr<QtPrintDevice> openPosPrinter(const std::filesystem::path& pdfFolder, const std::string& stem) {
    const QString pos = findPosPrinterName();
    if (!pos.isEmpty()) return QtPrintDevice::forPrinter(pos);
    return openDefaultPrinter(pdfFolder, stem);
}

std::unique_ptr<PrintDevice> openReceiptPrinter(const std::filesystem::path& pdfFolder, const std::string& stem) {
    const QString pos = findPosPrinterName();
    if (!pos.isEmpty()) return QtPrintDevice::forPrinter(pos);
    // Unlike openPosPrinter, the fallback here is a ReceiptPdfDevice, not an A4 QtPrintDevice.
    if (defaultPrinterAvailable()) return QtPrintDevice::forPrinter({});
    return std::make_unique<ReceiptPdfDevice>(pdfStandInPath(pdfFolder, stem));
}

void tellWherePrinted(const PrintDevice& device, Operator& op) {
    std::filesystem::path pdf;
    // A QtPrintDevice bound to a real printer leaves pdf empty, so no message is shown for it.
    if (const auto* qt = dynamic_cast<const QtPrintDevice*>(&device); qt && qt->isPdf()) pdf = qt->pdfPath();
    if (const auto* receipt = dynamic_cast<const ReceiptPdfDevice*>(&device)) pdf = receipt->path();
    if (pdf.empty()) return;
    op.message("Принтер не установлен. Документ сохранён в файл:\n" + pdf.string(), "Печать",
               Operator::Icon::Information);
}

} // namespace velmaro
