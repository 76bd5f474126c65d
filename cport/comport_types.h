// The component's enumerations, sets and handler types. Ordinals are fixed:
// stored settings and the driver records depend on them.
#pragma once

#include <cstdint>
#include <functional>
#include <initializer_list>

#include "cport/component.h"

namespace cport {

enum TBaudRate : uint8_t {
  brCustom,
  br110,
  br300,
  br600,
  br1200,
  br2400,
  br4800,
  br9600,
  br14400,
  br19200,
  br38400,
  br56000,
  br57600,
  br115200,
  br128000,
  br230400,
  br256000,
};

enum TStopBits : uint8_t { sbOneStopBit, sbOne5StopBits, sbTwoStopBits };
enum TDataBits : uint8_t { dbFive, dbSix, dbSeven, dbEight };
enum TParityBits : uint8_t { prNone, prOdd, prEven, prMark, prSpace };
enum TDTRFlowControl : uint8_t { dtrDisable, dtrEnable, dtrHandshake };
enum TRTSFlowControl : uint8_t { rtsDisable, rtsEnable, rtsHandshake, rtsToggle };
enum TFlowControl : uint8_t { fcHardware, fcSoftware, fcNone, fcCustom };
enum TSyncMethod : uint8_t { smThreadSync, smWindowSync, smNone };

enum TComEvent : uint8_t {
  evRxChar,
  evTxEmpty,
  evRxFlag,
  evRing,
  evBreak,
  evCTS,
  evDSR,
  evError,
  evRLSD,
  evRx80Full,
  evEvent1,
  evEvent2,
};

enum TComLineError : uint8_t {
  leFrame,
  leRxParity,
  leOverrun,
  leBreak,
  leIOE,
  leMode,
  leRxOver,
  leTxFull,
};

// A set of enumeration values stored as a word in which bit n stands for the
// value with ordinal n.
template <typename E, typename Word>
class TSet {
 public:
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> members) {
    for (E e : members) bits_ = static_cast<Word>(bits_ | Bit(e));
  }
  static constexpr TSet FromWord(Word bits) {
    TSet s;
    s.bits_ = bits;
    return s;
  }

  constexpr Word ToWord() const { return bits_; }
  constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr void Include(E e) { bits_ = static_cast<Word>(bits_ | Bit(e)); }
  constexpr void Exclude(E e) { bits_ = static_cast<Word>(bits_ & ~Bit(e)); }

  friend constexpr TSet operator|(TSet a, TSet b) {
    return FromWord(static_cast<Word>(a.bits_ | b.bits_));
  }
  friend constexpr TSet operator&(TSet a, TSet b) {
    return FromWord(static_cast<Word>(a.bits_ & b.bits_));
  }
  friend constexpr bool operator==(TSet a, TSet b) = default;

 private:
  static constexpr Word Bit(E e) { return static_cast<Word>(Word{1} << static_cast<unsigned>(e)); }
  Word bits_ = 0;
};

using TComEvents = TSet<TComEvent, uint16_t>;     // 16-bit word
using TComErrors = TSet<TComLineError, uint8_t>;  // one byte

inline constexpr TComEvents kAllComEvents = TComEvents::FromWord(0x0FFF);

// Handlers: the component is passed as Sender first. An empty function is an
// unassigned handler.
using TNotifyEvent = std::function<void(TObject* Sender)>;
using TRxCharEvent = std::function<void(TObject* Sender, int32_t Count)>;
using TComSignalEvent = std::function<void(TObject* Sender, bool OnOff)>;
using TComErrorEvent = std::function<void(TObject* Sender, TComErrors Errors)>;

}  // namespace cport
