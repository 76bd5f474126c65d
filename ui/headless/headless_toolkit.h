// The toolkit layer in memory, for tests: every control's state can be read,
// message boxes and file dialogs are answered from a script and recorded,
// timers run on virtual time, and the test turns the pump by hand.
//
// A modal box or dialog, while "open", first pumps the UI-thread services
// once (hand-overs, sent messages and posts that are waiting run inside the
// modal loop, as in a real one) and then runs the script's callback for it,
// which may pump, advance the time or click; then it gives its answer.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/headless/headless_main_thread.h"
#include "ui/toolkit.h"

namespace ui::headless {

class HeadlessForm;
class HeadlessTimer;

// A box as it was shown, and the answer it gave.
struct MessageRecord {
  MessageBoxRequest request;
  DialogResult answer = DialogResult::None;
};

// A file dialog as it was shown, and the name it returned (none: cancelled).
struct FileDialogRecord {
  std::string fileName;  // the initial name
  std::string filter;
  FileDialogOptions options = 0;
  std::string title;
  std::optional<std::string> chosen;
};

class HeadlessToolkit : public Toolkit {
 public:
  using WhileOpen = std::function<void()>;

  // On the thread that is to be the UI thread: with UI-thread services of
  // its own, or with the given ones (which must outlive the toolkit). The
  // forms, timers and dialogs it creates must be destroyed before it.
  HeadlessToolkit();
  explicit HeadlessToolkit(HeadlessMainThread& mainThread);
  ~HeadlessToolkit() override;
  HeadlessToolkit(const HeadlessToolkit&) = delete;
  HeadlessToolkit& operator=(const HeadlessToolkit&) = delete;

  // ---- Toolkit
  void SetTitle(std::string title) override { title_ = std::move(title); }
  std::string Title() const override { return title_; }
  void SetIcon(std::string name) override { icon_ = std::move(name); }
  std::string Icon() const override { return icon_; }
  std::unique_ptr<Form> CreateForm() override;
  std::unique_ptr<Timer> CreateTimer() override;
  std::unique_ptr<OpenDialog> CreateOpenDialog() override;
  // Shows the form, runs the run-loop body (SetRunLoop) if there is one,
  // and returns: the exit code of Terminate, else 0. After an earlier
  // Terminate it returns at once and shows nothing.
  int Run(Form& mainForm) override;
  void Terminate(int exitCode) override;
  bool Terminated() const override { return terminated_; }
  DialogResult MessageBox(const MessageBoxRequest& request) override;
  cport::MainThread& MainThread() override { return *mainThread_; }

  // ---- the script, answered in order (message boxes and file dialogs in
  // one queue)
  // Answer the next box with the button of `answer`, which it must have.
  void ExpectMessage(DialogResult answer, WhileOpen whileOpen = {});
  // Answer the next box with Escape (its escape button; None if it has none).
  void ExpectMessageEscape(WhileOpen whileOpen = {});
  // Answer the next file dialog: a full path confirms, nothing cancels.
  void ExpectFileDialog(std::optional<std::string> chosen, WhileOpen whileOpen = {});
  size_t PendingAnswers() const { return script_.size(); }
  // Called for a box or dialog that the script does not expect (or a box
  // without the scripted button), with a description. The default prints
  // it and aborts the process. When the handler returns, a box answers
  // with its escape button and a dialog is cancelled.
  void SetUnexpectedHandler(std::function<void(const std::string&)> handler);

  const std::vector<MessageRecord>& Messages() const { return messages_; }
  const std::vector<FileDialogRecord>& FileDialogs() const { return fileDialogs_; }
  void ClearRecords();

  // ---- time and the pump
  // Moves virtual time forward by `milliseconds`, firing every tick that
  // falls due on the way, in order of time (ties in the order the timers
  // were armed). Nothing else runs: pump separately.
  void Advance(int64_t milliseconds);
  int64_t Now() const { return now_; }
  // Runs what waits for the UI thread (HeadlessMainThread::Pump).
  int Pump() { return mainThread_->Pump(); }
  HeadlessMainThread& Headless() { return *mainThread_; }

  // ---- application state
  int ExitCode() const { return exitCode_; }
  void SetRunLoop(std::function<void()> body) { runLoop_ = std::move(body); }
  // Forms alive now, in creation order.
  const std::vector<HeadlessForm*>& Forms() const { return forms_; }

  // ---- for the headless forms, timers and dialogs
  // Records the dialog and answers it from the script: the chosen name.
  std::optional<std::string> RunFileDialog(FileDialogRecord record);
  void Register(HeadlessForm* form);
  void Unregister(HeadlessForm* form);
  void Register(HeadlessTimer* timer);
  void Unregister(HeadlessTimer* timer);
  uint64_t NextArmSequence() { return ++armSequence_; }

 private:
  struct Expectation {
    enum class Kind { Message, MessageEscape, FileDialog } kind;
    DialogResult answer = DialogResult::None;
    std::optional<std::string> chosen;
    WhileOpen whileOpen;
  };
  static std::string Describe(const MessageBoxRequest& request);
  void Unexpected(const std::string& what);
  std::optional<Expectation> Take(Expectation::Kind kind, const std::string& what);
  // The modal loop's turn: one pump, then the script's callback.
  void WhileModal(const WhileOpen& whileOpen);

  std::unique_ptr<HeadlessMainThread> ownMainThread_;
  HeadlessMainThread* mainThread_;
  std::string title_;
  std::string icon_;
  bool terminated_ = false;
  int exitCode_ = 0;
  std::function<void()> runLoop_;
  std::vector<Expectation> script_;  // front = next
  std::function<void(const std::string&)> unexpected_;
  std::vector<MessageRecord> messages_;
  std::vector<FileDialogRecord> fileDialogs_;
  std::vector<HeadlessForm*> forms_;
  std::vector<HeadlessTimer*> timers_;
  int64_t now_ = 0;
  uint64_t armSequence_ = 0;
};

}  // namespace ui::headless
