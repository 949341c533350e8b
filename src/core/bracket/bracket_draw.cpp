// Bracket layout, drawing, selection and printing. One procedure lays out (and, with
// a canvas, draws) one pair for the screen, the update's layout pass and the printer.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "core/bracket/final_bracket.h"

namespace velmaro {

namespace {

constexpr PaintColor kWinColor{192, 255, 189};
constexpr PaintColor kLoseColor{255, 189, 189};
constexpr PaintColor kSeedColor{128, 128, 128};
constexpr PaintColor kLoserLinkColor{0, 0, 255};

bool isDoubleType(std::int32_t type) { return type == BRACKET_DOUBLE || type == BRACKET_DOUBLE_FIXED; }

std::int32_t trunc32(double v) { return static_cast<std::int32_t>(v); }

std::int32_t middle(const PaintRect& r) { return r.top + (r.bottom - r.top) / 2; }

// A pair's place before scaling: the left of its column and the top of its upper box.
struct LayoutPoint {
    std::int32_t x;
    std::int32_t y;
};

// The printed page spreads the columns wider than the screen does.
std::int32_t columnStep(const TFinalBracket& b, bool screen) {
    return screen ? b.columnWidth : trunc32(b.columnWidth * 1.15);
}

// Pairs stand three box heights apart. Lower pairs begin below the middle of the upper
// bracket; upper rounds of a single-elimination bracket are centred on the first round.
std::int32_t pairTop(const TFinalBracket& b, const TFinalRound& rd, std::int32_t pairIndex, std::int32_t lower) {
    const std::int32_t B = b.boxHeight;
    const std::int32_t step = 3 * B;
    if (lower) return b.upperHeight / 2 + step * pairIndex + (step - 2 * B) / 2;
    std::int32_t y = (step - 2 * B) / 2 + step * pairIndex;
    if (!isDoubleType(b.type))
        if (TFinalRound* r0 = b.upperRound(0)) y += (r0->count - rd.count) * step / 2;
    return y;
}

// The races for third place stand one row down and as many columns back as they
// have races (one, or a series of three), under the final.
void placeThirdPlaceRaces(const TFinalBracket& b, std::int32_t round, std::int32_t cw, LayoutPoint& at) {
    const std::int32_t type = b.type;
    const std::int32_t n = b.upperRoundCount;
    const std::int32_t step = 3 * b.boxHeight;
    if ((type == BRACKET_SINGLE_THIRD || type == BRACKET_FIA_THIRD || type == BRACKET_FIA_HANDICAP_THIRD) &&
        round == n - 1) {
        at.x -= cw;
        at.y += step;
    }
    if ((type == BRACKET_SINGLE_FINAL_BEST_OF_3_THIRD || type == BRACKET_SINGLE_ALL_BEST_OF_3) && round >= n - 3) {
        at.x -= 3 * cw;
        at.y += step;
    }
}

// Double elimination: the lower bracket is one column in, and the grand final and its
// reset race follow the lower bracket's last column.
void placeDoubleColumns(const TFinalBracket& b, std::int32_t round, std::int32_t lower, std::int32_t cw,
                        LayoutPoint& at) {
    const std::int32_t n = b.upperRoundCount;
    const std::int32_t L = b.lowerRoundCount;
    if (lower)
        at.x += cw;
    else if (round == n - 2)
        at.x = (L + 1) * cw;
    else if (round == n - 1)
        at.x = (L + 2) * cw;
}

// Where a pair stands on the screen or on the printed page, before scaling.
LayoutPoint pairOrigin(const TFinalBracket& b, const TFinalRound& rd, std::int32_t round, std::int32_t pairIndex,
                       std::int32_t lower, bool screen) {
    const std::int32_t cw = columnStep(b, screen);
    LayoutPoint at{cw * round + 16, pairTop(b, rd, pairIndex, lower)};
    if (!lower) placeThirdPlaceRaces(b, round, cw, at);
    if (isDoubleType(b.type) && b.lowerRoundCount > 0) placeDoubleColumns(b, round, lower, cw, at);
    if (!screen) at.y += 2 * b.boxHeight; // the printed page keeps the top rows for its title
    return at;
}

// The box of each slot (0 upper, 1 lower) and the number cell at its left, scaled. The
// lower box starts a pixel up so that the two share their border line.
struct PairBoxes {
    PaintRect box[2];
    PaintRect num[2];
};

PairBoxes pairBoxes(std::int32_t X, std::int32_t Y, std::int32_t W, std::int32_t B, double s) {
    PairBoxes p;
    p.box[0] = PaintRect{X, Y, trunc32(X + W * s), trunc32(Y + B * s)};
    p.box[1] = PaintRect{X, trunc32(Y + B * s - 1), trunc32(X + W * s), trunc32(Y + 2 * B * s)};
    p.num[0] = PaintRect{X, Y, trunc32(X + 32 * s), p.box[0].bottom};
    p.num[1] = PaintRect{X, p.box[1].top, trunc32(X + 32 * s), p.box[1].bottom};
    return p;
}

// The background, then each slot in its result colour: the winner green, the loser red.
void paintPairBoxes(PaintCanvas& c, const TFinalPair& pair, const PairBoxes& boxes) {
    c.setPen(kBlack, 1);
    c.setBrush(kWhite);
    c.fillRect(pair.rect);
    const PaintColor color0 = pair.winner == 0 ? kWinColor : pair.winner == 1 ? kLoseColor : kWhite;
    const PaintColor color1 = pair.winner == 1 ? kWinColor : pair.winner == 0 ? kLoseColor : kWhite;
    c.setBrush(color0);
    c.rectangle(boxes.box[0]);
    c.rectangle(boxes.num[0]);
    c.setBrush(color1);
    c.rectangle(boxes.box[1]);
    c.rectangle(boxes.num[1]);
    c.setBrush(kWhite, true);
}

// The second line of a slot: its comment, or with a run the lane's times, either one
// followed by the foul and breakout marks. False when nothing is shown: a run that has no
// time yet shows nothing, a pair without a run only its comment. A run of other racers
// than the slots hold now (a correction before it changed them) counts as no run: the
// race is still to run.
bool slotResultText(const TFinalPair& pair, int slot, const TFinalRacer& racer, std::string& text) {
    const TDragRaceItem& run = pair.run;
    if (pair.runIsOwnRace()) {
        const int lane = racer.number == run.racer[0] ? 0 : 1;
        text = !pair.comments[slot].empty()
                   ? pair.comments[slot]
                   : "ET:" + bracketLaneTime(run.et[lane]) + " ET+RT:" + bracketLaneTime(run.dirtyTime[lane]);
        if (run.foul[lane]) text += " FS!";
        if (run.breakout[lane]) text += " Br!";
        return run.et[0] > 0 || run.et[1] > 0;
    }
    if (pair.comments[slot].empty()) return false;
    text = pair.comments[slot];
    return true;
}

// One slot: the racer's number with the seed under it in grey, the name, the result line.
void paintSlot(PaintCanvas& c, const TFinalPair& pair, int slot, const PairBoxes& boxes, const TRacerNames& names,
               double s) {
    const TFinalRacer* racer = pair.racers[slot];
    if (!racer) return;
    const std::int32_t p = trunc32(4 * s);
    const std::int32_t q = trunc32(2 * s);
    const PaintRect& box = boxes.box[slot];
    const PaintRect& num = boxes.num[slot];
    const int blank = c.textHeight(" ");
    if (racer->number > 0) {
        c.textRect(num, num.left + p, num.top + q, std::to_string(racer->number));
        if (pair.seedPos[slot] != 0) {
            c.setFontColor(kSeedColor);
            c.textRect(num, num.left + p, num.bottom - blank - p, std::to_string(pair.seedPos[slot]));
            c.setFontColor(kBlack);
        }
    }
    c.textRect(box, num.right + p, box.top + q, racerName(racer->number, names));
    std::string text;
    if (slotResultText(pair, slot, *racer, text)) c.textRect(box, num.right + p, box.bottom - blank - p, text);
}

// A line from each feeding pair into its slot, and a blue one to where the loser goes.
void paintPairLinks(PaintCanvas& c, const TFinalPair& pair, const PairBoxes& boxes) {
    c.setPen(kBlack, 1);
    for (int slot = 0; slot < 2; ++slot) {
        const TFinalPair* src = pair.sourcePairs[slot];
        if (!src) continue;
        const PaintRect& num = boxes.num[slot];
        c.line(num.left, middle(num), src->rect.right - 1, (src->rect.top + src->rect.bottom) / 2 - 1);
    }
    if (const TFinalPair* lp = pair.loserPair) {
        const std::int32_t h = lp->rect.height();
        const std::int32_t slot = pair.loserSlot > 0 ? pair.loserSlot : 0;
        c.setPen(kLoserLinkColor, 1);
        c.line(pair.rect.right, middle(pair.rect), lp->rect.left, lp->rect.top + h / 2 * slot + h / 4);
        c.setPen(kBlack, 1);
    }
}

// The selected pair's frame on the screen.
void paintSelection(PaintCanvas& c, const PaintRect& r) {
    c.setPen(kBlack, 5);
    c.setBrush(kWhite, true);
    c.rectangle(PaintRect{r.left - 2, r.top - 2, r.right + 2, r.bottom + 2});
    c.setPen(kBlack, 1);
}

} // namespace

std::string bracketLaneTime(std::int32_t ms) {
    if (ms == 0) return {};
    const char sign = ms < 0 ? '-' : ' ';
    const long long a = ms < 0 ? -static_cast<long long>(ms) : ms;
    char buf[48];
    if (a < 60000)
        std::snprintf(buf, sizeof buf, "%c%02lld.%03lld", sign, a / 1000, a % 1000);
    else
        std::snprintf(buf, sizeof buf, "%c%lld:%02lld.%03lld", sign, a / 60000, (a / 1000) % 60, a % 1000);
    return buf;
}

void TFinalBracket::draw(PaintCanvas* canvas, const TRacerNames& names, double scale) {
    maxRight = 0;
    maxBottom = 0;
    racerList = names;
    auto pass = [&](PaintCanvas* c) {
        for (std::int32_t lower = 0; lower < 2; ++lower) {
            const auto& rounds = lower ? lowerRounds : upperRounds;
            for (std::int32_t r = 0; r < static_cast<std::int32_t>(rounds.size()); ++r) {
                if (!rounds[r]) continue;
                for (std::int32_t k = 0; k < rounds[r]->count; ++k) {
                    drawPair(c, r, k, names, lower, scale, 0, 0, true);
                    if (!c) {
                        const PaintRect& rect = rounds[r]->pairs[k]->rect;
                        if (rect.right > maxRight) maxRight = rect.right;
                        if (rect.bottom > maxBottom) maxBottom = rect.bottom;
                    }
                }
            }
        }
    };
    pass(nullptr);
    if (canvas) pass(canvas);
}

void TFinalBracket::drawPair(PaintCanvas* canvas, std::int32_t round, std::int32_t pairIndex, const TRacerNames& names,
                             std::int32_t lower, double s, std::int32_t offsetX, std::int32_t offsetY, bool screen) {
    TFinalRound* rd = lower ? lowerRound(round) : upperRound(round);
    if (!rd) return;
    TFinalPair* pair = rd->pair(pairIndex);
    if (!pair) return;

    const LayoutPoint at = pairOrigin(*this, *rd, round, pairIndex, lower, screen);
    const PairBoxes boxes = pairBoxes(trunc32(at.x * s) + offsetX, trunc32(at.y * s) + offsetY, boxWidth, boxHeight, s);
    pair->rect = PaintRect{boxes.box[0].left, boxes.box[0].top, boxes.box[0].right, boxes.box[1].bottom};
    if (!canvas) return;

    PaintCanvas& c = *canvas;
    paintPairBoxes(c, *pair, boxes);
    for (int slot = 0; slot < 2; ++slot) paintSlot(c, *pair, slot, boxes, names, s);
    paintPairLinks(c, *pair, boxes);
    if (screen && pair->selected) paintSelection(c, pair->rect);
}

std::optional<std::int32_t> TFinalBracket::selectAt(std::int32_t x, std::int32_t y) {
    std::optional<std::int32_t> runToSelect;
    auto select = [&](TFinalPair* p) {
        if (selectedPair) selectedPair->selected = 0;
        p->selected = 1;
        selectedPair = p;
    };
    for (const auto& round : upperRounds) {
        if (!round) continue;
        for (const auto& p : round->pairs) {
            if (!p->rect.contains(x, y)) continue;
            select(p.get());
            runToSelect = p->run.runId;
        }
    }
    for (const auto& round : lowerRounds) {
        if (!round) continue;
        for (const auto& p : round->pairs)
            if (p->rect.contains(x, y)) select(p.get());
    }
    return runToSelect;
}

Status TFinalBracket::print(PrintDevice& printer) {
    const std::int32_t mx = printer.pixelsPerInchX() / 2;
    const std::int32_t my = printer.pixelsPerInchY() / 2;
    printer.setLandscape(true);
    const std::int32_t printableWidth = printer.pageWidth() - 2 * mx;
    const std::int32_t printableHeight = printer.pageHeight() - 2 * my;
    if (printableWidth <= 0 || printableHeight <= 0) return Status::Error("Страница принтера слишком мала");
    double s = static_cast<double>(static_cast<float>(printableHeight) / static_cast<float>(boxHeight * 40));
    const TRacerNames names = racerList;

    // Forty box heights fill the page height. A bracket whose drawing is wider or taller
    // than that (a double-elimination bracket of 16, any bracket of 32 or 64) is scaled
    // down further so that it stays on its one page.
    std::int32_t extentRight = 0, extentBottom = 0;
    for (std::int32_t lower = 0; lower < 2; ++lower) {
        const auto& rounds = lower ? lowerRounds : upperRounds;
        for (std::int32_t r = 0; r < static_cast<std::int32_t>(rounds.size()); ++r) {
            if (!rounds[r]) continue;
            for (std::int32_t k = 0; k < rounds[r]->count; ++k) {
                drawPair(nullptr, r, k, names, lower, 1.0, 0, 0, false);
                extentRight = std::max(extentRight, rounds[r]->pairs[k]->rect.right);
                extentBottom = std::max(extentBottom, rounds[r]->pairs[k]->rect.bottom);
            }
        }
    }
    if (extentRight > 0 && extentRight * s > printableWidth) s = static_cast<double>(printableWidth) / extentRight;
    if (extentBottom > 0 && extentBottom * s > printableHeight) s = static_cast<double>(printableHeight) / extentBottom;

    auto pass = [&](PaintCanvas* c) {
        for (std::int32_t lower = 0; lower < 2; ++lower) {
            const auto& rounds = lower ? lowerRounds : upperRounds;
            for (std::int32_t r = 0; r < static_cast<std::int32_t>(rounds.size()); ++r) {
                if (!rounds[r]) continue;
                for (std::int32_t k = 0; k < rounds[r]->count; ++k) drawPair(c, r, k, names, lower, s, mx, my, false);
            }
        }
    };
    pass(nullptr);
    Status st = printer.beginDoc("Класс: " + title);
    if (!st.ok()) return st;
    PaintCanvas& c = printer.canvas();
    c.setFontSize(16);
    c.setFontColor(kBlack);
    c.textOut(mx + printableWidth / 2, my, "Класс: " + title);
    c.setFontPixelHeight(trunc32(11 * s));
    pass(&c);
    return printer.endDoc();
}

} // namespace velmaro
