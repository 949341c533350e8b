// final_bracket.txt writer and reader.
#include "core/bracket/final_bracket_file.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string_view>
#include <utility>

#include "core/platform/files.h"
#include "core/platform/text_codec.h"
#include "core/platform/unread_files.h"
#include "core/registration/registry.h"

namespace velmaro {

namespace {

constexpr const char* kFileName = "final_bracket.txt";
// The runs the pairs are tied to by their ids (DRAGID).
constexpr const char* kRunFileName = "drag.txt";

bool startsWith(const std::string& s, const char* prefix) { return s.rfind(prefix, 0) == 0; }

// Reads "<prefix>%d,%d,..." into out[0..max): blanks before a number and one sign allowed,
// every value within int. Returns how many numbers were read before the first mismatch;
// a number out of range ends the scan instead of being undefined.
int scanInts(std::string_view line, std::string_view prefix, int* out, int max) {
    if (line.substr(0, prefix.size()) != prefix) return 0;
    std::size_t pos = prefix.size();
    int count = 0;
    for (; count < max; ++count) {
        if (count > 0) {
            if (pos >= line.size() || line[pos] != ',') break;
            ++pos;
        }
        while (pos < line.size() && (line[pos] == ' ' || line[pos] == '\t')) ++pos;
        if (pos < line.size() && line[pos] == '+' && pos + 1 < line.size() && line[pos + 1] != '-') ++pos;
        const auto [end, ec] = std::from_chars(line.data() + pos, line.data() + line.size(), out[count]);
        if (ec != std::errc()) break;
        pos = static_cast<std::size_t>(end - line.data());
    }
    return count;
}

void appendf(std::string& out, const char* fmt, auto... args) {
    char buf[128];
    int n = std::snprintf(buf, sizeof buf, fmt, args...);
    if (n > 0) out.append(buf, static_cast<std::size_t>(std::min<int>(n, sizeof buf - 1)));
}

void writePairs(std::string& out, const TFinalRound& round) {
    for (std::int32_t p = 0; p < round.count; ++p) {
        const TFinalPair& pair = *round.pairs[p];
        if (pair.run.runId != 0) appendf(out, "DRAGID:%d,%d\n", p, pair.run.runId);
        if (pair.forceWinner != -1) appendf(out, "FORCEWINNER:%d,%d\n", p, pair.forceWinner);
        for (int k = 0; k < 2; ++k) {
            if (pair.comments[k].empty()) continue;
            appendf(out, "COMMENT:%d,%d:", p, k);
            out += sanitizeField(pair.comments[k], "", true); // one line
            out += '\n';
        }
    }
}

// What a block's class line gives: the class, size and type it must name, the
// seeded count (-1 when left out) and the page's size choice (2 when left out).
struct BlockHeader {
    int classId;
    int size;
    int type;
    int seeded;
    int choice;
};

// The class line of a block, or nothing when it names no bracket we can build. A
// missing seeded count means every slot; a size choice out of range becomes 2.
std::optional<BlockHeader> readClassLine(const std::string& line) {
    int f[5] = {0, 0, 0, -1, 2};
    const int got = scanInts(line, "BRACKETCLASS:", f, 5);
    if (got < 3) return std::nullopt;
    BlockHeader h{f[0], f[1], f[2], got >= 4 ? f[3] : -1, got >= 5 ? f[4] : 2};
    if (!isValidBracketSize(h.size) || !isValidBracketType(h.type)) return std::nullopt;
    if (h.choice < 0 || h.choice > 4) h.choice = 2;
    if (h.seeded == -1) h.seeded = h.size;
    return h;
}

// A new bracket for the block, put on the first page of its class with the block's
// size choice; the page's old bracket lives on only with its other holders.
std::shared_ptr<TFinalBracket> installBracket(BracketPages& pages, const BlockHeader& h,
                                              const TFindClassById& findClass) {
    TClassItem* cls = findClass ? findClass(h.classId) : nullptr;
    auto bracket =
        std::make_shared<TFinalBracket>(h.size, h.type, h.classId, h.seeded, cls ? cls->name : std::string());
    if (auto page = pages.findBracketPage(h.classId)) {
        page->sizeChoice = h.choice;
        std::shared_ptr<TFinalBracket> old = setPageBracket(*page, bracket);
        old.reset(); // other holders (if any) keep it alive
    }
    return bracket;
}

// Racer lines: up to size of them. Another kind of line ends them and is looked
// at again, so a short racer list cannot swallow the next block's class line.
void readRacerLines(TFinalBracket& bracket, const std::vector<std::string>& lines, std::size_t& i) {
    for (std::int32_t c = 0; c < bracket.size && i < lines.size(); ++c) {
        const std::string& line = lines[i];
        if (!startsWith(line, "RACER:")) break;
        ++i;
        int r[3] = {0, 0, 0};
        if (scanInts(line, "RACER:", r, 3) == 3) bracket.setRacer(r[1], r[2], r[0]);
    }
}

// The round the pairing lines that follow go to, as the last round line named it.
struct RoundCursor {
    TFinalRound* round = nullptr;
    bool lower = false;
    int roundIndex = -1;
    bool inRound = false;
};

// One block being read: where its pairing lines go and what they need.
struct BlockReader {
    BracketPages& pages;
    TFinalBracket& bracket;
    const TFindRunById& findRun;
    RoundCursor cursor;
};

// The round lines: the kind is told by `test`, the index read after `prefix` (a lower
// round line is told by "LROUND" alone, and one without the colon is skipped).
struct RoundLineKind {
    const char* test;
    const char* prefix;
    bool lower;
};
constexpr RoundLineKind kRoundLines[] = {{"ROUND:", "ROUND:", false}, {"LROUND", "LROUND:", true}};

// False when the line is no round line. A round line whose index does not read is
// skipped and leaves the pairing lines going where they went.
bool readRoundLine(BlockReader& reader, const std::string& line) {
    for (const RoundLineKind& kind : kRoundLines) {
        if (!startsWith(line, kind.test)) continue;
        int index = 0;
        if (scanInts(line, kind.prefix, &index, 1) != 1) return true;
        TFinalBracket& b = reader.bracket;
        reader.cursor = RoundCursor{kind.lower ? b.lowerRound(index) : b.upperRound(index), kind.lower, index, true};
        return true;
    }
    return false;
}

TFinalPair* cursorPair(const RoundCursor& cursor, int pairIndex) {
    return cursor.round ? cursor.round->pair(pairIndex) : nullptr;
}

// The pair a line that keeps something names. A missing upper round (a decider or reset
// round, made on demand) is made with its one pair, and only for that pair: a line naming
// another pair, or keeping nothing, is skipped by its caller and leaves no empty round behind.
TFinalPair* keepingPair(BlockReader& reader, int pairIndex) {
    RoundCursor& at = reader.cursor;
    if (!at.lower && !at.round && pairIndex == 0) at.round = reader.bracket.ensureUpperRound(at.roundIndex, 1);
    return cursorPair(at, pairIndex);
}

// Only a run that exists is kept (the file never holds run 0).
void readDragIdLine(BlockReader& reader, const std::string& line) {
    int f[2] = {0, 0};
    if (scanInts(line, "DRAGID:", f, 2) != 2) return;
    TDragRaceItem run = reader.findRun ? reader.findRun(f[1]) : TDragRaceItem{};
    if (run.runId == 0) return;
    if (TFinalPair* p = keepingPair(reader, f[0])) reader.pages.tieRun(*p, std::move(run));
}

void readForceWinnerLine(BlockReader& reader, const std::string& line) {
    int f[2] = {0, 0};
    if (scanInts(line, "FORCEWINNER:", f, 2) != 2) return;
    const int slot = f[1];
    if (slot < -1 || slot > 1) return;
    TFinalPair* p = slot == -1 ? cursorPair(reader.cursor, f[0]) : keepingPair(reader, f[0]);
    if (p) p->forceWinner = slot;
}

// The comment text runs from the colon after the numbers to the line's end.
void readCommentLine(BlockReader& reader, const std::string& line) {
    int f[2] = {0, 0};
    if (scanInts(line, "COMMENT:", f, 2) != 2) return;
    const int k = f[1];
    if (k != 0 && k != 1) return;
    const std::size_t colon = line.find(':', 8);
    if (colon == std::string::npos) return;
    std::string text = line.substr(colon + 1);
    const std::size_t eol = text.find_first_of("\r\n");
    if (eol != std::string::npos) text.resize(eol);
    TFinalPair* p = text.empty() ? cursorPair(reader.cursor, f[0]) : keepingPair(reader, f[0]);
    if (p) p->comments[k] = text;
}

// The pairing lines of a round, by their prefix.
struct PairingLineKind {
    const char* prefix;
    void (*read)(BlockReader& reader, const std::string& line);
};
constexpr PairingLineKind kPairingLines[] = {
    {"DRAGID:", readDragIdLine}, {"FORCEWINNER:", readForceWinnerLine}, {"COMMENT:", readCommentLine}};

const PairingLineKind* pairingLineKind(const std::string& line) {
    for (const PairingLineKind& kind : kPairingLines)
        if (startsWith(line, kind.prefix)) return &kind;
    return nullptr;
}

// Round lines, each followed by its pairing lines. Any other line, or a pairing line
// before the first round line, ends the block and is looked at again by the caller.
void readRoundLines(BlockReader& reader, const std::vector<std::string>& lines, std::size_t& i) {
    while (i < lines.size()) {
        const std::string& line = lines[i];
        if (readRoundLine(reader, line)) {
            ++i;
            continue;
        }
        const PairingLineKind* kind = pairingLineKind(line);
        if (!reader.cursor.inRound || !kind) break;
        ++i;
        kind->read(reader, line);
    }
}

} // namespace

std::string finalBracketText(const TBracketPageList& pages) {
    std::string out;
    for (const auto& page : pages) {
        if (!page || !page->bracket) continue;
        const TFinalBracket& b = *page->bracket;
        // The page's copy of its class id: the writer never reads a class record.
        const std::int32_t classId = page->classItem ? page->classId : b.classId;
        appendf(out, "BRACKETCLASS:%d,%d,%d,%d,%d\n", classId, b.size, b.type, b.seededCount, page->sizeChoice);
        for (std::int32_t slot = 0; slot < b.size; ++slot)
            appendf(out, "RACER:%d,%d,%d\n", slot, b.racers[slot].number, b.racers[slot].classId);
        for (std::int32_t r = 0; r < b.upperRoundCount; ++r) {
            if (TFinalRound* round = b.upperRound(r)) {
                appendf(out, "ROUND:%d\n", r);
                writePairs(out, *round);
            }
        }
        for (std::int32_t r = 0; r < b.lowerRoundCount; ++r) {
            if (TFinalRound* round = b.lowerRound(r)) {
                appendf(out, "LROUND:%d\n", r);
                writePairs(out, *round);
            }
        }
    }
    return out;
}

void readFinalBracketLines(BracketPages& pages, const std::vector<std::string>& lines, const TFindRunById& findRun,
                           const TFindClassById& findClass) {
    std::size_t i = 0;
    while (i < lines.size()) {
        const std::string& classLine = lines[i++];
        if (!startsWith(classLine, "BRACKETCLASS:")) continue;
        // A block that names no bracket we can build is skipped whole: its racer and
        // round lines do not begin with BRACKETCLASS and are passed over here.
        const std::optional<BlockHeader> header = readClassLine(classLine);
        if (!header) continue;
        const std::shared_ptr<TFinalBracket> bracket = installBracket(pages, *header, findClass);
        readRacerLines(*bracket, lines, i);
        BlockReader reader{pages, *bracket, findRun, {}};
        readRoundLines(reader, lines, i);
    }
}

std::filesystem::path finalBracketFilePath(const std::filesystem::path& eventFolder) { return eventFolder / kFileName; }

Status refuseFinalBracketChange(const std::filesystem::path& eventFolder) {
    if (eventFolder.empty()) return Status::Ok();
    // Brackets worked out without the file's blocks would replace all of it; without the
    // runs of drag.txt, its pairs would lose the runs they are tied to.
    for (const char* name : {kFileName, kRunFileName})
        if (Status refused = refuseUnread(eventFolder / name); !refused.ok()) return refused;
    return Status::Ok();
}

Status saveFinalBracketFile(BracketPages& pages, const std::filesystem::path& eventFolder) {
    if (Status refused = refuseFinalBracketChange(eventFolder); !refused.ok()) return refused;
    std::string text;
    {
        auto lock = pages.lockBrackets();
        text = finalBracketText(pages.bracketPages());
    }
    return writeFileAtomic(eventFolder / kFileName, text);
}

void loadFinalBracketFile(BracketPages& pages, const std::filesystem::path& eventFolder, const TFindRunById& findRun,
                          const TFindClassById& findClass, std::function<void()> reread) {
    std::vector<std::string> lines;
    if (!readKeptTextLines(eventFolder / kFileName, lines, std::move(reread)).ok()) return;
    auto lock = pages.lockBrackets();
    readFinalBracketLines(pages, lines, findRun, findClass);
}

} // namespace velmaro
