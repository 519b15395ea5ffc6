#include "svg_screen.h"

#include "screen/cp437.h"
#include "text/utf8.h"

#include <array>
#include <cstdint>

namespace pelkora::tools {

namespace {

constexpr std::array<std::string_view, 16> kPalette = {
    "#000000", "#0000AA", "#00AA00", "#00AAAA", "#AA0000", "#AA00AA", "#AA5500", "#AAAAAA",
    "#555555", "#5555FF", "#55FF55", "#55FFFF", "#FF5555", "#FF55FF", "#FFFF55", "#FFFFFF",
};

void appendEscaped(std::string &out, char32_t c) {
  switch (c) {
  case U'&':
    out += "&amp;";
    break;
  case U'<':
    out += "&lt;";
    break;
  case U'>':
    out += "&gt;";
    break;
  default:
    appendUtf8(out, c);
  }
}

bool isBlank(std::uint8_t code) {
  return code == 0 || code == ' ' || code == 255;
}

// The part of its cell a block character fills, in half cells, and how much
// of its colour shows there: the shades are drawn as their colour mixed into
// the background, as they look from a step away.
struct BlockShape {
  std::uint8_t code;
  int x, y, width, height;
  std::string_view opacity;
};
constexpr BlockShape kBlocks[] = {
    {219, 0, 0, 2, 2, ""},     // full block
    {220, 0, 1, 2, 1, ""},     // lower half block
    {223, 0, 0, 2, 1, ""},     // upper half block
    {221, 0, 0, 1, 2, ""},     // left half block
    {222, 1, 0, 1, 2, ""},     // right half block
    {176, 0, 0, 2, 2, "0.25"}, // light shade
    {177, 0, 0, 2, 2, "0.5"},  // medium shade
    {178, 0, 0, 2, 2, "0.75"}, // dark shade
};

const BlockShape *blockShape(std::uint8_t code) {
  for (const BlockShape &b : kBlocks)
    if (b.code == code)
      return &b;
  return nullptr;
}

void appendRect(std::string &out, int x, int y, int width, int height, std::string_view fill,
                std::string_view opacity = "") {
  out += "<rect x=\"" + std::to_string(x) + "\" y=\"" + std::to_string(y) + "\" width=\"" +
         std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" fill=\"";
  out += fill;
  if (!opacity.empty()) {
    out += "\" fill-opacity=\"";
    out += opacity;
  }
  out += "\"/>\n";
}

void appendBackgrounds(std::string &out, const ScreenModel &model, int row) {
  const int y = (row - 1) * kCellHeight;
  for (int c = 1; c <= kColumns;) {
    const int colour = model.at(row, c).background();
    int end = c;
    while (end + 1 <= kColumns && model.at(row, end + 1).background() == colour)
      ++end;
    appendRect(out, (c - 1) * kCellWidth, y, (end - c + 1) * kCellWidth, kCellHeight,
               paletteColour(colour));
    c = end + 1;
  }
}

void appendBlocks(std::string &out, const ScreenModel &model, int row) {
  const int y = (row - 1) * kCellHeight;
  for (int c = 1; c <= kColumns;) {
    const Cell cell = model.at(row, c);
    const BlockShape *shape = blockShape(cell.ch);
    if (!shape) {
      ++c;
      continue;
    }
    // Neighbouring cells of the same block in the same colour make one
    // rectangle; side halves only when they join into whole cells.
    int end = c;
    if (shape->width == 2)
      while (end + 1 <= kColumns && model.at(row, end + 1).ch == cell.ch &&
             model.at(row, end + 1).foreground() == cell.foreground())
        ++end;
    const int x = (c - 1) * kCellWidth + shape->x * kCellWidth / 2;
    const int width = (end - c) * kCellWidth + shape->width * kCellWidth / 2;
    appendRect(out, x, y + shape->y * kCellHeight / 2, width, shape->height * kCellHeight / 2,
               paletteColour(cell.foreground()), shape->opacity);
    c = end + 1;
  }
}

// A run starts at a visible character and takes the cells after it while they
// are blank (a blank shows no colour of its own) or visible in the same
// colour; trailing blanks are left out.
void appendTexts(std::string &out, const ScreenModel &model, int row) {
  const int baseline = (row - 1) * kCellHeight + 15;
  auto visible = [&](int c) {
    const std::uint8_t ch = model.at(row, c).ch;
    return !isBlank(ch) && !blockShape(ch);
  };
  for (int c = 1; c <= kColumns;) {
    if (!visible(c)) {
      ++c;
      continue;
    }
    const int colour = model.at(row, c).foreground();
    int end = c;
    for (int next = c + 1; next <= kColumns; ++next) {
      const std::uint8_t ch = model.at(row, next).ch;
      if (blockShape(ch))
        break;
      if (isBlank(ch))
        continue;
      if (model.at(row, next).foreground() != colour)
        break;
      end = next;
    }
    out += "<text x=\"" + std::to_string((c - 1) * kCellWidth) + "\" y=\"" +
           std::to_string(baseline) + "\" textLength=\"" +
           std::to_string((end - c + 1) * kCellWidth) + "\" fill=\"";
    out += paletteColour(colour);
    out += "\">";
    for (int i = c; i <= end; ++i) {
      const std::uint8_t ch = model.at(row, i).ch;
      appendEscaped(out, isBlank(ch) ? U' ' : cp437Glyph(ch));
    }
    out += "</text>\n";
    c = end + 1;
  }
}

} // namespace

std::string_view paletteColour(int colour) {
  return kPalette[static_cast<std::size_t>(colour) & 0x0F];
}

std::string renderSvg(const ScreenModel &model, std::string_view title) {
  const std::string width = std::to_string(kColumns * kCellWidth);
  const std::string height = std::to_string(kRows * kCellHeight);
  std::string out;
  out.reserve(32 * 1024);
  out += "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" + width + "\" height=\"" + height +
         "\" viewBox=\"0 0 " + width + " " + height + "\">\n<title>";
  for (char c : title)
    appendEscaped(out, static_cast<unsigned char>(c));
  out += "</title>\n<g shape-rendering=\"crispEdges\">\n";
  for (int r = 1; r <= kRows; ++r)
    appendBackgrounds(out, model, r);
  for (int r = 1; r <= kRows; ++r)
    appendBlocks(out, model, r);
  // At this size the usual monospace fonts advance 10 units a character, so
  // the text keeps to its cells also where a renderer ignores textLength.
  out += "</g>\n<g font-family=\"DejaVu Sans Mono,Consolas,Menlo,monospace\" font-size=\"16.6\" "
         "xml:space=\"preserve\" style=\"white-space:pre\">\n";
  for (int r = 1; r <= kRows; ++r)
    appendTexts(out, model, r);
  out += "</g>\n</svg>\n";
  return out;
}

} // namespace pelkora::tools
