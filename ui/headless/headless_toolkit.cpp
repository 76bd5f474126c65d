// The headless application object: script, records, virtual time.
#include "ui/headless/headless_toolkit.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

#include "ui/headless/headless_form.h"
#include "ui/headless/headless_open_dialog.h"
#include "ui/headless/headless_timer.h"

namespace ui::headless {

namespace {

const char* ResultName(DialogResult result) {
  switch (result) {
    case DialogResult::None:
      return "None";
    case DialogResult::Ok:
      return "Ok";
    case DialogResult::Cancel:
      return "Cancel";
    case DialogResult::Yes:
      return "Yes";
    case DialogResult::No:
      return "No";
  }
  return "?";
}

}  // namespace

HeadlessToolkit::HeadlessToolkit()
    : ownMainThread_(std::make_unique<HeadlessMainThread>()), mainThread_(ownMainThread_.get()) {
  mainThread_->SetExceptionHandler([this](std::exception_ptr error) { ShowException(error); });
}

HeadlessToolkit::HeadlessToolkit(HeadlessMainThread& mainThread) : mainThread_(&mainThread) {
  mainThread_->SetExceptionHandler([this](std::exception_ptr error) { ShowException(error); });
}

// The installed handler captures this toolkit. A main thread passed in from outside lives on, so
// the handler is removed before the object it points to is gone.
HeadlessToolkit::~HeadlessToolkit() { mainThread_->SetExceptionHandler({}); }

std::unique_ptr<Form> HeadlessToolkit::CreateForm() {
  return std::make_unique<HeadlessForm>(*this);
}
std::unique_ptr<Timer> HeadlessToolkit::CreateTimer() {
  return std::make_unique<HeadlessTimer>(*this);
}
std::unique_ptr<OpenDialog> HeadlessToolkit::CreateOpenDialog() {
  return std::make_unique<HeadlessOpenDialog>(*this);
}

int HeadlessToolkit::Run(Form& mainForm) {
  if (terminated_) return exitCode_;
  mainForm.Show();
  // Control comes back only when the body returns: Terminate sets the flag and the code but does
  // not interrupt it, so the body has to watch Terminated itself.
  if (runLoop_) runLoop_();
  return terminated_ ? exitCode_ : 0;
}

void HeadlessToolkit::Terminate(int exitCode) {
  terminated_ = true;
  exitCode_ = exitCode;
}

void HeadlessToolkit::ExpectMessage(DialogResult answer, WhileOpen whileOpen) {
  script_.push_back({Expectation::Kind::Message, answer, std::nullopt, std::move(whileOpen)});
}

void HeadlessToolkit::ExpectMessageEscape(WhileOpen whileOpen) {
  script_.push_back(
      {Expectation::Kind::MessageEscape, DialogResult::None, std::nullopt, std::move(whileOpen)});
}

void HeadlessToolkit::ExpectFileDialog(std::optional<std::string> chosen, WhileOpen whileOpen) {
  script_.push_back(
      {Expectation::Kind::FileDialog, DialogResult::None, std::move(chosen), std::move(whileOpen)});
}

void HeadlessToolkit::SetUnexpectedHandler(std::function<void(const std::string&)> handler) {
  unexpected_ = std::move(handler);
}

void HeadlessToolkit::ClearRecords() {
  messages_.clear();
  fileDialogs_.clear();
}

// Gives text such as: message box "Fehler": "Disk full" [&Ja, &Nein]. Captions keep their
// access-key marks.
std::string HeadlessToolkit::Describe(const MessageBoxRequest& request) {
  std::string text = "message box \"" + request.caption + "\": \"" + request.text + "\" [";
  for (size_t i = 0; i < request.buttons.size(); ++i) {
    if (i > 0) text += ", ";
    text += request.buttons[i].caption;
  }
  return text + "]";
}

void HeadlessToolkit::Unexpected(const std::string& what) {
  if (unexpected_) {
    unexpected_(what);
    // Returning here lets the caller go on with its fallback, the escape button or a cancelled
    // dialog.
    return;
  }
  std::fprintf(stderr, "headless toolkit: unexpected %s\n", what.c_str());
  // abort need not flush open streams, so the description is pushed out first.
  std::fflush(stderr);
  std::abort();
}

std::optional<HeadlessToolkit::Expectation> HeadlessToolkit::Take(Expectation::Kind kind,
                                                                  const std::string& what) {
  // Message and MessageEscape both fit a message box, so only dialog or not is compared here;
  // MessageBox tells the two apart afterwards.
  const bool wantsDialog = kind == Expectation::Kind::FileDialog;
  if (script_.empty() || (script_.front().kind == Expectation::Kind::FileDialog) != wantsDialog) {
    // The entry at the front is left in place on a mismatch, so it still waits for a later call of
    // its own kind.
    Unexpected(what + (script_.empty() ? " (the script is empty)"
                                       : " (the script expects something else)"));
    return std::nullopt;
  }
  // Taken off the script before its callback runs, so a box opened from inside that callback is
  // answered by the following entry and not by this one again.
  Expectation next = std::move(script_.front());
  script_.erase(script_.begin());
  return next;
}

void HeadlessToolkit::WhileModal(const WhileOpen& whileOpen) {
  mainThread_->Pump();
  if (whileOpen) whileOpen();
}

DialogResult HeadlessToolkit::MessageBox(const MessageBoxRequest& request) {
  const std::string what = Describe(request);
  // Kept as an index, not a reference: a box opened while this one is modal appends to the same
  // vector and may move its elements. The record is added before the answer is known, so an outer
  // box comes before the boxes nested in it.
  const size_t record = messages_.size();
  messages_.push_back({request, DialogResult::None});
  std::optional<Expectation> next = Take(Expectation::Kind::Message, what);
  // Stays the answer for a scripted Escape, for a box the script did not expect, and for a
  // scripted button the box lacks.
  DialogResult answer = request.escapeButton;
  if (next) {
    WhileModal(next->whileOpen);
    if (next->kind == Expectation::Kind::Message) {
      const bool offered =
          std::any_of(request.buttons.begin(), request.buttons.end(),
                      [&](const MessageButton& b) { return b.result == next->answer; });
      if (offered)
        answer = next->answer;
      else
        Unexpected(what + " has no button for the scripted answer " + ResultName(next->answer));
    }
  }
  messages_[record].answer = answer;
  return answer;
}

std::optional<std::string> HeadlessToolkit::RunFileDialog(FileDialogRecord record) {
  const std::string what = "file dialog (initial name \"" + record.fileName + "\")";
  // An index for the same reason as in MessageBox; chosen stays empty in the record until the
  // modal turn is over.
  const size_t index = fileDialogs_.size();
  fileDialogs_.push_back(std::move(record));
  std::optional<Expectation> next = Take(Expectation::Kind::FileDialog, what);
  if (!next) return std::nullopt;
  WhileModal(next->whileOpen);
  fileDialogs_[index].chosen = next->chosen;
  return next->chosen;
}

void HeadlessToolkit::Advance(int64_t milliseconds) {
  // A negative step counts as zero, which still fires timers already due.
  const int64_t target = now_ + std::max<int64_t>(0, milliseconds);
  for (;;) {
    // The search starts afresh after each tick, because a tick changes due times and its handler
    // may add or remove timers. From time 0, with timers due at 30 and 50, Advance(60) ticks at
    // 30, then at 50, and ends at 60; a timer re-armed for exactly 60 ticks too.
    HeadlessTimer* next = nullptr;
    for (HeadlessTimer* timer : timers_) {
      if (!timer->Running() || timer->Due() > target) continue;
      if (next == nullptr || timer->Due() < next->Due() ||
          (timer->Due() == next->Due() && timer->ArmSequence() < next->ArmSequence()))
        next = timer;
    }
    if (next == nullptr) break;
    // Set before the tick so that its handler reads the due time from Now. The maximum keeps time
    // from running backwards when a due time already lies behind.
    now_ = std::max(now_, next->Due());
    next->Tick();
  }
  now_ = std::max(now_, target);  // a tick's handler may have advanced further
}

void HeadlessToolkit::Register(HeadlessForm* form) { forms_.push_back(form); }
// Removal keeps the order of the remaining forms, on which the creation order promised by Forms
// depends.
void HeadlessToolkit::Unregister(HeadlessForm* form) { std::erase(forms_, form); }
void HeadlessToolkit::Register(HeadlessTimer* timer) { timers_.push_back(timer); }
void HeadlessToolkit::Unregister(HeadlessTimer* timer) { std::erase(timers_, timer); }

}  // namespace ui::headless
