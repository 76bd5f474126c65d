/*
 * Builds EComPort objects directly, with no port or driver involved, and checks the error text,
 * the two codes and the formatted message. The tests cover the component's code alone, an added
 * operating system code, and catching the error through std::exception.
 */
#include <gtest/gtest.h>

#include "cport/errors.h"

using cport::EComPort;

TEST(EComPortTest, EveryCodeHasItsTextAndFormsItsMessage) {
  struct Row {
    int code;
    const char* text;
  };
  // The wording is under test as well: changing a text or renumbering a code fails its row, and a
  // new code is not covered until it gets a row here.
  const Row rows[] = {
      {1, "Unable to open com port"},
      {2, "WriteFile function failed"},
      {3, "ReadFile function failed"},
      {4, "Invalid Async parameter"},
      {5, "PurgeComm function failed"},
      {6, "Unable to get async status"},
      {7, "SetCommState function failed"},
      {8, "SetCommTimeouts failed"},
      {9, "SetupComm function failed"},
      {10, "ClearCommError function failed"},
      {11, "GetCommModemStatus function failed"},
      {12, "EscapeCommFunction function failed"},
      {13, "TransmitCommChar function failed"},
      {14, "Cannot set property while connected"},
      {15, "EnumPorts function failed"},
      {16, "Failed to store settings"},
      {17, "Failed to load settings"},
      {18, "Link (un)registration failed"},
      {19, "Cannot change led state if ComPort is selected"},
      {20, "Cannot wait for event if event thread is created"},
      {21, "WaitForEvent method failed"},
      {22, "A component is linked to OnRxBuf event"},
      {23, "Registry error"},
      {24, "Device has been disconnected"},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.code);
    const EComPort plain(r.code);
    EXPECT_STREQ(plain.what(), r.text);
    EXPECT_EQ(plain.ErrorCode(), r.code);
    // Here -1 means that no operating system code was given, so the message has no suffix.
    EXPECT_EQ(plain.WinErrorCode(), -1);

    const EComPort withOs(r.code, 5);
    EXPECT_EQ(std::string(withOs.what()), std::string(r.text) + " (win error code: 5)");
    EXPECT_EQ(withOs.ErrorCode(), r.code);
    EXPECT_EQ(withOs.WinErrorCode(), 5);
  }
}

TEST(EComPortTest, OperatingSystemCodeIsSignedDecimal) {
  // The sign is kept in the text: -2 must not turn into 4294967294.
  EXPECT_STREQ(EComPort(1, -2).what(), "Unable to open com port (win error code: -2)");
  EXPECT_STREQ(EComPort(23, 234).what(), "Registry error (win error code: 234)");
  // An explicit -1 still counts as a known code in the message.
  EXPECT_STREQ(EComPort(3, -1).what(), "ReadFile function failed (win error code: -1)");
}

TEST(EComPortTest, IsCatchableAsStandardException) {
  try {
    throw EComPort(24);
  } catch (const std::exception& e) {
    // Catching by reference to the base class keeps the derived object whole, so what() still
    // gives its text.
    EXPECT_STREQ(e.what(), "Device has been disconnected");
  }
}
