#include "ui/platform/receipt_logo.h"

#include <QImageReader>

#include "core/platform/files.h"
#include "core/platform/program_folder.h"

namespace velmaro {

ReceiptImage receiptLogo() {
    ReceiptImage logo;
    logo.path = programFolder() / "printlogo.bmp";
    if (notAFile(logo.path)) return logo; // a pipe in its place would hold the read
    const QSize size = QImageReader(QString::fromStdString(logo.path.string())).size();
    if (size.isValid()) {
        logo.width = size.width();
        logo.height = size.height();
    }
    return logo;
}

} // namespace velmaro
