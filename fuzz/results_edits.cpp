// The kept results models under edits from the fuzzer's bytes. Byte 0 picks the number of
// classes (1 + b % 8), byte 1 that of racers (1 + b % 24); then each edit is an op byte
// and its arguments (dragEdit, lapEdit: each choice one byte, lo + b % (hi - lo + 1)),
// and after each one the kept model is rebuilt and compared with a whole rebuild.
#include <cstdio>
#include <cstdlib>

#include "drag_results_scene.h"
#include "edit_targets.h"
#include "lap_results_scene.h"

namespace velmaro::fuzz {

namespace {

constexpr int kMostSteps = 200;
constexpr std::size_t kMostRuns = 64;
constexpr std::size_t kMostLapEvents = 256;

// A difference or a broken promise of the kept model: reported, then the input is kept.
void stopOn(const std::string& problem, int step) {
    if (problem.empty()) return;
    std::fprintf(stderr, "step %d: %s", step, problem.c_str());
    std::abort();
}

// Classes and racers from the first two bytes, then an edit and a comparison a step.
template <typename Scene, typename Edit>
int playEdits(const std::uint8_t* data, std::size_t size, Edit edit) {
    ByteSource source(data, size);
    const int classes = source.pick(1, 8);
    Scene scene(classes, source.pick(1, 24));
    for (int step = 0; step < kMostSteps && !source.done(); ++step) {
        edit(scene, source);
        stopOn(scene.rebuild(), step);
    }
    return 0;
}

} // namespace

int dragResultsEdits(const std::uint8_t* data, std::size_t size) {
    return playEdits<DragEditScene>(data, size, [](DragEditScene& scene, ByteSource& source) {
        dragEdit(scene, source, kMostRuns);
    });
}

int lapResultsEdits(const std::uint8_t* data, std::size_t size) {
    return playEdits<LapEditScene>(data, size, [](LapEditScene& scene, ByteSource& source) {
        lapEdit(scene, source, kMostLapEvents);
    });
}

} // namespace velmaro::fuzz
