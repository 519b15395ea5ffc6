#include "pictures.h"

#include "core/context.h"
#include "screen/console.h"
#include "screen/key_script.h"
#include "screen/memory_backend.h"
#include "shell/key_loop.h"
#include "shell/startup.h"
#include "support/temp_dir.h"

#include <filesystem>
#include <stdexcept>
#include <stdlib.h>
#include <system_error>

namespace pelkora::tools {

namespace {

constexpr Picture kPictures[] = {
    {"title.svg", "Pelkora: the title screen", false, ""},
    {"main.svg", "Pelkora: the main screen with a month of checks, withdrawals and deposits", true,
     "{F1}"},
    {"summary.svg", "Pelkora: the summary of the month (F9)", true, "{F9}"},
    {"lcd.svg", "Pelkora: the LCD colour scheme (F8, then F2)", true, "{F8}{F2}"},
};

} // namespace

std::string_view monthKeys() {
  // A month as a user types it: last month's statement balance and this
  // month's charge, a dozen checks from 1041 on, ATM withdrawals and
  // deposits, then the items the statement lists are ticked off (check 1048
  // and the last three checks, one withdrawal and a refund are still
  // outstanding).
  return " "
         "{Left}1041{Enter}95000{Enter}8437{Enter}4599{Enter}13218{Enter}11800{Enter}3642{Enter}"
         "7500{Enter}41265{Enter}5000{Enter}9723{Enter}5999{Enter}2500{Enter}"
         "{F2}6000{Enter}4000{Enter}10000{Enter}2000{Enter}"
         "{F3}185000{Enter}185000{Enter}12540{Enter}"
         "{F7}600{Down}{Down}{Down}231456{Enter}"
         "{F4}YYYYYYYNY{F5}YYY{F6}YY";
}

std::span<const Picture> pictures() {
  return kPictures;
}

ScreenModel playPicture(const Picture &picture) {
  support::TempDir dir("picture");
  MemoryBackend backend;
  if (picture.afterMonth)
    for (Key k : parseKeyScript(monthKeys()))
      backend.pushKey(k);
  for (Key k : parseKeyScript(picture.keys))
    backend.pushKey(k);
  Console console(backend);
  Context ctx(console);
  ctx.dataDir = dir.path();
  // The memory backend ends the never-ending key loop when its script runs
  // out, right after it has shown the screen the last key left.
  try {
    if (auto error = startUp(ctx))
      throw std::runtime_error("start-up failed: " + *error);
    mainKeyLoop(ctx);
  } catch (const ScriptEnded &) {
  }
  return backend.shown;
}

} // namespace pelkora::tools
