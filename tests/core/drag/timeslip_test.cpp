// Receipt line printers and timeslips: texts of both forms, the run a command prints,
// and the layout on a recording receipt printer (576 dots wide, 10 dots a character).
#include <gtest/gtest.h>

#include <memory>

#include <sys/stat.h>

#include "core/drag/footer_cipher.h"
#include "core/drag/receipt_lines.h"
#include "core/drag/timeslip.h"
#include "core/registration/registry.h"
#include "drag_fakes.h"
#include "fakes/recording_print_device.h"
#include "fakes/pipe_release.h"
#include "fakes/scripted_operator.h"
#include "fakes/temp_folder.h"

using namespace velmaro;
using velmaro::test::DrawnText;
using velmaro::test::RecordingPrintDevice;

namespace {

// Every print call returns 22, the line advance at 11 points, whatever the alignment. The x
// positions in `expected` use 10 dots per character: centred "abc" is (576 - 30) / 2 = 273, and
// right-aligned "abc" is 576 - 30 = 546.
TEST(ReceiptLines, LeftCentredAndRightAtTheReceiptWidth) {
    RecordingPrintDevice printer(576);
    ASSERT_TRUE(printer.beginDoc("t").ok());
    printer.canvas().setFontSize(11);
    EXPECT_EQ(printLineLeft(printer, 5, "abc"), 22);
    EXPECT_EQ(printLineCentred(printer, 6, "abc"), 22);  // (576 - 30) / 2
    EXPECT_EQ(printLineCentred(printer, 7, "abcd"), 22); // (576 - 40) / 2
    // Width is counted in characters, so the two-byte UTF-8 "Ф" is 10 dots wide and centres at
    // (576 - 10) / 2 = 283.
    EXPECT_EQ(printLineCentred(printer, 8, "Ф"), 22);    // one character, not two bytes
    EXPECT_EQ(printLineRight(printer, 9, "abc"), 22);
    // At 600 dots, centred and right-aligned positions would go negative. The expected records
    // show all three alignments drawing such a line at x 0.
    const std::string wide(60, 'x'); // 600 dots, wider than the page
    printLineLeft(printer, 10, wide);
    printLineCentred(printer, 11, wide);
    printLineRight(printer, 12, wide);
    // Each record is x, y, text, point size. The y is the row the caller passed, unchanged by the
    // printer.
    const std::vector<DrawnText> expected = {
        {0, 5, "abc", 11},   {273, 6, "abc", 11}, {268, 7, "abcd", 11}, {283, 8, "Ф", 11},
        {546, 9, "abc", 11}, {0, 10, wide, 11},   {0, 11, wide, 11},    {0, 12, wide, 11},
    };
    EXPECT_EQ(printer.canvasRecord.texts, expected);
}

TEST(ReceiptLines, LogoSizeComesFromTheBitmapHeader) {
    velmaro::test::TempFolder dir;
    std::string bmp(54, '\0');
    bmp[0] = 'B', bmp[1] = 'M', bmp[14] = 40, bmp[18] = static_cast<char>(200), bmp[22] = static_cast<char>(0xB0),
    bmp[23] = static_cast<char>(0xFF), bmp[24] = static_cast<char>(0xFF), bmp[25] = static_cast<char>(0xFF); // -80
    dir.write("printlogo.bmp", bmp);
    // A file that does not start with "BM" gives width 0, as does a missing file.
    dir.write("not.bmp", "GIF89a.......................");
    velmaro::test::ScriptedOperator op;
    EXPECT_EQ(readReceiptLogo(dir / "printlogo.bmp", op), (ReceiptLogo{dir / "printlogo.bmp", 200, 80}));
    EXPECT_EQ(readReceiptLogo(dir / "not.bmp", op).width, 0);
    EXPECT_EQ(readReceiptLogo(dir / "missing.bmp", op).width, 0);
    // A named pipe has no writer, so a plain open or read could block. The check requires
    // readReceiptLogo to return without waiting on it.
    ASSERT_EQ(::mkfifo((dir / "pipe.bmp").c_str(), 0644), 0);
    EXPECT_TRUE(velmaro::test::endsWithoutWaitingOn(
        {dir / "pipe.bmp"}, [&] { EXPECT_EQ(readReceiptLogo(dir / "pipe.bmp", op).width, 0); }))
        << "waited on the pipe";
}

// Writes `value` little-endian into `width` bytes starting at `at`. It indexes with [] and never
// grows the string, so `bytes` must already reach at + width.
void putLe(std::string& bytes, std::size_t at, std::uint32_t value, int width = 4) {
    for (int i = 0; i < width; ++i) bytes[at + i] = static_cast<char>(value >> (8 * i) & 0xff);
}

// A bitmap with a 40-byte info header, its pixels at 54: the file length its header gives
// is `claimed` (0 = the exact length), the file itself `length` bytes (0 = as claimed).
std::string bitmap(std::int32_t width, std::int32_t height, int bitsPerPixel, std::uint32_t compression = 0,
                   std::uint32_t pixelBytes = 0) {
    // Header fields: 54 at offset 10 as the pixel offset, 40 at 14, width at 18, height at 22, 1
    // plane at 26, bits per pixel at 28, compression at 30 and pixel byte count at 34. The file
    // length at offset 2 stays 0 unless withRows fills it in. Negative widths and heights keep
    // their two's-complement bits through the cast.
    std::string bmp(54, '\0');
    bmp[0] = 'B', bmp[1] = 'M';
    putLe(bmp, 10, 54);
    putLe(bmp, 14, 40);
    putLe(bmp, 18, static_cast<std::uint32_t>(width));
    putLe(bmp, 22, static_cast<std::uint32_t>(height));
    putLe(bmp, 26, 1, 2);
    putLe(bmp, 28, static_cast<std::uint32_t>(bitsPerPixel), 2);
    putLe(bmp, 30, compression);
    putLe(bmp, 34, pixelBytes);
    return bmp;
}

// What a hostile or broken printlogo.bmp gets: no logo and one log line, never a size
// beyond the limit or a negated INT_MIN.
TEST(ReceiptLines, LogoRefusals) {
    // Appends rows × rowBytes filler bytes, then writes the new total size into the length field
    // at offset 2, so the header agrees with the file.
    const auto withRows = [](std::string bmp, std::size_t rowBytes, std::size_t rows) {
        bmp.append(rowBytes * rows, '\x7f');
        putLe(bmp, 2, static_cast<std::uint32_t>(bmp.size()));
        return bmp;
    };
    // Width 4 at 24 bits gives 12-byte rows, so two rows make a 78-byte file. The next line makes
    // the header claim 79.
    std::string lengthBeyondFile = withRows(bitmap(4, 2, 24), 12, 2);
    putLe(lengthBeyondFile, 2, static_cast<std::uint32_t>(lengthBeyondFile.size() + 1));
    // The same 78-byte file loses one byte, leaving the last row 11 bytes long. With the length
    // field zeroed, the reader must catch the short row from the row count alone.
    std::string rowsCut = withRows(bitmap(4, 2, 24), 12, 2);
    rowsCut.pop_back();
    putLe(rowsCut, 2, 0); // no length given: the rows still count
    // A 12-byte core header at offset 14 with 2-byte fields: width 8 at 18, height 3 at 20 and
    // bits at 24. Pixels start at 26, so three 8-byte rows follow.
    std::string coreHeader(26, '\0');
    coreHeader[0] = 'B', coreHeader[1] = 'M';
    putLe(coreHeader, 10, 26);
    putLe(coreHeader, 14, 12);
    putLe(coreHeader, 18, 8, 2);
    putLe(coreHeader, 20, 3, 2);
    putLe(coreHeader, 24, 8, 2); // 8 bits: rows of 8 bytes
    coreHeader = withRows(coreHeader, 8, 3);
    // Each case gives the expected logo size and how many lines the operator logs. "negative
    // width" is refused with no log line, while the size checks accept 4096 and refuse 4097.
    struct Case {
        const char* name;
        std::string bytes;
        int width, height; // 0 x 0: no logo
        std::size_t logLines;
    } cases[] = {
        {"top-down, whole", withRows(bitmap(4, -2, 24), 12, 2), 4, 2, 0},
        {"core header, whole", coreHeader, 8, 3, 0},
        {"4096 x 4096, compressed", bitmap(4096, 4096, 8, 1, 0), 4096, 4096, 0},
        {"height INT_MIN", withRows(bitmap(16, INT32_MIN, 24), 0, 0), 0, 0, 1},
        {"top-down height INT_MIN + 1, far too high", bitmap(16, INT32_MIN + 1, 1, 1, 0), 0, 0, 1},
        {"width 4097", bitmap(4097, 1, 8, 1, 0), 0, 0, 1},
        {"height 4097", bitmap(1, 4097, 8, 1, 0), 0, 0, 1},
        {"width beyond INT_MAX / 2", bitmap(0x7fffffff, 1, 32, 1, 0), 0, 0, 1},
        {"shorter than the length in its header", lengthBeyondFile, 0, 0, 1},
        {"last row cut short", rowsCut, 0, 0, 1},
        {"compressed pixels past the end", bitmap(4, 2, 8, 1, 100), 0, 0, 1},
        {"core header, rows cut", coreHeader.substr(0, coreHeader.size() - 8), 0, 0, 1},
        {"negative width", withRows(bitmap(-4, 2, 24), 12, 2), 0, 0, 0},
    };
    // One folder and file name serve every case. A fresh operator per case keeps logLines to that
    // case's own lines.
    velmaro::test::TempFolder dir;
    for (const Case& c : cases) {
        velmaro::test::ScriptedOperator op;
        dir.write("printlogo.bmp", c.bytes);
        const ReceiptLogo logo = readReceiptLogo(dir / "printlogo.bmp", op);
        EXPECT_EQ(logo.width, c.width) << c.name;
        EXPECT_EQ(logo.height, c.height) << c.name;
        EXPECT_EQ(op.logLines.size(), c.logLines) << c.name;
    }
}

// In these cases, a selection of -1 gives the last run (index 2 of 3), and an in-range selection
// is used as is. TIMESLIP_LAST_RUN_BOTH ignores the selection. No runs, or a selection at or past
// the run count, gives no index.
TEST(Timeslip, RunChoice) {
    struct Case {
        int which, selected;
        std::size_t runs;
        std::optional<int> index;
    } cases[] = {
        {TIMESLIP_BOTH, -1, 3, 2},
        {TIMESLIP_LEFT, 1, 3, 1},
        {TIMESLIP_RIGHT, -1, 3, 2},
        {TIMESLIP_LAST_RUN_BOTH, 0, 3, 2}, // the selection is ignored
        {TIMESLIP_BOTH, -1, 0, std::nullopt},
        {TIMESLIP_BOTH, 3, 3, std::nullopt},
        {TIMESLIP_LEFT, 7, 3, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(timeslipRunIndex(c.which, c.selected, c.runs), c.index) << c.which << " " << c.selected;
}

// Each pair holds the left and right lanes. Only the left lane has racer 12, and times are in
// thousandths, so rt 512 prints as " 00.512".
TDragRaceItem figuresRun() {
    TDragRaceItem run;
    run.runId = 17;
    run.racer = {12, 0};
    run.classId = {3, -1};
    run.rt = {512, 0};
    run.sixtyFeet = {1890, 0};
    run.et = {9876, 0};
    run.dirtyTime = {1, 0}; // not what the timeslip prints: it adds ET and RT itself
    run.speed = {152.3, 0.0};
    run.winner = 0;
    return run;
}

// ET+RT for the left lane is 9876 + 512 = 10388, printed " 10.388". The last field is ":" when
// there is no foul.
TEST(Timeslip, LaneFigures) {
    TDragRaceItem run = figuresRun();
    TimeslipLane left = timeslipLane(run, LANE_LEFT, false);
    EXPECT_EQ(left, (TimeslipLane{"", " 00.512", " 01.890", " 152.3", " 09.876", " 10.388", ":"}));
    // An empty lane: every time empty (zero prints empty), speed blank.
    EXPECT_EQ(timeslipLane(run, LANE_RIGHT, false), (TimeslipLane{"", "", "", " ", "", "", ":"}));

    // A negative RT always marks a foul and still prints the speed. In these cases, whether the
    // other figures print depends on RT and the pro setting. With pro on, -400 blanks them while
    // -1200 and -35 keep them. With pro off, -1200 blanks them and -400 keeps them.
    struct Case {
        int32_t rt;
        bool pro;
        bool started;
    } cases[] = {
        {-400, true, false}, {-1200, false, false}, {-400, false, true}, {-1200, true, true}, {-35, true, true}};
    for (const Case& c : cases) {
        run.rt[0] = c.rt;
        const TimeslipLane lane = timeslipLane(run, LANE_LEFT, c.pro);
        EXPECT_EQ(lane.foulMark, ": Foul!") << c.rt;
        EXPECT_EQ(lane.speed, " 152.3") << c.rt;
        EXPECT_EQ(lane.et.empty(), !c.started) << c.rt << " " << c.pro;
        EXPECT_EQ(lane.rt.empty(), !c.started) << c.rt << " " << c.pro;
        EXPECT_EQ(lane.sixtyFeet.empty(), !c.started) << c.rt << " " << c.pro;
        EXPECT_EQ(lane.etPlusRt.empty(), !c.started) << c.rt << " " << c.pro;
    }
    // The negative RT is added as it stands: 9876 + (-35) = 9841, printed " 09.841".
    run.rt[0] = -35;
    EXPECT_EQ(timeslipLane(run, LANE_LEFT, true).etPlusRt, " 09.841");
}

// Registers racer 12 in class 3, matching figuresRun's left lane, so timeslipTexts finds a name,
// car, city and class.
class TimeslipPrint : public velmaro::test::DragTest {
protected:
    void SetUp() override {
        DragTest::SetUp();
        auto racer = std::make_unique<TRacerItem>(12);
        racer->name = "Иванов Иван";
        racer->carModel = "Лада 2107";
        racer->city = "Тула";
        racer->classIds = {3};
        host.reg.racers.push_back(std::move(racer));
        host.reg.classes.push_back(std::make_unique<TClassItem>(3, "Стрит"));
    }

    // Each openReceiptPrinter call makes a fresh 576-dot recording device and keeps a raw pointer
    // in `opened` for inspection. printedCount counts the printed callbacks.
    class Printers : public ReceiptPrinterSource {
    public:
        std::vector<RecordingPrintDevice*> opened; // owned by `kept`
        std::vector<std::unique_ptr<PrintDevice>> kept;
        int printedCount = 0;
        std::unique_ptr<PrintDevice> openReceiptPrinter() override {
            auto d = std::make_unique<RecordingPrintDevice>(576);
            opened.push_back(d.get());
            return d;
        }
        void printed(PrintDevice&) override { ++printedCount; }
    };

    // Event name and date, with the third member left empty. OneLaneLayoutWithLogo sets its logo.
    const ReceiptHeading heading{"Кубок", "01.06.2024", {}};
};

// printTimeslip reports ok for no runs, for selection 5 with one run, and for the right lane with
// racer 0. An empty `opened` proves no printer was opened for any of them.
TEST_F(TimeslipPrint, NothingWithoutRunOutOfRangeOrForAnEmptyLane) {
    Printers printers;
    EXPECT_TRUE(printTimeslip(runs, TIMESLIP_BOTH, heading, printers).ok()); // no runs
    runs.dragRuns().push_back(figuresRun());
    runs.selectedRun() = 5;
    EXPECT_TRUE(printTimeslip(runs, TIMESLIP_BOTH, heading, printers).ok());
    runs.selectedRun() = 0;
    EXPECT_TRUE(printTimeslip(runs, TIMESLIP_RIGHT, heading, printers).ok()); // right lane has no racer
    EXPECT_TRUE(printers.opened.empty());
    EXPECT_TRUE(printTimeslip(runs, TIMESLIP_LEFT, heading, printers).ok());
    EXPECT_EQ(printers.printedCount, 1);
}

// With winner 1 the right lane wins. "Кубок" is 5 characters, so it is 50 dots wide. The blank
// line between the date and the heat takes the 22 dots at y 44 but draws nothing.
TEST_F(TimeslipPrint, BothLanesLayout) {
    TDragRaceItem run = figuresRun();
    run.winner = 1;
    RecordingPrintDevice printer(576);
    ASSERT_TRUE(printTimeslipDocument(printer, heading, timeslipTexts(host.reg, run, TIMESLIP_BOTH, false)).ok());
    EXPECT_FALSE(printer.landscape);
    EXPECT_EQ(printer.documents, 1);
    const auto& t = printer.canvasRecord.texts;
    // 11 points: lines 22 dots apart. Event, date, blank, heat, numbers, blank, five rows.
    EXPECT_EQ(t[0], (DrawnText{(576 - 50) / 2, 0, "Кубок", 11}));
    EXPECT_EQ(t[1], (DrawnText{(576 - 100) / 2, 22, "01.06.2024", 11}));
    EXPECT_EQ(t[2], (DrawnText{(576 - 80) / 2, 66, "Heat #17", 11}));
    // The label is centred: "Racer num" is 90 dots, giving 243. The left number sits at 0, and the
    // right lane's "0" ends at the edge, giving 566.
    EXPECT_EQ(printer.row(88),
              (std::vector<DrawnText>{{243, 88, "Racer num", 11}, {0, 88, "12", 11}, {566, 88, "0", 11}}));
    // An empty right value is placed at 576, the right edge minus zero width.
    EXPECT_EQ(printer.row(132),
              (std::vector<DrawnText>{{278, 132, "RT", 11}, {0, 132, " 00.512", 11}, {576, 132, "", 11}}));
    EXPECT_EQ(printer.row(220).at(0).text, "ET+RT");
    EXPECT_EQ(printer.row(220).at(1).text, " 10.388");
    // Winner right: a blank line at the left edge, then "Winner!" at the right edge.
    EXPECT_EQ(printer.row(242), (std::vector<DrawnText>{{0, 242, " ", 11}}));
    // "Winner!" is 7 characters, so it starts at 576 - 70.
    EXPECT_EQ(printer.row(264), (std::vector<DrawnText>{{576 - 70, 264, "Winner!", 11}}));
    // Three blank lines, then the footer at 8 points (16 dots a line) and a closing blank.
    const auto footer = footerLines();
    // The three blank lines after the winner rows take 286 to 352 without drawing. The footer
    // starts at 286 + 66.
    EXPECT_EQ(printer.row(286 + 66).at(0).text, footer[0]);
    EXPECT_EQ(printer.row(286 + 66).at(0).points, 8);
    EXPECT_EQ(printer.row(286 + 66 + 16).at(0).text, footer[1]);
    EXPECT_EQ(printer.row(286 + 66 + 32).at(0).text, " ");
    // The total adds 3 heading lines, 3 numbers-row texts, 1 more line, 5 figure rows of 3 texts,
    // 2 winner lines, and 2 footer lines plus the closing blank.
    EXPECT_EQ(t.size(), 3u + 3u + 1u + 15u + 2u + 3u);
}

// RT -400 with pro on marks a foul and blanks the other figures, as in LaneFigures.
TEST_F(TimeslipPrint, OneLaneLayoutWithLogo) {
    TDragRaceItem run = figuresRun();
    run.rt[0] = -400;
    RecordingPrintDevice printer(576);
    ReceiptHeading withLogo = heading;
    withLogo.logo = ReceiptLogo{"/x/printlogo.bmp", 300, 100};
    ASSERT_TRUE(printTimeslipDocument(printer, withLogo, timeslipTexts(host.reg, run, TIMESLIP_LEFT, true)).ok());
    ASSERT_EQ(printer.canvasRecord.images.size(), 1u);
    // The logo is drawn at the top-left at its own size, and the text starts below it at y 100.
    EXPECT_EQ(printer.canvasRecord.images[0].first, (PaintRect{0, 0, 300, 100}));
    std::vector<std::string> lines;
    for (const DrawnText& d : printer.canvasRecord.texts) lines.push_back(d.text);
    const std::vector<std::string> expected = {"Кубок",
                                               "01.06.2024",
                                               "Стрит",
                                               "# 12",
                                               "Иванов Иван",
                                               "Лада 2107",
                                               "Тула",
                                               "Left lane",
                                               "RT",
                                               ": Foul!",
                                               "",
                                               "60FT",
                                               ":",
                                               "",
                                               "SPEED",
                                               ":",
                                               " 152.3",
                                               "ET",
                                               ":",
                                               "",
                                               "ET+RT",
                                               ":",
                                               "",
                                               footerLines()[0],
                                               footerLines()[1],
                                               " "};
    EXPECT_EQ(lines, expected);
    // The event name stands under the logo; the colon column starts after "SPEED ".
    EXPECT_EQ(printer.canvasRecord.texts[0].y, 100);
    // The colon column starts 60 dots in, the width of "SPEED ". The foul mark is on row 10 below
    // the logo.
    EXPECT_EQ(printer.canvasRecord.texts[9], (DrawnText{60, 100 + 22 * 10, ": Foul!", 11}));
    // " 152.3" is 6 characters and is right-aligned at 576 - 60, on row 12.
    EXPECT_EQ(printer.canvasRecord.texts[16], (DrawnText{576 - 60, 100 + 22 * 12, " 152.3", 11}));
}

// With racer 99 unregistered, the number still prints as "# 99" and the name fields are empty. The
// class name comes from the lane's class id alone, so the unknown id 8 gives an empty class.
TEST_F(TimeslipPrint, OneLaneOfAnUnregisteredRacerKeepsNumberAndFigures) {
    TDragRaceItem run = figuresRun();
    run.racer[0] = 99;
    const TimeslipTexts t = timeslipTexts(host.reg, run, TIMESLIP_LEFT, false);
    EXPECT_EQ(t.className, "Стрит"); // the lane's class is still registered
    EXPECT_EQ(t.lanes[0].number, "# 99");
    EXPECT_TRUE(t.name.empty() && t.car.empty() && t.city.empty());
    run.classId[0] = 8;
    EXPECT_TRUE(timeslipTexts(host.reg, run, TIMESLIP_LEFT, false).className.empty());
}

} // namespace
