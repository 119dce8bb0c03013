// Small helpers shared by the menu builders: items with a target, names made safe for labels, and
// bringing a shown menu model to a new content without rebuilding what stayed the same.
#pragma once

#include <giomm.h>

#include <string>

namespace trellisbay::ui {

// An item of "app.<action>" with the target.
Glib::RefPtr<Gio::MenuItem> menuItem(
    const Glib::ustring& label, const char* action, const Glib::VariantBase& target);
// A user-given name inside a menu label: "_" is a mnemonic there.
std::string menuLabelName(const std::string& name);
// Makes `shown` hold what `wanted` holds, replacing only the items that differ, so that an open
// menu stays open and keeps its place.
void syncMenu(Gio::Menu& shown, const Glib::RefPtr<Gio::MenuModel>& wanted);

} // namespace trellisbay::ui
