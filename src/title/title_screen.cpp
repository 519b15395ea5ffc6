#include "title/title_screen.h"

// Placeholder until the title picture lands.
namespace pelkora {
void showTitleScreen(Console &console) {
  console.setColours(0, 7);
  console.placeCursor(22, 4);
  console.printText("P E L K O R A", false);
}
} // namespace pelkora
