// What the user sees of a widget under Xvfb: its rendered pixels, its texts and its accessible names.
#pragma once

#include <adwaita.h>
#include <gtest/gtest.h>
#include <gtk/gtk.h>
#include <gtkmm/init.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "model/app_theme.h"
#include "support/test_env.h"

namespace trellisbay::testing {

// Mesa's GL driver leaks on unload, which the leak checker cannot attribute; the cairo renderer has none.
inline void initGtkForTests()
{
    static const bool started = [] {
        g_setenv("GDK_DEBUG", "gl-disable", TRUE);
        g_setenv("GSK_RENDERER", "cairo", TRUE);
        // The desktop's appearance comes from the desktop settings of this process's GSettings backend.
        g_setenv("ADW_DISABLE_PORTAL", "1", TRUE);
        gtk_init();
        adw_init();
        Gtk::init_gtkmm_internals();
        // Text that were parsed as markup would show up as a warning of GTK's.
        g_log_set_always_fatal(G_LOG_LEVEL_CRITICAL);
        g_log_set_fatal_mask("Gtk", static_cast<GLogLevelFlags>(G_LOG_LEVEL_CRITICAL | G_LOG_LEVEL_WARNING));
        return true;
    }();
    (void)started;
}

// The pixels of a realized widget as its window's renderer draws them.
class Rendering {
public:
    explicit Rendering(GtkWidget* widget)
    {
        width_ = gtk_widget_get_width(widget);
        height_ = gtk_widget_get_height(widget);
        if (width_ <= 0 || height_ <= 0)
            return;
        GdkPaintable* paintable = gtk_widget_paintable_new(widget);
        GtkSnapshot* snapshot = gtk_snapshot_new();
        gdk_paintable_snapshot(paintable, snapshot, width_, height_);
        GskRenderNode* node = gtk_snapshot_free_to_node(snapshot);
        g_object_unref(paintable);
        if (!node)
            return;
        GskRenderer* renderer = gtk_native_get_renderer(gtk_widget_get_native(widget));
        graphene_rect_t bounds
            = GRAPHENE_RECT_INIT(0, 0, static_cast<float>(width_), static_cast<float>(height_));
        texture_ = gsk_renderer_render_texture(renderer, node, &bounds);
        gsk_render_node_unref(node);
        stride_ = static_cast<std::size_t>(width_) * 4;
        pixels_.resize(stride_ * static_cast<std::size_t>(height_));
        gdk_texture_download(texture_, pixels_.data(), stride_);
    }
    ~Rendering()
    {
        if (texture_)
            g_object_unref(texture_);
    }
    Rendering(const Rendering&) = delete;
    Rendering& operator=(const Rendering&) = delete;

    bool valid() const { return texture_ != nullptr; }
    int width() const { return width_; }
    int height() const { return height_; }

    // 8-bit red, green, blue of an opaque pixel (the download is premultiplied BGRA).
    std::array<int, 3> at(int x, int y) const
    {
        if (!texture_ || x < 0 || y < 0 || x >= width_ || y >= height_)
            return { -1, -1, -1 };
        const auto* p
            = pixels_.data() + static_cast<std::size_t>(y) * stride_ + static_cast<std::size_t>(x) * 4;
        return { p[2], p[1], p[0] };
    }

    void savePng(const std::filesystem::path& path) const
    {
        if (texture_)
            gdk_texture_save_to_png(texture_, path.c_str());
    }

private:
    int width_ = 0;
    int height_ = 0;
    GdkTexture* texture_ = nullptr;
    std::size_t stride_ = 0;
    std::vector<std::uint8_t> pixels_;
};

// A palette colour laid over `under` (for colours with an opacity), in 8-bit channels.
inline std::array<int, 3> bytesOf(const model::Color& color, const model::Color& under = { 1, 1, 1, 1 })
{
    const auto mix = [&](double top, double bottom) {
        return static_cast<int>(std::lround((top * color.alpha + bottom * (1 - color.alpha)) * 255));
    };
    return { mix(color.red, under.red), mix(color.green, under.green), mix(color.blue, under.blue) };
}

inline bool near(const std::array<int, 3>& a, const std::array<int, 3>& b, int tolerance = 3)
{
    for (int i = 0; i < 3; ++i)
        if (std::abs(a[i] - b[i]) > tolerance)
            return false;
    return true;
}

inline std::string show(const std::array<int, 3>& c)
{
    return "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
}

// Fails with GTK's message when the accessible property does not hold the text.
inline ::testing::AssertionResult accessibleLabelIs(GtkWidget* widget, const std::string& label)
{
    char* error = gtk_test_accessible_check_property(
        GTK_ACCESSIBLE(widget), GTK_ACCESSIBLE_PROPERTY_LABEL, label.c_str());
    if (!error)
        return ::testing::AssertionSuccess();
    auto failure = ::testing::AssertionFailure() << error;
    g_free(error);
    return failure;
}

inline void collectWidgets(GtkWidget* widget, std::vector<GtkWidget*>& into)
{
    into.push_back(widget);
    for (GtkWidget* child = gtk_widget_get_first_child(widget); child;
         child = gtk_widget_get_next_sibling(child))
        collectWidgets(child, into);
}

inline std::vector<GtkWidget*> widgetsBelow(GtkWidget* root)
{
    std::vector<GtkWidget*> widgets;
    collectWidgets(root, widgets);
    return widgets;
}

// Where screenshots go when a person wants to look at them (not part of the checks).
inline std::optional<std::filesystem::path> screenshotDir()
{
    if (const char* dir = g_getenv("TRELLISBAY_SCREENSHOT_DIR"); dir && *dir)
        return std::filesystem::path(dir);
    return std::nullopt;
}

} // namespace trellisbay::testing
