// Puts a recording's bytes and its index together into a view: the text or
// hex form with each line's (row's) time and the events as marked lines in
// their place, or the raw bytes. Reads in blocks and writes as it goes, so
// its memory does not depend on the recording's size; it can be given more
// of a growing recording again and again (--follow).
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "view/index_stream.h"
#include "view/recording.h"
#include "view/text_form.h"
#include "view/time_text.h"

namespace view {

enum class Form { Text, Hex, Raw };

class Sink {
 public:
  virtual ~Sink() = default;
  // False once the output is gone (a closed pipe).
  virtual bool Write(std::string_view bytes) = 0;
  virtual bool Flush() { return true; }
};

class ViewWriter {
 public:
  ViewWriter(Recording& recording, Form form, Sink& sink);

  // Times and events from `index`, written by `times`. `onFault` hears once
  // why the index stops being used; `waitForIndex`: bytes are shown only as
  // far as the index has placed them (a growing recording).
  void UseIndex(IndexStream& index, TimeColumn& times,
                std::function<void(const std::string&)> onFault, bool waitForIndex);
  // A live view (--follow) shows a row that is not full yet at the end of
  // each Show, rather than waiting for its sixteenth byte.
  void SetLive(bool live) { live_ = live; }
  // The view begins at stream offset `at`; the events before it are not shown.
  void Start(uint64_t at);
  // Shows the bytes up to `end` (at most what the recording holds) and the
  // events the index places up to there. False when a part cannot be read
  // or the output is gone; `Error()` says which.
  bool Show(uint64_t end);
  // A marked line of the viewer's own, such as a capture starting over.
  void Mark(const std::string& text);
  // Ends the last line and flushes.
  bool Finish();
  uint64_t Position() const { return pos_; }
  const std::string& Error() const { return error_; }
  bool OutputGone() const { return outputGone_; }

 private:
  void Pull();
  void ShowEvent(const StreamEntry& event);
  void MarkLine(const std::string& text, std::optional<Micros> time);
  void Prefix(std::optional<Micros> time);
  std::optional<Micros> TimeAt(uint64_t at) const;
  void Format(const uint8_t* data, std::size_t size);
  void EndRow();
  bool Drain(bool always);
  bool Read(uint64_t at, std::size_t size);

  Recording& recording_;
  Form form_;
  Sink& sink_;
  IndexStream* index_ = nullptr;
  TimeColumn* times_ = nullptr;
  std::function<void(const std::string&)> onFault_;
  bool waitForIndex_ = false;
  bool live_ = false;

  uint64_t start_ = 0;
  uint64_t pos_ = 0;
  std::optional<StreamEntry> next_;
  bool indexEnded_ = false;  // for now; a growing one may give more
  uint64_t chunkBegin_ = 0, chunkEnd_ = 0;
  Micros chunkTime_ = 0;
  std::optional<Micros> lostAt_, stoppedAt_, waitingAt_;

  TextForm text_;
  uint8_t row_[16] = {};
  std::size_t rowCount_ = 0;
  uint64_t rowAt_ = 0;
  std::optional<Micros> rowTime_;

  std::ifstream file_;
  std::size_t filePart_ = SIZE_MAX;
  std::vector<uint8_t> block_;
  std::string out_;
  std::string error_;
  bool outputGone_ = false;
};

}  // namespace view
