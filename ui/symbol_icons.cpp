/*
 * Turns stored symbol names into icon names through one constant table, and makes the bundled
 * icons findable by GTK. Code about to draw calls iconForSymbol(), which scans the table and
 * answers with the fallback icon when no entry matches, so callers need no error path. The lookup
 * yields only a name: a "tb-" icon can be drawn once the display's icon theme knows the resource
 * folder, which is what installSymbolIcons() adds. The table is constexpr, so lookups work without
 * any setup.
 */
#include "ui/symbol_icons.h"

#include <gtkmm.h>

#include <array>

namespace trellisbay::ui {

namespace {

// Bundled icons (resources/icons/scalable/actions) carry the "tb-" prefix; the others come with
// Adwaita, which every supported desktop has.
constexpr std::array<SymbolIcon, 61> kIcons { {
    // Service types.
    { "app.dashed", "tb-app-dashed-symbolic" },
    { "bubble.left.and.text.bubble.right.fill", "tb-bubbles-text-symbolic" },
    { "person.3.fill", "tb-people-symbolic" },
    { "bubble.left.fill", "tb-bubble-symbolic" },
    { "ellipsis.bubble.fill", "tb-bubble-ellipsis-symbolic" },
    { "headphones", "audio-headphones-symbolic" },
    { "envelope.fill", "mail-unread-symbolic" },
    { "calendar", "x-office-calendar-symbolic" },
    { "tray.full.fill", "tb-tray-symbolic" },
    { "globe", "tb-globe-symbolic" },
    { "text.bubble.fill", "tb-bubble-text-symbolic" },
    { "bubble.left.and.bubble.right.fill", "tb-bubbles-symbolic" },
    { "point.3.connected.trianglepath.dotted", "tb-network-symbolic" },
    { "video.fill", "camera-web-symbolic" },
    { "photo.on.rectangle.angled", "image-x-generic-symbolic" },
    { "person.text.rectangle.fill", "tb-contact-card-symbolic" },
    // Realms.
    { "briefcase.fill", "tb-briefcase-symbolic" },
    { "house.fill", "user-home-symbolic" },
    { "heart.fill", "tb-heart-symbolic" },
    { "person.2.fill", "tb-people-two-symbolic" },
    { "graduationcap.fill", "tb-graduation-cap-symbolic" },
    { "building.2.fill", "tb-buildings-symbolic" },
    { "gamecontroller.fill", "applications-games-symbolic" },
    { "leaf.fill", "tb-leaf-symbolic" },
    { "star.fill", "starred-symbolic" },
    { "hammer.fill", "tb-hammer-symbolic" },
    { "airplane", "airplane-mode-symbolic" },
    { "music.note", "tb-music-note-symbolic" },
    // Themes.
    { "circle.lefthalf.striped.horizontal", "tb-appearance-system-symbolic" },
    { "sun.max.fill", "weather-clear-symbolic" },
    { "moon.stars.fill", "weather-clear-night-symbolic" },
    { "sparkles", "tb-sparkles-symbolic" },
    { "cup.and.saucer.fill", "tb-cup-symbolic" },
    { "terminal.fill", "tb-terminal-symbolic" },
    { "tree.fill", "tb-tree-symbolic" },
    { "sun.horizon.fill", "daytime-sunrise-symbolic" },
    { "moon.haze.fill", "tb-moon-haze-symbolic" },
    { "circle.lefthalf.filled.inverse", "tb-contrast-inverse-symbolic" },
    { "circle.lefthalf.filled", "tb-contrast-symbolic" },
    { "paintpalette.fill", "tb-palette-symbolic" },
    { "mug.fill", "tb-mug-symbolic" },
    { "bolt.fill", "tb-bolt-symbolic" },
    // Marks of the service rows and the realm bar.
    { "bell.slash", "notifications-disabled-symbolic" },
    { "eye.slash", "view-conceal-symbolic" },
    { "video.slash.fill", "camera-disabled-symbolic" },
    { "mic.fill", "audio-input-microphone-symbolic" },
    { "mic.slash.fill", "microphone-disabled-symbolic" },
    { "ellipsis.circle", "view-more-symbolic" },
    // The sidebar's realm header and its add button.
    { "pause.circle.fill", "media-playback-pause-symbolic" },
    { "bell.slash.fill", "notifications-disabled-symbolic" },
    { "plus", "list-add-symbolic" },
    // The detail pane's toolbar, banner and messages.
    { "chevron.left", "go-previous-symbolic" },
    { "chevron.right", "go-next-symbolic" },
    { "arrow.clockwise", "view-refresh-symbolic" },
    { "arrow.up.right.square", "web-browser-symbolic" },
    { "bell", "preferences-system-notifications-symbolic" },
    { "exclamationmark.triangle.fill", "dialog-warning-symbolic" },
    { "link.badge.plus", "insert-link-symbolic" },
    { "pause.circle", "media-playback-pause-symbolic" },
    { "power", "system-shutdown-symbolic" },
    { "bubble.left.and.bubble.right", "tb-bubbles-symbolic" },
} };

} // namespace

// Names must match exactly, so "bell.slash" and "bell.slash.fill" need an entry each although both
// give "notifications-disabled-symbolic". The returned view points into a string literal and stays
// valid for the whole run.
std::string_view iconForSymbol(std::string_view symbol)
{
    // The first match wins, so a second entry for the same symbol would never be reached.
    for (const auto& entry : kIcons)
        if (entry.symbol == symbol)
            return entry.icon;
    return fallbackSymbolIcon();
}

// The "app.dashed" entry gives this icon too, so getting it back does not prove that a symbol was
// unknown.
std::string_view fallbackSymbolIcon()
{
    return "tb-app-dashed-symbolic";
}

// A view of the constant table itself, not a copy, in the order written above.
std::span<const SymbolIcon> symbolIcons()
{
    return kIcons;
}

void installSymbolIcons()
{
    // The lambda runs once, when the first call initialises the static. Its result is kept even
    // when it is false, so the default display has to be open before the first call: later calls
    // do not try again.
    static const bool installed = [] {
        auto display = Gdk::Display::get_default();
        if (!display)
            return false;
        auto theme = Gtk::IconTheme::get_for_display(display);
        constexpr const char* kPath = "/de/pellworth/trellisbay/icons";
        // The path may be registered already, for example by the application; adding it again
        // would list it twice.
        for (const auto& path : theme->get_resource_path())
            if (path == kPath)
                return true;
        theme->add_resource_path(kPath);
        return true;
    }();
    (void)installed;
}

} // namespace trellisbay::ui
