// The registry under Wine: the installed ports (the prefix maps COM5 and
// COM6), the Windows order of port names, and the settings store's key.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "cport/comport.h"
#include "cport/port_list.h"
#include "platform/win32/registry_key.h"
#include "platform/win32/registry_port_source.h"

namespace {

using namespace cport;

// The name order is one setting for the whole process, so it is set before the listing and put
// back straight after it; left in place, it would carry over into later tests.
TEST(RegistryPortSource, ListsTheMappedPortsInTheWindowsOrder) {
  platform_win32::RegistryPortSource source;
  SetPortNameOrder(&platform_win32::WindowsPortNameLess);
  // An entry that no source supplies: its absence afterwards shows that listing replaces the old
  // contents instead of adding to them.
  TStrings list = {"stale"};
  ListComPorts(list, source);
  SetPortNameOrder(nullptr);
  // The machine's console port may be listed too (Wine maps it itself).
  EXPECT_NE(std::find(list.begin(), list.end(), "COM5"), list.end());
  EXPECT_NE(std::find(list.begin(), list.end(), "COM6"), list.end());
  EXPECT_EQ(std::find(list.begin(), list.end(), "stale"), list.end());
  // Checked with the comparison itself, so the test holds whatever further ports the machine
  // lists.
  EXPECT_TRUE(std::is_sorted(list.begin(), list.end(), &platform_win32::WindowsPortNameLess));
}

TEST(WindowsPortNameLess, OrdersAsWindowsListsDoWhereTheBytesDiffer) {
  // Both rules ignore case and compare digits as text, so com10 comes before COM2. They part at
  // the fourth character: by bytes B (0x42) precedes _ (0x5F) and the first byte of Ä (0xC3),
  // while the locale puts both of those before B.
  const struct {
    TStrings names;
    TStrings windows;  // the order the user's locale gives
    TStrings bytes;    // the default rule's order
  } cases[] = {
      {{"COM2", "com10", "COM1"}, {"COM1", "com10", "COM2"}, {"COM1", "com10", "COM2"}},
      {{"COMB", "COM_A"}, {"COM_A", "COMB"}, {"COMB", "COM_A"}},
      {{"COMB", "COM\xC3\x84"},
       {"COM\xC3\x84", "COMB"},
       {"COMB", "COM\xC3\x84"}},  // Ä sorts with A
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.names.front());
    for (const bool windows : {true, false}) {
      SetPortNameOrder(windows ? &platform_win32::WindowsPortNameLess : nullptr);
      NamedPortListSource source(c.names);
      TStrings list;
      ListComPorts(list, source);
      EXPECT_EQ(list, windows ? c.windows : c.bytes);
    }
  }
  SetPortNameOrder(nullptr);
}

class RegistryKeyTest : public ::testing::Test {
 protected:
  void TearDown() override {
    EXPECT_TRUE(platform_win32::RegistryKey::DeleteTree(HKEY_CURRENT_USER, path_));
  }
  // The fixture is built anew for each test, so each one works under its own random key and finds
  // no values from another run.
  const std::string path_ = "Software\\Tessrin tests\\" + std::to_string(std::random_device()());
};

TEST_F(RegistryKeyTest, ValuesKeepTheirTypesAndWrongOnesRaise) {
  platform_win32::RegistryKey key(HKEY_CURRENT_USER, path_, true);
  key.WriteString("Port", "COM5");
  // The literal is split because a hex escape takes in every hex digit after it: the final e would
  // become part of \x9F.
  key.WriteString("Name",
                  "Gr\xC3\xBC\xC3\x9F"
                  "e");  // UTF-8 here, ANSI in the registry
  key.WriteInteger("CustomBaudRate", -12345);
  EXPECT_EQ(key.ReadString("port"), "COM5") << "names ignore case";
  EXPECT_EQ(key.ReadString("Name"),
            "Gr\xC3\xBC\xC3\x9F"
            "e");
  EXPECT_EQ(key.ReadInteger("CustomBaudRate"), -12345);
  // A missing string reads as empty, but a missing integer raises, as does reading either type as
  // the other.
  EXPECT_EQ(key.ReadString("Missing"), "");
  EXPECT_THROW(key.ReadInteger("Missing"), ERegistryError);
  EXPECT_THROW(key.ReadInteger("Port"), ERegistryError);
  EXPECT_THROW(key.ReadString("CustomBaudRate"), ERegistryError);

  // What another program sees: the text in the ANSI code page.
  char raw[16] = {};
  // In bytes; the call takes the buffer's size here and overwrites it with the size of the data.
  DWORD size = sizeof raw;
  ASSERT_EQ(
      ::RegGetValueA(HKEY_CURRENT_USER, path_.c_str(), "Name", RRF_RT_REG_SZ, nullptr, raw, &size),
      ERROR_SUCCESS);
  EXPECT_EQ(std::string(raw),
            "Gr\xFC\xDF"
            "e");
}

TEST_F(RegistryKeyTest, AMissingKeyIsOnlyCreatedWhenAskedFor) {
  EXPECT_THROW(platform_win32::RegistryKey(HKEY_CURRENT_USER, path_, false), ERegistryError);
  platform_win32::RegistryKey created(HKEY_CURRENT_USER, path_, true);
  EXPECT_NO_THROW(platform_win32::RegistryKey(HKEY_CURRENT_USER, path_, false));
}

TEST_F(RegistryKeyTest, AComponentsSettingsRoundTripThroughTheRegistry) {
  TComPort stored(nullptr);
  stored.SetPort("COM5");
  stored.SetBaudRate(brCustom);
  stored.SetCustomBaudRate(250000);
  stored.Parity().SetBits(prEven);
  {
    // The block destroys the writing key first, so the load below goes through a key of its own.
    platform_win32::RegistryKey key(HKEY_CURRENT_USER, path_, true);
    stored.StoreToRegistry(key);
  }
  TComPort loaded(nullptr);
  platform_win32::RegistryKey key(HKEY_CURRENT_USER, path_, false);
  loaded.LoadFromRegistry(key);
  EXPECT_EQ(loaded.Port(), "COM5");
  EXPECT_EQ(loaded.BaudRate(), brCustom);
  EXPECT_EQ(loaded.CustomBaudRate(), 250000);
  EXPECT_EQ(loaded.Parity().Bits(), prEven);
}

}  // namespace
