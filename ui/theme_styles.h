// The themed looks that single widgets wear: a pane on the theme's background, a card on its surface
// and the prominent confirming button. The colours come from the current theme's style sheet.
#pragma once

#include <gtkmm.h>

namespace trellisbay::ui {

// The pane and its scrolling content show the palette's background.
void applyThemedBackground(Gtk::Widget& pane);

// A managed card around `content`: inset by `padding` on every edge, as wide as its container with
// the content at the leading edge, on the palette's surface with a 1 px border and 14 px corners.
Gtk::Box* makeCard(Gtk::Widget& content, int padding);

// A filled button in the accent colour, labelled in the palette's on-accent colour.
void applyProminentButton(Gtk::Button& button);

} // namespace trellisbay::ui
