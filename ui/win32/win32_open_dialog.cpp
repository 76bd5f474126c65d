// GetOpenFileNameW with the layer's options.
#include "ui/win32/win32_open_dialog.h"

#include <algorithm>
#include <vector>

#include "platform/win32/win32_text.h"
#include "platform/win32/windows_api.h"

// After windows.h: the common dialogs, which the lean header leaves out.
#include <cderr.h>
#include <commdlg.h>

namespace ui::win32 {

unsigned long OpenFileFlags(FileDialogOptions options) {
  // The current folder stays where it was, so that a relative name typed
  // later means what it meant before the dialog.
  DWORD flags = OFN_EXPLORER | OFN_NOCHANGEDIR;
  if (options & OptionHideReadOnly) flags |= OFN_HIDEREADONLY;
  if (options & OptionPathMustExist) flags |= OFN_PATHMUSTEXIST;
  if (options & OptionFileMustExist) flags |= OFN_FILEMUSTEXIST;
  if (options & OptionNoReadOnlyReturn) flags |= OFN_NOREADONLYRETURN;
  if (options & OptionEnableSizing) flags |= OFN_ENABLESIZING;
  if (options & OptionOverwritePrompt) flags |= OFN_OVERWRITEPROMPT;
  return flags;
}

std::optional<std::string> Win32OpenDialog::Show(const OpenDialogSettings& settings) {
  // "Description|pattern|..." becomes the dialog's list of pairs, each
  // string ended by a NUL and the list by another.
  std::wstring filter = platform_win32::Utf8ToWide(settings.filter);
  std::replace(filter.begin(), filter.end(), L'|', L'\0');
  if (!filter.empty()) filter.append(2, L'\0');
  const std::wstring title = platform_win32::Utf8ToWide(settings.title);

  // Room for the longest path the system takes.
  std::vector<wchar_t> file(32768, L'\0');
  const std::wstring initial = platform_win32::Utf8ToWide(settings.fileName);

  for (int attempt = 0; attempt < 2; ++attempt) {
    std::fill(file.begin(), file.end(), L'\0');
    // The dialog opens in the folder of the initial name when it names one.
    if (attempt == 0)
      std::copy_n(initial.begin(), std::min(initial.size(), file.size() - 1), file.begin());
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = GetActiveWindow();
    ofn.lpstrFilter = filter.empty() ? nullptr : filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = static_cast<DWORD>(file.size());
    ofn.lpstrTitle = title.empty() ? nullptr : title.c_str();  // the system's own title
    ofn.Flags = OpenFileFlags(settings.options);
    if (GetOpenFileNameW(&ofn)) return platform_win32::WideToUtf8(file.data());
    // An initial name the dialog cannot take (a character no file name may
    // hold): it opens once more without it instead of not at all.
    if (CommDlgExtendedError() != FNERR_INVALIDFILENAME) return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace ui::win32
