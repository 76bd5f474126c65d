#include "view/view_writer.h"

#include <algorithm>

#include "view/hex_form.h"

namespace view {

namespace {
constexpr std::size_t kBlock = 1 << 20;
constexpr std::size_t kOutputBatch = 256 * 1024;
}  // namespace

ViewWriter::ViewWriter(Recording& recording, Form form, Sink& sink)
    : recording_(recording), form_(form), sink_(sink) {
  block_.resize(kBlock);
  out_.reserve(kOutputBatch + 64 * 1024);
}

void ViewWriter::UseIndex(IndexStream& index, TimeColumn& times,
                          std::function<void(const std::string&)> onFault, bool waitForIndex) {
  index_ = &index;
  times_ = &times;
  onFault_ = std::move(onFault);
  waitForIndex_ = waitForIndex;
}

void ViewWriter::Start(uint64_t at) {
  start_ = pos_ = at;
  // The recording may be another file now under the same name.
  file_.close();
  filePart_ = SIZE_MAX;
  rowCount_ = 0;
  chunkBegin_ = chunkEnd_ = 0;
  next_.reset();
  indexEnded_ = false;
  lostAt_.reset();
  stoppedAt_.reset();
  waitingAt_.reset();
}

std::optional<Micros> ViewWriter::TimeAt(uint64_t at) const {
  if (at >= chunkBegin_ && at < chunkEnd_) return chunkTime_;
  return std::nullopt;
}

void ViewWriter::Pull() {
  if (index_ == nullptr) return;
  for (;;) {
    if (!next_) {
      StreamEntry entry;
      switch (index_->Next(entry)) {
        case IndexStream::Got::Entry:
          next_ = std::move(entry);
          break;
        case IndexStream::Got::Nothing:
          indexEnded_ = true;
          return;
        case IndexStream::Got::Fault:
          if (onFault_) onFault_(index_->FaultText());
          // Without times after the chunk in hand.
          index_ = nullptr;
          waitForIndex_ = false;
          return;
      }
      indexEnded_ = false;
    }
    if (next_->at > pos_) return;
    if (next_->IsChunk()) {
      if (next_->at + next_->count > pos_) {
        chunkBegin_ = next_->at;
        chunkEnd_ = next_->at + next_->count;
        chunkTime_ = next_->time;
      }
    } else {
      ShowEvent(*next_);
    }
    next_.reset();
  }
}

void ViewWriter::ShowEvent(const StreamEntry& e) {
  const bool shown = e.at >= start_ && form_ != Form::Raw;
  std::string text = e.event;
  std::optional<Micros> gapFrom;
  if (e.event == "unplugged") {
    lostAt_ = e.time;
  } else if (e.event == "reconnected") {
    gapFrom = lostAt_;
    lostAt_.reset();
  } else if (e.event == "waiting") {
    waitingAt_ = e.time;
  } else if (e.event == "connected") {
    gapFrom = waitingAt_;
    waitingAt_.reset();
  } else if (e.event == "opened") {
    gapFrom = stoppedAt_;
  } else if (e.event == "stopped") {
    stoppedAt_ = e.time;
  }
  if (e.event == "opened" || e.event == "waiting") stoppedAt_.reset();
  if (!shown) return;
  if (!e.detail.empty()) text += " " + e.detail;
  text += " at byte " + std::to_string(e.at);
  if (gapFrom) {
    text += (e.event == "opened" ? " after a pause of " : " after a gap of ") +
            DurationText(e.time - *gapFrom);
  }
  MarkLine(text, e.time);
}

void ViewWriter::Prefix(std::optional<Micros> time) {
  if (times_ == nullptr) return;
  if (time) {
    out_ += times_->Text(*time);
  } else {
    out_.append(times_->Width(), '-');
  }
  out_.append("  ", 2);
}

void ViewWriter::EndRow() {
  if (rowCount_ == 0) return;
  Prefix(rowTime_);
  AppendHexRow(row_, rowCount_, rowAt_, out_);
  rowCount_ = 0;
}

void ViewWriter::MarkLine(const std::string& text, std::optional<Micros> time) {
  if (form_ == Form::Raw) return;
  if (form_ == Form::Hex) {
    EndRow();
  } else {
    text_.Break(out_);
  }
  if (times_ != nullptr && !time) time = TimeAt(pos_ > 0 ? pos_ - 1 : 0);
  Prefix(time);
  out_ += "== ";
  out_ += text;
  out_ += '\n';
}

void ViewWriter::Mark(const std::string& text) {
  MarkLine(text, std::nullopt);
  Drain(true);
}

void ViewWriter::Format(const uint8_t* data, std::size_t size) {
  if (form_ == Form::Raw) {
    // Straight from the block: raw bytes need no copy (and no marks share
    // the output with them).
    if (!outputGone_ && !sink_.Write(std::string_view(reinterpret_cast<const char*>(data), size)))
      outputGone_ = true;
    return;
  }
  if (form_ == Form::Text) {
    std::size_t i = 0;
    while (i < size) {
      if (text_.AtLineStart()) Prefix(TimeAt(pos_ + i));
      i += text_.Line(data + i, size - i, out_);
      if (out_.size() >= kOutputBatch) Drain(false);
    }
    return;
  }
  std::size_t i = 0;
  while (i < size) {
    if (rowCount_ == 0) {
      rowAt_ = pos_ + i;
      rowTime_ = TimeAt(rowAt_);
      if (size - i >= kHexRowBytes) {
        Prefix(rowTime_);
        AppendHexRow(data + i, kHexRowBytes, rowAt_, out_);
        i += kHexRowBytes;
        if (out_.size() >= kOutputBatch) Drain(false);
        continue;
      }
    }
    const std::size_t take = std::min(kHexRowBytes - rowCount_, size - i);
    std::copy(data + i, data + i + take, row_ + rowCount_);
    rowCount_ += take;
    i += take;
    if (rowCount_ == kHexRowBytes) EndRow();
  }
}

bool ViewWriter::Drain(bool always) {
  if (outputGone_) return false;
  if (!out_.empty() && (always || out_.size() >= kOutputBatch)) {
    if (!sink_.Write(out_)) outputGone_ = true;
    out_.clear();
  }
  // Raw bytes went to the sink directly: they are flushed here too.
  if (always && !outputGone_ && !sink_.Flush()) outputGone_ = true;
  return !outputGone_;
}

bool ViewWriter::Read(uint64_t at, std::size_t size) {
  const std::size_t part = recording_.PartAt(at);
  const Part& p = recording_.Parts()[part];
  if (part != filePart_ || !file_.is_open()) {
    file_.close();
    file_.clear();
    file_.open(p.path, std::ios::binary);
    filePart_ = part;
    if (!file_) {
      error_ = p.path + ": cannot be read";
      return false;
    }
  }
  file_.clear();
  file_.seekg(static_cast<std::streamoff>(at - p.base));
  file_.read(reinterpret_cast<char*>(block_.data()), static_cast<std::streamsize>(size));
  if (static_cast<std::size_t>(file_.gcount()) != size) {
    error_ = p.path + ": shorter than it was a moment ago";
    return false;
  }
  return true;
}

bool ViewWriter::Show(uint64_t end) {
  end = std::min(end, recording_.Size());
  Pull();
  while (pos_ < end && !outputGone_) {
    const std::size_t partIndex = recording_.PartAt(pos_);
    // A copy: the index may add parts to the recording while this block is shown.
    const Part part = recording_.Parts()[partIndex];
    uint64_t blockEnd = std::min({end, part.base + part.size, pos_ + kBlock});
    if (blockEnd <= pos_) break;  // an empty last part
    if (index_ != nullptr && waitForIndex_ && !next_ && indexEnded_) {
      // Shown only as far as the index has placed the bytes.
      blockEnd = std::min(blockEnd, std::max(chunkEnd_, pos_));
      if (blockEnd <= pos_) break;
    }
    if (!Read(pos_, static_cast<std::size_t>(blockEnd - pos_))) return false;
    const uint64_t blockStart = pos_;
    while (pos_ < blockEnd) {
      uint64_t segmentEnd = blockEnd;
      if (next_) segmentEnd = std::min(segmentEnd, next_->at);
      if (index_ != nullptr && waitForIndex_ && !next_)
        segmentEnd = std::min(segmentEnd, std::max(chunkEnd_, pos_));
      if (segmentEnd <= pos_) {
        Pull();
        if (index_ != nullptr && waitForIndex_ && !next_ && pos_ >= chunkEnd_) break;
        continue;
      }
      Format(block_.data() + (pos_ - blockStart), static_cast<std::size_t>(segmentEnd - pos_));
      pos_ = segmentEnd;
      Pull();
    }
    if (pos_ < blockEnd) break;  // waiting for the index
  }
  Pull();
  if (live_ && form_ == Form::Hex) EndRow();
  return Drain(true);
}

bool ViewWriter::Finish() {
  if (form_ == Form::Hex) EndRow();
  if (form_ == Form::Text) text_.Break(out_);
  return Drain(true);
}

}  // namespace view
