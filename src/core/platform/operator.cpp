/*
 * Implements QuestionDesk: each asking method returns its cancelled answer once a close was asked,
 * else holds a QuestionScope around the forwarded call to the window's operator. The scope pushes
 * a caption onto open_ and its destructor pops it; when that empties open_ with actions in
 * waiting_, they are run through post_ or at once by runWaiting. alive_ lets a posted call notice
 * that the desk is gone.
 */
#include "core/platform/operator.h"

#include <algorithm>
#include <exception>
#include <memory>
#include <utility>

namespace velmaro {

QuestionDesk::QuestionDesk(Operator& window) : window_(window) {}

QuestionDesk::~QuestionDesk() = default;

void QuestionDesk::message(const std::string& text, const std::string& caption, Icon icon) {
    if (closeAsked()) return;
    // A message with an empty caption is named by its text, so openQuestionCaption still gives
    // something to show.
    const QuestionScope open(*this, caption.empty() ? text : caption);
    window_.message(text, caption, icon);
}

bool QuestionDesk::askYesNo(const std::string& text, const std::string& caption, Icon icon) {
    if (closeAsked()) return false;
    const QuestionScope open(*this, caption.empty() ? text : caption);
    return window_.askYesNo(text, caption, icon);
}

bool QuestionDesk::inputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
    if (closeAsked()) return false;
    const QuestionScope open(*this, caption.empty() ? prompt : caption);
    return window_.inputQuery(caption, prompt, value);
}

int QuestionDesk::pick(const std::string& caption, const std::vector<std::string>& items) {
    if (closeAsked()) return -1;
    const QuestionScope open(*this, caption);
    return window_.pick(caption, items);
}

void QuestionDesk::log(const std::string& line) { window_.log(line); }

void QuestionDesk::noteClose() {
    owner_.assertOwner();
    closeAsked_ = true;
    // Waiting actions are dropped here, and whenNoQuestionOpen takes none from now on, so nothing
    // queued runs after the close.
    waiting_.clear();
}

bool QuestionDesk::closeAsked() const {
    owner_.assertOwner();
    return closeAsked_;
}

bool QuestionDesk::questionOpen() const {
    owner_.assertOwner();
    return !open_.empty();
}

std::string QuestionDesk::openQuestionCaption() const {
    owner_.assertOwner();
    return open_.empty() ? std::string() : open_.back();
}

void QuestionDesk::whenNoQuestionOpen(const void* owner, std::function<void()> action) {
    owner_.assertOwner();
    if (closeAsked_) return;
    if (open_.empty()) {
        action();
        return;
    }
    const auto ofOwner = [owner](const Waiting& w) { return w.owner == owner; };
    // Only the first action of an owner is kept until it runs; a later one is dropped even when it
    // differs.
    if (std::none_of(waiting_.begin(), waiting_.end(), ofOwner)) waiting_.push_back({owner, std::move(action)});
}

void QuestionDesk::forgetWaitingAction(const void* owner) {
    owner_.assertOwner();
    const auto ofOwner = [owner](const Waiting& w) { return w.owner == owner; };
    waiting_.erase(std::remove_if(waiting_.begin(), waiting_.end(), ofOwner), waiting_.end());
}

void QuestionDesk::setEventLoopPost(std::function<void(std::function<void()>)> post) {
    owner_.assertOwner();
    post_ = std::move(post);
}

void QuestionDesk::questionOpened(std::string caption) {
    owner_.assertOwner();
    open_.push_back(std::move(caption));
}

void QuestionDesk::questionClosed() {
    // Scopes nest, so the caption popped is the one pushed by the scope ending now.
    open_.pop_back();
    if (!open_.empty() || waiting_.empty()) return;
    if (post_)
        post_([this, alive = std::weak_ptr<const bool>(alive_)] {
            if (alive.lock()) runWaiting(); // not once the desk is gone
        });
    else if (std::uncaught_exceptions() == 0) // not while a question is left by an exception
        runWaiting();
}

void QuestionDesk::runWaiting() {
    if (!open_.empty()) return; // another question opened meanwhile: its close runs them
    // Moving them out first lets an action that calls whenNoQuestionOpen queue into a fresh list;
    // the clear gives the moved-from vector a known empty state.
    std::vector<Waiting> due = std::move(waiting_);
    waiting_.clear();
    // Every owner's action runs, also after another's threw; the first error then goes on.
    std::exception_ptr first;
    for (Waiting& w : due) {
        try {
            w.action();
        } catch (...) {
            if (!first) first = std::current_exception();
        }
    }
    if (first) std::rethrow_exception(first);
}

QuestionScope::QuestionScope(QuestionDesk& desk, std::string caption) : desk_(desk) {
    desk_.questionOpened(std::move(caption));
}

QuestionScope::~QuestionScope() { desk_.questionClosed(); }

} // namespace velmaro
