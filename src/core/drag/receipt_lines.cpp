/*
 * Draws receipt parts onto a PrintDevice and reads the logo that heads a receipt. The line helpers
 * and printReceiptLogo return the height they used, and callers add it to y. beginReceipt and
 * printReceiptFooter instead take y and carry it forward. readReceiptLogo checks a BMP's header
 * before the file is ever handed to the canvas, so a logo that is empty, oversized or truncated is
 * not used. beginReceipt must succeed before anything else is printed, because it starts the
 * document and sets the first y.
 */
#include "core/drag/receipt_lines.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <ctime>
#include <limits>
#include <string>

#include "core/drag/footer_cipher.h"
#include "core/platform/files.h"
#include "core/platform/operator.h"
#include "core/platform/program_folder.h"
#include "core/platform/receipt_layout.h"

namespace velmaro {
namespace {

// Assembles four little-endian bytes in unsigned arithmetic before the cast, so a high byte cannot
// sign-extend partway; bytes 0x10 0 0 0 give 16.
std::int32_t le32(const unsigned char* p) {
    return static_cast<std::int32_t>(std::uint32_t(p[0]) | std::uint32_t(p[1]) << 8 | std::uint32_t(p[2]) << 16 |
                                     std::uint32_t(p[3]) << 24);
}

} // namespace

// Returns the height the line took, which beginReceipt adds to y.
int printLineLeft(PrintDevice& printer, int y, const std::string& text) {
    return printLine(printer.canvas(), printer.pageWidth(), y, text, ReceiptAlign::Left);
}

int printLineCentred(PrintDevice& printer, int y, const std::string& text) {
    return printLine(printer.canvas(), printer.pageWidth(), y, text, ReceiptAlign::Centre);
}

int printLineRight(PrintDevice& printer, int y, const std::string& text) {
    return printLine(printer.canvas(), printer.pageWidth(), y, text, ReceiptAlign::Right);
}

// A missing, tiny or non-BM file gives an empty logo (width 0) and logs nothing; an oversized or
// truncated bitmap is logged through refuse.
ReceiptLogo readReceiptLogo(const std::filesystem::path& bmpFile, Operator& op) {
    // The file header and the first 24 bytes of the info header; a short core header
    // leaves the fields past it 0.
    std::error_code ec;
    const std::uint64_t size = std::filesystem::file_size(bmpFile, ec);
    std::array<unsigned char, 38> header{};
    std::string head;
    // A file of at least 26 bytes but shorter than 38 is read only as far as it goes; header is
    // value-initialised, so the bytes past the end read as 0.
    if (ec || size < 26 || !readFileAt(bmpFile, 0, std::min<std::size_t>(size, header.size()), head).ok()) return {};
    std::copy(head.begin(), head.end(), header.begin());
    if (header[0] != 'B' || header[1] != 'M') return {};
    const auto refuse = [&](const std::string& why) {
        op.log("Логотип печати " + bmpFile.string() + " не используется: " + why);
        return ReceiptLogo{};
    };
    // BITMAPINFOHEADER and later: 32-bit width and height at 18 and 22 (height negative
    // for a top-down bitmap), bits per pixel at 28, compression at 30, pixel bytes at 34;
    // the old core header has 16-bit values at 18, 20 and 24.
    const std::uint32_t infoSize = static_cast<std::uint32_t>(le32(&header[14]));
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::uint32_t bitsPerPixel = 0;
    std::uint32_t compression = 0;
    std::uint32_t pixelBytes = 0;
    // The 12-byte core header leaves compression and pixelBytes at 0, so its size check treats it
    // as uncompressed.
    if (infoSize == 12) {
        width = header[18] | header[19] << 8;
        height = header[20] | header[21] << 8;
        bitsPerPixel = header[24] | header[25] << 8;
    } else {
        width = le32(&header[18]);
        height = le32(&header[22]);
        bitsPerPixel = header[28] | header[29] << 8;
        compression = static_cast<std::uint32_t>(le32(&header[30]));
        pixelBytes = static_cast<std::uint32_t>(le32(&header[34]));
    }
    // The sign flip below cannot negate the lowest int32, so that height is refused first.
    if (height == std::numeric_limits<std::int32_t>::min()) return refuse("высота " + std::to_string(height));
    if (height < 0) height = -height;
    // A zero width or height, in either header kind, gives no logo and logs nothing.
    if (width <= 0 || height <= 0) return {};
    if (width > kMaxReceiptLogoSide || height > kMaxReceiptLogoSide)
        return refuse("размер " + std::to_string(width) + " x " + std::to_string(height) + " больше " +
                      std::to_string(kMaxReceiptLogoSide) + " x " + std::to_string(kMaxReceiptLogoSide));
    // As long as its header says: the length it gives, the info header, and the pixels
    // from their offset on (uncompressed rows are padded to 4 bytes; a compressed
    // bitmap gives its byte count).
    const std::uint64_t uncompressedRows = (std::uint64_t(width) * bitsPerPixel + 31) / 32 * 4 * std::uint64_t(height);
    // Rows of an uncompressed bitmap are padded to 4 bytes; width 100 at 24 bits gives (2400 + 31)
    // / 32 * 4 = 300 bytes a row, and height 50 gives 15000.
    const bool uncompressed = compression == 0 || compression == 3 || compression == 6; // RGB, bit fields
    // The largest of the stored file length, the end of the info header, and the pixel offset plus
    // the pixel bytes; with offset 54 and 15000 row bytes that is at least 15054.
    const std::uint64_t claimed =
        std::max({std::uint64_t(static_cast<std::uint32_t>(le32(&header[2]))), 14 + std::uint64_t(infoSize),
                  std::uint64_t(static_cast<std::uint32_t>(le32(&header[10]))) +
                      (uncompressed ? uncompressedRows : pixelBytes)});
    // Reading a shorter file would run past its end, so the logo is refused with both sizes
    // logged.
    if (size < claimed)
        return refuse("файл короче, чем сказано в заголовке (" + std::to_string(size) + " байт из " +
                      std::to_string(claimed) + ")");
    return ReceiptLogo{bmpFile, width, height};
}

// The logo is printlogo.bmp in the program folder.
ReceiptLogo programReceiptLogo(Operator& op) { return readReceiptLogo(programFolder() / "printlogo.bmp", op); }

int printReceiptLogo(PrintDevice& printer, const ReceiptLogo& logo) {
    // A logo that failed to draw, or an empty one, takes no height, so y stays where it was.
    if (logo.width < 1) return 0;
    if (!printer.canvas().drawImage(PaintRect{0, 0, logo.width, logo.height}, logo.file.string())) return 0;
    return logo.height;
}

// On a failed beginDoc that status is returned and y is left untouched; otherwise y runs from the
// logo's height through the event name and date, then one blank line's height.
Status beginReceipt(PrintDevice& printer, const char* title, const ReceiptHeading& heading, int& y) {
    printer.setLandscape(false);
    if (Status st = printer.beginDoc(title); !st.ok()) return st;
    y = printReceiptLogo(printer, heading.logo);
    printer.canvas().setFontSize(11);
    y += printLineCentred(printer, y, heading.eventName);
    y += printLineCentred(printer, y, heading.date);
    y += printer.canvas().textHeight(" ");
    return Status::Ok();
}

// Unlike the line helpers, returns the new y rather than the height used; closingBlank adds one
// empty centred line after the footer.
int printReceiptFooter(PrintDevice& printer, int y, bool closingBlank) {
    printer.canvas().setFontSize(8);
    for (const std::string& line : footerLines()) y += printLineCentred(printer, y, line);
    if (closingBlank) y += printLineCentred(printer, y, " ");
    return y;
}

// Today's local date as dd.mm.yyyy; its 10 characters fit the 16-byte buffer.
std::string receiptDateToday() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[16];
    std::strftime(text, sizeof text, "%d.%m.%Y", &local);
    return text;
}

} // namespace velmaro
