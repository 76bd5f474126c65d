#include "view/text_form.h"

#include <array>
#include <cstring>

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
      case 0xe0:
        return next >= 0xa0 && next <= 0xbf;
      case 0xed:
        return next >= 0x80 && next <= 0x9f;
      case 0xf0:
        return next >= 0x90 && next <= 0xbf;
      case 0xf4:
        return next >= 0x80 && next <= 0x8f;
      default:
        break;
    }
  }
  return next >= 0x80 && next <= 0xbf;
}

uint32_t CodePoint(const uint8_t* b, int n) {
  switch (n) {
    case 2:
      return (b[0] & 0x1fu) << 6 | (b[1] & 0x3fu);
    case 3:
      return (b[0] & 0x0fu) << 12 | (b[1] & 0x3fu) << 6 | (b[2] & 0x3fu);
    default:
      return (b[0] & 0x07u) << 18 | (b[1] & 0x3fu) << 12 | (b[2] & 0x3fu) << 6 | (b[3] & 0x3fu);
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

std::size_t TextForm::Line(const uint8_t* data, std::size_t size, std::string& out) {
  // At most one line, written through a pointer into room made for its
  // worst case (every byte an escape): appending byte by byte costs more.
  if (const void* end = std::memchr(data, '\n', size)) {
    size = static_cast<std::size_t>(static_cast<const uint8_t*>(end) - data) + 1;
  }
  const std::size_t old = out.size();
  out.resize(old + size * 4 + 16);
  char* const first = out.data() + old;
  char* p = first;
  auto escape = [&p](uint8_t b) {
    p[0] = '\\';
    p[1] = 'x';
    p[2] = kHex[b >> 4];
    p[3] = kHex[b & 15];
    p += 4;
  };
  auto held = [&] {
    for (int k = 0; k < heldCount_; ++k) escape(held_[k]);
    heldCount_ = 0;
    needed_ = 0;
  };
  std::size_t i = 0;
  while (i < size) {
    const uint8_t b = data[i];
    if (needed_ != 0) {
      if (!Continues(held_, heldCount_, b)) {
        held();  // and `b` starts afresh
        continue;
      }
      held_[heldCount_++] = b;
      ++i;
      if (heldCount_ == needed_) {
        if (Invisible(CodePoint(held_, heldCount_))) {
          held();
        } else {
          std::memcpy(p, held_, static_cast<std::size_t>(heldCount_));
          p += heldCount_;
          heldCount_ = 0;
          needed_ = 0;
        }
      }
      continue;
    }
    if (atLineStart_) {
      atLineStart_ = false;
      if (b == '=') {
        escape(b);
        ++i;
        continue;
      }
    }
    if (kPlain[b]) {
      std::size_t end = i + 1;
      while (end < size && kPlain[data[end]]) ++end;
      std::memcpy(p, data + i, end - i);
      p += end - i;
      i = end;
      continue;
    }
    ++i;
    switch (b) {
      case '\n':
        std::memcpy(p, "\\n\n", 3);
        p += 3;
        atLineStart_ = true;
        break;
      case '\r':
        std::memcpy(p, "\\r", 2);
        p += 2;
        break;
      case '\t':
        std::memcpy(p, "\\t", 2);
        p += 2;
        break;
      case '\\':
        std::memcpy(p, "\\\\", 2);
        p += 2;
        break;
      default:
        if (const int length = SequenceLength(b); length != 0) {
          held_[0] = b;
          heldCount_ = 1;
          needed_ = length;
        } else {
          escape(b);
        }
    }
  }
  out.resize(old + static_cast<std::size_t>(p - first));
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
