/*
 * Holds the page list with its mutex and the helpers that keep a page's class and bracket in step.
 * Whenever a page gets a class or a bracket, the bracket's classItem follows the page's.
 * syncBracketClass then copies the class's id and name into the bracket.
 */
#include "core/bracket/bracket_pages.h"

#include <algorithm>
#include <utility>

#include "core/registration/registry.h"

namespace velmaro {

// The returned lock already owns the mutex; it is released when the caller's object goes out of
// scope.
std::unique_lock<std::mutex> BracketPages::lockBrackets() { return std::unique_lock<std::mutex>(mutex_); }

std::shared_ptr<TBracketPage> BracketPages::addBracketPage(TClassItem* classItem) {
    auto page = std::make_shared<TBracketPage>();
    setPageClass(*page, classItem);
    pages_.push_back(page);
    return page;
}

void BracketPages::removeBracketPage(const TBracketPage* page) {
    // Pages are matched by address, so a page not in the list leaves it unchanged.
    pages_.erase(std::remove_if(pages_.begin(), pages_.end(), [&](const auto& p) { return p.get() == page; }),
                 pages_.end());
}

std::shared_ptr<TBracketPage> BracketPages::findBracketPage(std::int32_t classId) const {
    // A page without a class is skipped even if its classId still matches.
    for (const auto& page : pages_)
        if (page->classItem && page->classId == classId) return page;
    return nullptr;
}

void BracketPages::tieRun(TFinalPair& pair, TDragRaceItem run) {
    pair.run = std::move(run);
    ++runTies_;
}

void setPageClass(TBracketPage& page, TClassItem* classItem) {
    page.classItem = classItem;
    page.classId = classItem ? classItem->id : -1;
    if (page.bracket) page.bracket->classItem = classItem;
}

std::shared_ptr<TFinalBracket> setPageBracket(TBracketPage& page, std::shared_ptr<TFinalBracket> bracket) {
    std::shared_ptr<TFinalBracket> old = std::move(page.bracket);
    page.bracket = std::move(bracket);
    if (page.bracket) page.bracket->classItem = page.classItem;
    return old;
}

void syncBracketClass(TFinalBracket& bracket) {
    if (!bracket.classItem) return;
    bracket.classId = bracket.classItem->id;
    bracket.title = bracket.classItem->name;
}

void BracketPages::rebuildAllBracketDrawings() {
    auto lock = lockBrackets();
    for (const auto& page : pages_) {
        if (!page->bracket) continue;
        // The class's id and name are copied first so that the SVG names the class as currently
        // registered.
        syncBracketClass(*page->bracket);
        page->bracket->makeSVG();
    }
}

} // namespace velmaro
