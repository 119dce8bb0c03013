// The About page of the settings window: name and version, the update check now and daily, the points
// of the disclaimer and the licence.
#pragma once

#include <adwaita.h>
#include <gtkmm.h>

#include <string>

#include "app/update_checker.h"

namespace trellisbay::ui {

// The page (an AdwPreferencesPage) is owned by the preferences window that takes it and goes with it.
class AboutPage : public Gtk::Widget {
public:
    // Without a checker the check button is off.
    static AboutPage* create(app::UpdateChecker* updates);

    AboutPage(BaseObjectType* page, const Glib::RefPtr<Gtk::Builder>& builder, app::UpdateChecker* updates);
    ~AboutPage() override;

    // "Version 1.2.3", or "Version dev" for a build without one.
    static std::string versionText(const std::string& version);

private:
    void render();

    // Borrowed: the application's checker outlives its windows.
    app::UpdateChecker* updates_ = nullptr;
    // Template children.
    GtkWidget* checkNow_ = nullptr;
    GtkWidget* spinner_ = nullptr;
};

} // namespace trellisbay::ui
