#include "view/text_form.h"

#include <array>

namespace view {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Bytes written as they are, in a run.
constexpr std::array<bool, 256> PlainBytes() {
  std::array<bool, 256> plain{};
  for (int b = 0x20; b < 0x7f; ++b) plain[b] = b != '\\';
  return plain;
}
constexpr std::array<bool, 256> kPlain = PlainBytes();

// The length of the character a byte leads, 0 for a byte that leads none.
int SequenceLength(uint8_t lead) {
  if (lead >= 0xc2 && lead <= 0xdf) return 2;
  if (lead >= 0xe0 && lead <= 0xef) return 3;
  if (lead >= 0xf0 && lead <= 0xf4) return 4;
  return 0;
}

// Whether `next` may follow the bytes held so far: the second byte's range
// excludes overlong forms, surrogates and code points beyond U+10FFFF.
bool Continues(const uint8_t* held, int count, uint8_t next) {
  if (count == 1) {
    switch (held[0]) {
      case 0xe0: return next >= 0xa0 && next <= 0xbf;
      case 0xed: return next >= 0x80 && next <= 0x9f;
      case 0xf0: return next >= 0x90 && next <= 0xbf;
      case 0xf4: return next >= 0x80 && next <= 0x8f;
      default: break;
    }
  }
  return next >= 0x80 && next <= 0xbf;
}

uint32_t CodePoint(const uint8_t* b, int n) {
  switch (n) {
    case 2: return (b[0] & 0x1fu) << 6 | (b[1] & 0x3fu);
    case 3: return (b[0] & 0x0fu) << 12 | (b[1] & 0x3fu) << 6 | (b[2] & 0x3fu);
    default: return (b[0] & 0x07u) << 18 | (b[1] & 0x3fu) << 12 | (b[2] & 0x3fu) << 6 | (b[3] & 0x3fu);
  }
}

// Valid characters a terminal would not show, or that would reorder or
// hide the text around them.
bool Invisible(uint32_t c) {
  return (c >= 0x80 && c <= 0x9f) || c == 0xad || (c >= 0x200b && c <= 0x200f) ||
         (c >= 0x2028 && c <= 0x202e) || (c >= 0x2060 && c <= 0x2069) || c == 0xfeff ||
         (c >= 0xfff9 && c <= 0xfffb);
}

}  // namespace

void AppendByteEscape(uint8_t byte, std::string& out) {
  const char escape[4] = {'\\', 'x', kHex[byte >> 4], kHex[byte & 15]};
  out.append(escape, 4);
}

void TextForm::Held(std::string& out) {
  for (int i = 0; i < heldCount_; ++i) AppendByteEscape(held_[i], out);
  heldCount_ = 0;
  needed_ = 0;
}

void TextForm::Complete(std::string& out) {
  if (Invisible(CodePoint(held_, heldCount_))) {
    Held(out);
    return;
  }
  out.append(reinterpret_cast<const char*>(held_), static_cast<std::size_t>(heldCount_));
  heldCount_ = 0;
  needed_ = 0;
}

std::size_t TextForm::Line(const uint8_t* data, std::size_t size, std::string& out) {
  std::size_t i = 0;
  while (i < size) {
    const uint8_t b = data[i];
    if (needed_ != 0) {
      if (!Continues(held_, heldCount_, b)) {
        Held(out);  // and `b` starts afresh
        continue;
      }
      held_[heldCount_++] = b;
      ++i;
      if (heldCount_ == needed_) Complete(out);
      continue;
    }
    if (atLineStart_) {
      atLineStart_ = false;
      if (b == '=') {
        AppendByteEscape(b, out);
        ++i;
        continue;
      }
    }
    if (kPlain[b]) {
      std::size_t end = i + 1;
      while (end < size && kPlain[data[end]]) ++end;
      out.append(reinterpret_cast<const char*>(data + i), end - i);
      i = end;
      continue;
    }
    ++i;
    switch (b) {
      case '\n':
        out.append("\\n\n", 3);
        atLineStart_ = true;
        return i;
      case '\r': out.append("\\r", 2); break;
      case '\t': out.append("\\t", 2); break;
      case '\\': out.append("\\\\", 2); break;
      default:
        if (const int length = SequenceLength(b); length != 0) {
          held_[0] = b;
          heldCount_ = 1;
          needed_ = length;
        } else {
          AppendByteEscape(b, out);
        }
    }
  }
  return i;
}

void TextForm::Break(std::string& out) {
  Held(out);
  if (!atLineStart_) {
    out.push_back('\n');
    atLineStart_ = true;
  }
}

}  // namespace view
